// Reliable datagrams: each payload goes out with a checksum and a sequence
// number and is sent again every 3 seconds until the receiver acknowledges
// it (at most ten times in all); receivers drop damaged packets and
// duplicates and acknowledge what came once a second. Acknowledgements go
// out once: a lost one is made good by the sender's next resend, which is
// acknowledged again. Senders are remembered (for their duplicates) in a
// bounded table until they fall silent, so neither the table nor the
// traffic grows with every address that ever claimed to send.
#include <cstdlib>
#include <cstring>
#include <string>

#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "buffers/crc32.h"
#include "core/console.h"
#include "core/timer.h"
#include "net/network.h"

int64_t (*g_pNetworkClock)() = Timer_GetMicroseconds;

namespace {

constexpr uint32_t kPlain = 0, kReliable = 1, kAck = 2;
constexpr int32_t kHeader = 12;
constexpr int32_t kRing = 255;
constexpr double kAckInterval = 1.0, kResendInterval = 3.0;

struct ResendRecord {
  uint32_t sequence = 0;
  int32_t buffer = -1;
  std::string host;
  int32_t port = 0;
  int32_t socket = -1;
  int64_t sent = 0;
  int32_t sends = 1;
  ResendRecord* next = nullptr;
  ResendRecord* prev = nullptr;
};

struct PeerRecord {
  std::string address;
  int32_t port = 0;
  int32_t socket = -1;
  uint32_t ring[kRing] = {};
  uint8_t tail = 0;
  uint8_t head = 0;
  PeerRecord* next = nullptr;
  PeerRecord* prev = nullptr;
  int64_t lastAck = 0;
  int64_t lastHeard = 0;

  int32_t Awaiting() const { return head >= tail ? head - tail : head - tail + kRing; }
};

uint32_t s_sequence = 1;
ResendRecord* s_resendHead = nullptr;
ResendRecord* s_resendTail = nullptr;
int32_t s_resendCount = 0;
// Least recently heard first.
PeerRecord* s_peerHead = nullptr;
PeerRecord* s_peerTail = nullptr;
int32_t s_peerCount = 0;

double Seconds(int64_t from, int64_t to) { return double(to - from) / 1000000.0; }

void AppendResend(ResendRecord* r) {
  r->next = nullptr;
  r->prev = s_resendTail;
  if (s_resendTail) s_resendTail->next = r;
  else s_resendHead = r;
  s_resendTail = r;
  ++s_resendCount;
}

void UnlinkResend(ResendRecord* r) {
  if (r->prev) r->prev->next = r->next;
  else s_resendHead = r->next;
  if (r->next) r->next->prev = r->prev;
  else s_resendTail = r->prev;
  r->next = r->prev = nullptr;
  --s_resendCount;
}

void FreeResend(ResendRecord* r) {
  Buffer_Free(r->buffer);
  delete r;
}

// Builds a packet {checksum, kind, sequence, body} in a new fast buffer and
// sends it; kept for resending, or freed at once when not. The send's result.
int32_t SendPacket(int32_t socket, const char* host, int32_t port, uint32_t kind, const uint8_t* body, int32_t size,
                   bool keep) {
  const uint32_t sequence = s_sequence++;
  const int32_t index = Buffer_Create(size + kHeader, eBuffer_Fast, 1);
  IBuffer* b = Buffer_Get(index);
  if (!b) return -1;
  uint8_t* p = b->data;
  PutU32(p + 4, kind);
  PutU32(p + 8, sequence);
  if (size > 0) std::memcpy(p + kHeader, body, size_t(size));
  PutU32(p, Crc32(p + 4, size + kHeader - 4));
  b->usedSize = size + kHeader;
  const int32_t r = Network_SendUdpRaw(socket, host, port, index, size + kHeader);
  if (!keep) {
    Buffer_Free(index);
    return r;
  }
  auto* record = new ResendRecord;
  record->sequence = sequence;
  record->buffer = index;
  record->host = host ? host : "";
  record->port = port;
  record->socket = socket;
  record->sent = g_pNetworkClock();
  AppendResend(record);
  return r;
}

PeerRecord* FindPeer(int32_t socket, const char* sender, int32_t port) {
  for (PeerRecord* p = s_peerHead; p; p = p->next) {
    if (p->socket == socket && p->port == port && p->address == sender) return p;
  }
  return nullptr;
}

void SendAcks(PeerRecord* peer) {
  const int32_t n = peer->Awaiting();
  if (n == 0) return;
  auto* list = static_cast<uint8_t*>(std::malloc(size_t(n) * 4));
  int32_t at = 0;
  for (int32_t pos = peer->tail; pos != peer->head; pos = (pos + 1) % kRing) PutU32(list + 4 * at++, peer->ring[pos]);
  SendPacket(peer->socket, peer->address.c_str(), peer->port, kAck, list, n * 4, false);
  std::free(list);
  peer->tail = peer->head;
  peer->lastAck = g_pNetworkClock();
}

// Puts a number into the peer's ring; a ring about to overrun its
// unacknowledged part is acknowledged first.
void Record(PeerRecord* peer, uint32_t sequence) {
  if (peer->Awaiting() >= kRing - 1) SendAcks(peer);
  peer->ring[peer->head] = sequence;
  peer->head = uint8_t((peer->head + 1) % kRing);
}

bool Seen(const PeerRecord* peer, uint32_t sequence) {
  for (uint32_t v : peer->ring) {
    if (v == sequence) return true;
  }
  return false;
}

// A reliable packet seen before: its sender did not hear our
// acknowledgement, so it is acknowledged again without being delivered again.
bool RecordOrAckAgain(int32_t socket, const char* sender, int32_t port, uint32_t sequence) {
  if (Network_RecordReceived(socket, sender, port, sequence)) return true;
  if (PeerRecord* peer = FindPeer(socket, sender, port)) Record(peer, sequence);
  return false;
}

void UnlinkPeer(PeerRecord* p) {
  if (p->prev) p->prev->next = p->next;
  else s_peerHead = p->next;
  if (p->next) p->next->prev = p->prev;
  else s_peerTail = p->prev;
  p->next = p->prev = nullptr;
  --s_peerCount;
}

void AppendPeer(PeerRecord* p) {
  p->prev = s_peerTail;
  if (s_peerTail) s_peerTail->next = p;
  else s_peerHead = p;
  s_peerTail = p;
  ++s_peerCount;
}

// Forgets a sender, acknowledging first what it is still owed.
void DropPeer(PeerRecord* p) {
  SendAcks(p);
  UnlinkPeer(p);
  delete p;
}

}  // namespace

int32_t Network_SendReliable(int32_t socket, const char* host, int32_t port, int32_t buffer, int32_t size) {
  IBuffer* source = Buffer_Get(buffer);
  if (!source || size < 0) return -1;
  if (size > source->size) size = source->size;
  const int32_t r = SendPacket(socket, host, port, kReliable, source->data, size, true);
  if (r > kHeader) return r - kHeader;
  if (r >= 0) return -4;
  return r;
}

bool Network_RecordReceived(int32_t socket, const char* sender, int32_t senderPort, uint32_t sequence) {
  PeerRecord* peer = FindPeer(socket, sender, senderPort);
  if (peer && Seen(peer, sequence)) {
    Network_Console()->Output("Already received packet %d from %s:%d\n", int32_t(sequence), sender, senderPort);
    return false;
  }
  if (peer) {
    UnlinkPeer(peer);
  } else {
    if (s_peerCount >= kMaxReliablePeers) DropPeer(s_peerHead);
    peer = new PeerRecord;
    peer->address = sender;
    peer->port = senderPort;
    peer->socket = socket;
    peer->lastAck = g_pNetworkClock();
  }
  peer->lastHeard = g_pNetworkClock();
  AppendPeer(peer);
  Record(peer, sequence);
  return true;
}

bool Network_AckReceived(uint32_t sequence) {
  for (ResendRecord* r = s_resendHead; r; r = r->next) {
    if (r->sequence != sequence) continue;
    UnlinkResend(r);
    FreeResend(r);
    return true;
  }
  return false;
}

const uint8_t* Network_ReceiveReliable(int32_t socket, const uint8_t* datagram, int32_t length, const char* sender,
                                       int32_t senderPort) {
  tagIConsole* c = Network_Console();
  if (length < 8 || Crc32(datagram + 4, length - 4) != GetU32(datagram)) {
    c->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", sender, senderPort);
    return nullptr;
  }
  const uint32_t kind = GetU32(datagram + 4) & 0xFF;
  if (kind == kPlain) return datagram + 8;
  if ((kind != kReliable && kind != kAck) || length < kHeader) {
    c->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", sender, senderPort);
    return nullptr;
  }
  if (kind == kAck) {
    // Not noted: an acknowledgement is never itself acknowledged, and one
    // heard twice finds nothing left to clear.
    for (int32_t at = kHeader; at + 4 <= length; at += 4) Network_AckReceived(GetU32(datagram + at));
    return nullptr;
  }
  const uint32_t sequence = GetU32(datagram + 8);
  return RecordOrAckAgain(socket, sender, senderPort, sequence) ? datagram + kHeader : nullptr;
}

void Network_ReliableTick() {
  const int64_t now = g_pNetworkClock();
  for (PeerRecord* p = s_peerHead; p;) {
    PeerRecord* next = p->next;
    if (Seconds(p->lastAck, now) > kAckInterval) SendAcks(p);
    if (Seconds(p->lastHeard, now) > kReliablePeerExpirySeconds) DropPeer(p);
    p = next;
  }
  while (ResendRecord* r = s_resendHead) {
    if (Seconds(r->sent, now) <= kResendInterval) return;
    UnlinkResend(r);
    if (r->sends >= kMaxReliableSends) {
      Network_Console()->Output("RELY: packet %d to %s:%d never acknowledged, dropped after %d sends\n",
                                int32_t(r->sequence), r->host.c_str(), r->port, r->sends);
      FreeResend(r);
      continue;
    }
    IBuffer* b = Buffer_Get(r->buffer);
    const int32_t sent = b ? Network_SendUdpRaw(r->socket, r->host.c_str(), r->port, r->buffer, b->usedSize) : -1;
    if (sent >= 0) {
      r->sent = now;
      ++r->sends;
      AppendResend(r);
      return;
    }
    FreeResend(r);
  }
}

int32_t Network_PendingResends() { return s_resendCount; }

int32_t Network_ReliablePeers() { return s_peerCount; }

void Network_ReliableReset() {
  while (ResendRecord* r = s_resendHead) {
    UnlinkResend(r);
    FreeResend(r);
  }
  while (PeerRecord* p = s_peerHead) {
    s_peerHead = p->next;
    delete p;
  }
  s_peerTail = nullptr;
  s_peerCount = 0;
  s_sequence = 1;
}
