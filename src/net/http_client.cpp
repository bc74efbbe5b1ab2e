#include "net/http_client.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <deque>
#include <linux/sockios.h>
#include <map>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "core/base64.h"
#include "core/console.h"
#include "core/memory.h"
#include "core/threads.h"
#include "ds/ds_containers.h"
#include "net/name_lookup.h"
#include "net/send_watch.h"

namespace {

constexpr int32_t kReceiveBufferSize = 131072;
// Places per host: requests to one server that move bytes at the busy rate
// (see HttpLimits::busyWindowMs) run at most this many at once.
constexpr int32_t kMaxWorkers = 8;
constexpr int kMaxRedirects = 10;
constexpr int kConnectTimeoutMs = 15000;
constexpr int kPollSliceMs = 100;

// The bytes all answers' receive buffers hold, against one limit: a request
// grows its buffer only when the growth fits, else it waits (through the
// workers' common wait, ending on the runner's stop) for other answers to
// let theirs go. So that waiting can never hold every worker at once, a
// request goes on past the limit when every other request holding bytes is
// waiting too (none would let any go).
struct AnswerBytes {
  std::mutex lock;
  std::condition_variable_any changed;
  int64_t held = 0;
  int64_t peak = 0;
  int32_t holders = 0;  // requests holding bytes
  int32_t waiting = 0;  // of those, waiting for room
};
AnswerBytes& Answers() {
  static AnswerBytes* a = new AnswerBytes;  // outlives the workers at exit
  return *a;
}
std::atomic<int64_t> g_maxHeldBytes{int64_t(HttpLimits{}.maxHeldBytes)};

enum RequestKind { kGet, kPost, kGeneral };

class HttpRequest final : public HTTP_REQ_CONTEXT {
 public:
  HttpRequest(RequestKind kind_, const char* url, AsyncProcessFn process, AsyncCleanUpFn cleanUp, void* userData,
              HttpFinishFn finish_)
      : HTTP_REQ_CONTEXT(url, 0, process, cleanUp, userData, false), kind(kind_), finish(finish_) {
    // No answer yet: a request that never gets one (no connection, too many
    // redirects, its deadline) must not look like a 200.
    httpStatus = 0;
  }
  // The receive buffer, taken when the worker starts rather than when the
  // request is made, so that requests waiting for a worker (a game may
  // queue thousands) hold none. A memory-manager block, so a finished body
  // can become a game string as it stands (HTTP_TakeBody).
  // (Counted among the answers' bytes without waiting: the step never
  // waits, and each running request holds only this much before it grows.)
  void TakeReceiveBuffer() {
    if (data) return;
    data = static_cast<uint8_t*>(MemoryManager::Alloc(kReceiveBufferSize, __FILE__, __LINE__, false));
    std::memset(data, 0xFF, kReceiveBufferSize);
    bufferSize = kReceiveBufferSize;
    Count(kReceiveBufferSize);
  }
  // The answer's bytes leave the client (freed, or taken by HTTP_TakeBody).
  void LetBytesGo() {
    Count(-held);
  }
  // Adds n (perhaps negative) to the bytes this request holds.
  void Count(int64_t n) {
    if (n == 0) return;
    AnswerBytes& a = Answers();
    {
      std::lock_guard<std::mutex> hold(a.lock);
      CountHeld(n);
    }
    if (n < 0) a.changed.notify_all();
  }
  // Count's work, with the answers' lock held.
  void CountHeld(int64_t n) {
    AnswerBytes& a = Answers();
    a.held += n;
    a.peak = std::max(a.peak, a.held);
    if (held <= 0 && held + n > 0) ++a.holders;
    if (held > 0 && held + n <= 0) --a.holders;
    held += n;
  }
  ~HttpRequest() override {
    MemoryManager::Free(data);
    data = nullptr;
    LetBytesGo();
  }
  int64_t held = 0;  // of the answers' bytes

  void SetError(const char* step, const std::string& message) {
    errorText = std::string(step) + ": " + message + "\n";
    failed = true;
  }

  const RequestKind kind;
  const HttpFinishFn finish;
  // The end of the request, counted from when the game made it: time spent
  // waiting for a place counts, so a request that never got one ends here
  // with the same answer as one that ran out of time.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // The server its places are counted under (HostKey of its url).
  std::string host;
  std::string method;
  std::string headers;
  std::vector<uint8_t> body;
  std::string errorText;  // written by the worker, read after it ended
};

// The bytes of the last `windowMs` (to within an eighth of it), kept in
// eight buckets so that a rate is judged over a span of time rather than
// by one wait: bursts timed between checks count in full.
class ByteWindow {
 public:
  explicit ByteWindow(int64_t windowMs) : span_(std::max<int64_t>(windowMs / kBuckets, 1)) {}
  void Add(int64_t nowMs, int64_t bytes) {
    const int64_t at = nowMs / span_;
    Bucket& b = buckets_[size_t(at % kKept)];
    if (b.at != at) b = Bucket{at, 0};
    b.bytes += bytes;
  }
  // The bytes of exactly the last WindowMs(): the current bucket, those
  // before it, and of the oldest the share still inside the window (its
  // bytes taken as spread over it). The current bucket alone covers only
  // part of a span, so the buckets whole would judge a steady rate low by
  // up to an eighth.
  int64_t Bytes(int64_t nowMs) const {
    const int64_t at = nowMs / span_;
    const int64_t into = nowMs % span_;
    int64_t sum = 0;
    for (const Bucket& b : buckets_) {
      if (b.at > at - kBuckets && b.at <= at) sum += b.bytes;
      else if (b.at == at - kBuckets) sum += b.bytes * (span_ - into) / span_;
    }
    return sum;
  }
  int64_t WindowMs() const { return span_ * kBuckets; }

 private:
  static constexpr int64_t kBuckets = 8;
  static constexpr int64_t kKept = kBuckets + 1;
  struct Bucket {
    int64_t at = -1;
    int64_t bytes = 0;
  };
  int64_t span_;
  Bucket buckets_[kKept];
};

// What the main thread sees of a worker and tells it: whether it has ended,
// the bytes its request has moved either way, and whether its place was
// taken back for a waiting request.
struct WorkerState {
  std::atomic<bool> done{false};
  std::atomic<int64_t> moved{0};
  std::atomic<bool> ended{false};
  // The server the request is at now (HostKey): a redirect moves it, and
  // its place with it, to the server that sends its bytes from then on.
  std::atomic<int32_t> hops{0};
  std::mutex hostLock;
  std::string host;
  // Whether the request waits for room among the answers' bytes, and how
  // many such waits it has ended: the main thread neither judges its pace
  // nor ends it meanwhile, and judges it afresh afterwards.
  std::atomic<bool> waitingForRoom{false};
  std::atomic<int32_t> roomWaits{0};
};

struct Worker {
  std::thread thread;
  HttpRequest* request = nullptr;
  std::string host;  // as the worker last said (see WorkerState::host)
  // The host the game asked: the threads are shared among these (a
  // redirect moves a request's place, not the thread its host holds, so a
  // server cannot send requests on to another host to keep that host's
  // own first request off the reserve).
  std::string asked;
  int32_t hops = 0;
  int32_t roomWaits = 0;
  std::shared_ptr<WorkerState> state;
  // Main thread only: the settings the request started with, when it
  // started, and its bytes seen so far, counted in the window at the time
  // they were seen.
  int64_t startedMs = 0;
  int32_t busyWindowMs = 0;
  int32_t busyBytesPerSecond = 0;
  int64_t seen = 0;
  ByteWindow window{1};
};

std::vector<Worker> g_workers;  // main thread only
bool g_gameRequests = false;
std::atomic<int32_t> g_deadlineMs{HttpLimits{}.deadlineMs};
std::atomic<int32_t> g_stallMs{HttpLimits{}.stallMs};
std::atomic<size_t> g_maxBody{HttpLimits{}.maxBody};
std::atomic<int32_t> g_slowGraceMs{HttpLimits{}.slowGraceMs};
std::atomic<int32_t> g_minBytesPerSecond{HttpLimits{}.minBytesPerSecond};
std::atomic<int32_t> g_busyWindowMs{HttpLimits{}.busyWindowMs};
std::atomic<int32_t> g_busyBytesPerSecond{HttpLimits{}.busyBytesPerSecond};
// Requests waiting for a place, by host, each host's oldest first, with
// the order they were made in across hosts. Main thread only.
struct WaitingRequest {
  HttpRequest* request;
  int64_t order;
};
std::map<std::string, std::deque<WaitingRequest>> g_waiting;
int64_t g_waitingOrder = 0;

// The end of the current worker's request: every wait stops there.
thread_local std::chrono::steady_clock::time_point t_deadline = std::chrono::steady_clock::time_point::max();
// How long the current worker's request waits for the server's next byte.
thread_local int t_stallMs = HttpLimits{}.stallMs;
// The current worker's request: when it started, the bytes it has moved
// either way, the least average rate it must keep after its grace, and what
// the main thread sees of it.
thread_local std::chrono::steady_clock::time_point t_started;
thread_local int64_t t_moved = 0;
// Bytes the current connection handed to its socket and not yet counted in
// t_moved: they count once the server has taken them, not while they wait
// in the system's buffers (megabytes of an upload the server never reads).
thread_local int t_linkFd = -1;
thread_local int64_t t_linkSent = 0;
thread_local int32_t t_slowGraceMs = HttpLimits{}.slowGraceMs;
thread_local int32_t t_minBytesPerSecond = HttpLimits{}.minBytesPerSecond;
thread_local WorkerState* t_worker = nullptr;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The bytes the current worker's request has moved: received, and sent
// ones the server took. Sent bytes still in the socket's queue wait there,
// counted once it empties (checked at each look, so the main thread sees an
// upload move as the server reads it).
int64_t MovedNow() {
  if (t_linkSent > 0) {
    int unsent = 0;
    if (t_linkFd >= 0 && ioctl(t_linkFd, SIOCOUTQ, &unsent) != 0) unsent = 0;
    if (unsent <= 0) {
      t_moved += t_linkSent;
      t_linkSent = 0;
    } else {
      return t_moved + std::max<int64_t>(t_linkSent - unsent, 0);
    }
  }
  return t_moved;
}

void Publish() {
  if (t_worker) t_worker->moved.store(MovedNow(), std::memory_order_relaxed);
}

// Past its grace, whether the request has moved fewer bytes than the least
// rate asks for the time it has run.
bool TooSlow() {
  const int64_t ran =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t_started).count();
  return ran > t_slowGraceMs && MovedNow() * 1000 < int64_t(t_minBytesPerSecond) * ran;
}

// Counts bytes the current worker's request received or handed to its
// socket, for its own least rate and for the main thread's judgement of it.
void Received(int64_t n) {
  t_moved += n;
  Publish();
}
void Sent(int64_t n) {
  t_linkSent += n;
  Publish();
}

bool Stopping() { return Workers_StopRequested(); }

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The server a url's places are counted under: its host name in lower
// case without a final point, and its port. An address written out counts
// as the address every spelling the resolver reads as it names (127.1,
// 0x7f.0.0.1, 2130706433; ::1 and 0:0::1; ::ffff:127.0.0.1 as 127.0.0.1).
std::string HostKey(const HttpUrl& u) {
  std::string host = Lower(u.host);
  while (!host.empty() && host.back() == '.') host.pop_back();
  in6_addr v6;
  in_addr v4;
  char text[INET6_ADDRSTRLEN] = {};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
      std::memcpy(&v4, v6.s6_addr + 12, sizeof v4);
      if (inet_ntop(AF_INET, &v4, text, sizeof text)) host = text;
    } else if (inet_ntop(AF_INET6, &v6, text, sizeof text)) {
      host = text;
    }
  } else if (inet_aton(host.c_str(), &v4) != 0 && inet_ntop(AF_INET, &v4, text, sizeof text)) {
    host = text;
  }
  return host + " " + std::to_string(u.port);
}

constexpr int kWaitReady = 1, kWaitTimedOut = 0, kWaitStopped = -1, kWaitPastDeadline = -2, kWaitTooSlow = -3,
              kWaitGivenUp = -4;

// Waits for the socket, never past the request's deadline: one of the
// kWait results. The deadline is checked before each wait too, so a server
// that keeps the socket ready with a drip of bytes still meets it.
// What ends the current worker's request now, whatever it waits for: one
// of the kWait results, or kWaitReady for nothing.
int Interrupted() {
  if (Stopping()) return kWaitStopped;
  if (t_worker && t_worker->ended.load(std::memory_order_relaxed)) return kWaitGivenUp;
  Publish();
  if (TooSlow()) return kWaitTooSlow;
  if (t_deadline <= std::chrono::steady_clock::now()) return kWaitPastDeadline;
  return kWaitReady;
}

int WaitFor(int fd, short events, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += kPollSliceMs) {
    if (const int w = Interrupted(); w != kWaitReady) return w;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t_deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return kWaitPastDeadline;
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, int(std::min<int64_t>(kPollSliceMs, left.count())));
    if (r > 0) return kWaitReady;
    if (r < 0 && errno != EINTR) return kWaitStopped;
  }
  return kWaitTimedOut;
}

const char* WaitError(int w) {
  return w == kWaitTimedOut      ? "timed out: the server sent nothing for too long"
         : w == kWaitPastDeadline ? "the request took longer than its deadline"
         : w == kWaitTooSlow      ? "too slow: the server sent too little for too long"
         : w == kWaitGivenUp      ? "too slow: its place went to a waiting request"
                                  : "stopped";
}

int Connect(const HttpUrl& u, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string port = std::to_string(u.port);
  // The name server's wait ends with the request's own limits and the
  // runner's stop, as the socket's waits do.
  int why = kWaitReady;
  const int g = Net_LookUpName(u.host.c_str(), port.c_str(), hints, &list, [&why] {
    why = Interrupted();
    return why != kWaitReady;
  });
  if (g != 0) {
    *error = g == kNameLookupEnded ? WaitError(why == kWaitReady ? kWaitStopped : why) : gai_strerror(g);
    return -1;
  }
  int fd = -1;
  *error = "no address answered";
  for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int err = 0;
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      err = errno;
      if (err == EINPROGRESS) {
        const int w = WaitFor(fd, POLLOUT, kConnectTimeoutMs);
        socklen_t len = sizeof err;
        if (w == kWaitReady) getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        else err = w == kWaitTimedOut || w == kWaitTooSlow ? ETIMEDOUT : w == kWaitStopped ? ECANCELED : ETIME;
        if (err == ETIME) *error = WaitError(w);
      }
    }
    if (err != 0) {
      // (ETIME: the request's own limit, already said.)
      if (err != ETIME) *error = std::strerror(err);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(list);
  return fd;
}

// One connection to the server: the socket, and over it TLS for https.
// Both directions wait in slices so that a stop request ends them.
class Link {
 public:
  explicit Link(int fd) : fd_(fd), sending_(fd, t_stallMs, t_minBytesPerSecond, NowMs()) {
    t_linkFd = fd;
    t_linkSent = 0;
  }
  ~Link() {
    // What the server took of this connection's bytes stays counted; the
    // rest never reached it.
    t_moved = MovedNow();
    t_linkFd = -1;
    t_linkSent = 0;
    if (ssl_) SSL_free(ssl_);
    if (ctx_) SSL_CTX_free(ctx_);
    close(fd_);
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // The TLS handshake, checking the server's certificate against the
  // system's trusted authorities and the host name or address asked for.
  bool StartTls(const std::string& host, std::string* error) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (!ctx_) return Fail(error, "TLS cannot be set up");
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx_, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(ctx_) != 1) return Fail(error, "the trusted certificates cannot be read");
    ssl_ = SSL_new(ctx_);
    if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1) return Fail(error, "TLS cannot be set up");
    in6_addr address;
    const bool literal = inet_pton(AF_INET, host.c_str(), &address) == 1 || inet_pton(AF_INET6, host.c_str(), &address) == 1;
    if (literal) {
      if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str()) != 1) return Fail(error, "bad address");
    } else {
      SSL_set_tlsext_host_name(ssl_, host.c_str());
      if (SSL_set1_host(ssl_, host.c_str()) != 1) return Fail(error, "bad host name");
    }
    for (;;) {
      const int r = SSL_connect(ssl_);
      if (r == 1) return true;
      if (!WaitTls(r, kConnectTimeoutMs, error)) {
        const long verify = SSL_get_verify_result(ssl_);
        if (verify != X509_V_OK) *error = std::string("certificate: ") + X509_verify_cert_error_string(verify);
        return false;
      }
    }
  }

  // Sends every byte. Waiting for room, the send is judged by the bytes
  // that leave the socket's queue over the stall window (at the least
  // rate), not by one wait for the socket to become writable.
  bool SendAll(const std::string& bytes, std::string* error) {
    SendQueueWatch& watch = sending_;
    watch.Restart(NowMs(), Handed());
    size_t at = 0;
    while (at < bytes.size()) {
      if (ssl_) {
        size_t n = 0;
        const int r = SSL_write_ex(ssl_, bytes.data() + at, bytes.size() - at, &n);
        if (r == 1) {
          at += n;
          Sent(int64_t(n));
        } else if (SSL_get_error(ssl_, r) == SSL_ERROR_WANT_WRITE) {
          if (!WaitToSend(&watch, error)) return false;
        } else if (!WaitTls(r, t_stallMs, error)) {
          return false;
        }
        continue;
      }
      const ssize_t n = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n > 0) {
        at += size_t(n);
        plainHanded_ += n;
        Sent(n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        if (!WaitToSend(&watch, error)) return false;
        continue;
      }
      *error = std::strerror(errno);
      return false;
    }
    return true;
  }

  // Bytes received (> 0), 0 when the server closed, -1 on failure.
  ssize_t Receive(uint8_t* block, size_t size, std::string* error) {
    for (;;) {
      if (ssl_) {
        size_t n = 0;
        const int r = SSL_read_ex(ssl_, block, size, &n);
        if (r == 1) {
          Received(int64_t(n));
          return ssize_t(n);
        }
        const int e = SSL_get_error(ssl_, r);
        if (e == SSL_ERROR_ZERO_RETURN) return 0;
        if (e == SSL_ERROR_WANT_READ) {
          if (!WaitToReceive(error)) return -1;
        } else if (!WaitTls(r, t_stallMs, error)) {
          return -1;
        }
        continue;
      }
      if (!WaitToReceive(error)) return -1;
      const ssize_t n = recv(fd_, block, size, 0);
      if (n >= 0) {
        Received(n);
        return n;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      *error = std::strerror(errno);
      return -1;
    }
  }

 private:
  static bool Fail(std::string* error, const char* what) {
    *error = what;
    ERR_clear_error();
    return false;
  }
  bool Wait(short events, int timeoutMs, std::string* error) {
    const int w = WaitFor(fd_, events, timeoutMs);
    if (w == kWaitReady) return true;
    *error = WaitError(w);
    return false;
  }
  // Waits for room to send, one slice at a time, while the queue keeps its
  // pace over the window (and the request its deadline and least rate).
  bool WaitToSend(SendQueueWatch* watch, std::string* error) {
    for (;;) {
      const int w = WaitFor(fd_, POLLOUT, kPollSliceMs);
      if (w == kWaitReady) return true;
      if (w != kWaitTimedOut) {
        *error = WaitError(w);
        return false;
      }
      if (!watch->KeepsPace(NowMs(), Handed())) {
        *error = "timed out: the server took nothing for too long";
        return false;
      }
    }
  }
  // Waits for the answer's next bytes. Nothing arriving for the stall
  // time ends it, unless the request's own bytes are still leaving the
  // queue meanwhile: the server is taking them, and answers after.
  bool WaitToReceive(std::string* error) {
    int64_t quietSince = NowMs();
    for (;;) {
      const int w = WaitFor(fd_, POLLIN, kPollSliceMs);
      if (w == kWaitReady) return true;
      if (w != kWaitTimedOut) {
        *error = WaitError(w);
        return false;
      }
      const int64_t now = NowMs();
      const int64_t left = sending_.Left();
      sending_.KeepsPace(now, Handed());
      if (sending_.Left() > left) quietSince = now;
      if (now - quietSince >= t_stallMs) {
        *error = WaitError(kWaitTimedOut);
        return false;
      }
    }
  }
  // Every byte this connection gave its socket (TLS records included).
  int64_t Handed() const {
    if (ssl_) return int64_t(BIO_number_written(SSL_get_wbio(ssl_)));
    return plainHanded_;
  }
  // After a TLS call returned r: waits for what it needs, false when it failed.
  bool WaitTls(int r, int timeoutMs, std::string* error) {
    const int e = SSL_get_error(ssl_, r);
    if (e == SSL_ERROR_WANT_READ) return Wait(POLLIN, timeoutMs, error);
    if (e == SSL_ERROR_WANT_WRITE) return Wait(POLLOUT, timeoutMs, error);
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code != 0) {
      char text[256];
      ERR_error_string_n(code, text, sizeof text);
      *error = std::string("TLS: ") + text;
    } else {
      *error = e == SSL_ERROR_ZERO_RETURN ? "the connection closed" : "TLS failed";
    }
    return false;
  }

  int fd_;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  int64_t plainHanded_ = 0;
  // The pace of the request's bytes leaving the socket's queue.
  SendQueueWatch sending_;
};

bool HasHeader(const std::string& headers, const char* name) {
  const std::string lower = Lower(headers);
  const std::string key = Lower(name) + ":";
  return lower.compare(0, key.size(), key) == 0 || lower.find("\n" + key) != std::string::npos;
}

std::string RequestText(const HttpRequest& r, const HttpUrl& u, const std::string& method, bool withBody) {
  std::string t = method + " " + u.path + " HTTP/1.1\r\nHost: " + u.host;
  if (u.port != (u.scheme == "https" ? 443 : 80)) t += ":" + std::to_string(u.port);
  t += "\r\nUser-Agent: Morvane HTTP\r\nConnection: close\r\n";
  if (!u.user.empty()) {
    const std::string pair = u.user + ":" + u.password;
    std::string b64(4 * ((pair.size() + 2) / 3) + 1, '\0');
    Base64Encode(reinterpret_cast<const uint8_t*>(pair.data()), int32_t(pair.size()), b64.data());
    t += "Authorization: Basic " + std::string(b64.c_str()) + "\r\n";
  }
  if (r.kind != kGet && method != "GET") t += "Accept: */*\r\n";
  std::string extra;
  if (r.kind == kPost) extra = "Content-Type: application/x-www-form-urlencoded\r\n";
  if (r.kind == kGeneral) {
    extra = r.headers;
    if (!extra.empty() && extra.back() != '\n') extra += "\r\n";
  }
  t += extra;
  if (withBody && !HasHeader(extra, "Content-Length")) t += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  t += "\r\n";
  if (withBody) t.append(reinterpret_cast<const char*>(r.body.data()), r.body.size());
  return t;
}

bool IsRedirect(int32_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Moves the receive buffer to a block of `size` bytes, the received bytes
// kept. A new block and a copy rather than the manager's growth in place,
// which holds the allocator's lock (and with it every other thread's
// allocations, the step's among them) while it copies.
void GrowBuffer(HttpRequest* r, int64_t size, bool counted = false) {
  if (!counted) r->Count(size - r->bufferSize);
  auto* grown = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(size), __FILE__, __LINE__, false));
  const int64_t keep = std::min<int64_t>(std::max(r->received.load(), 0), r->bufferSize);
  if (keep > 0) std::memcpy(grown, r->data, size_t(keep));
  MemoryManager::Free(r->data);
  r->data = grown;
  r->bufferSize = int32_t(size);
}

// Waits until the request's buffer may grow to `size` bytes within the
// answers' limit (or every other holder waits too), and counts the growth
// in the same hold of the lock: kWaitReady, or why the wait ended without
// room (the runner's stop, the request's deadline).
int MayGrowTo(HttpRequest* r, int64_t size) {
  AnswerBytes& a = Answers();
  const int64_t more = size - r->bufferSize;
  std::unique_lock<std::mutex> hold(a.lock);
  const auto fits = [&] { return a.held + more <= g_maxHeldBytes.load() || a.waiting >= a.holders; };
  if (fits()) {
    r->CountHeld(more);
    return kWaitReady;
  }
  // The client's own wait: the server is not slow meanwhile, so its rate
  // clocks stand still, and the main thread leaves it be.
  const auto began = std::chrono::steady_clock::now();
  if (t_worker) t_worker->waitingForRoom.store(true);
  ++a.waiting;
  const bool room = Workers_WaitUntil(a.changed, hold, t_deadline, fits);
  --a.waiting;
  if (room) r->CountHeld(more);
  // The least rate's clock and the busy window stand still while the
  // client itself holds the request back; the deadline does not (the
  // game's time-out counts from when it made the request, waits included).
  t_started += std::chrono::steady_clock::now() - began;
  if (t_worker) {
    t_worker->roomWaits.fetch_add(1);
    t_worker->waitingForRoom.store(false);
  }
  return room ? kWaitReady : Stopping() ? kWaitStopped : kWaitPastDeadline;
}

// Grows the receive buffer to `size` bytes once the answers' limit allows;
// false (the request's error set) when the stop or the deadline ended the
// wait.
bool GrowWithinLimit(HttpRequest* r, int64_t size) {
  if (const int w = MayGrowTo(r, size); w != kWaitReady) {
    r->SetError("InternetReadFile", WaitError(w));
    return false;
  }
  GrowBuffer(r, size, true);
  return true;
}

// Appends received body bytes, growing the receive buffer by half (or to
// fit) when they do not fit; false when it could not grow.
bool Append(HttpRequest* r, const uint8_t* bytes, size_t n) {
  const int64_t have = r->received.load();
  const int64_t need = have + int64_t(n);
  if (need > r->bufferSize) {
    int64_t grown = std::max<int64_t>(int64_t(r->bufferSize) * 3 / 2, need + 1);
    grown = std::min<int64_t>(grown, std::max<int64_t>(need + 1, int64_t(g_maxBody.load()) + 1));
    if (!GrowWithinLimit(r, grown)) return false;
  }
  std::memcpy(r->data + have, bytes, n);
  r->received = int32_t(need);
  return true;
}

// One whole exchange, redirects included. Errors are left in the request.
void RunExchange(HttpRequest* r) {
  HttpUrl u;
  if (!r->url || !Http_ParseUrl(r->url, &u)) {
    r->SetError("InternetCanonicalizeUrl", "the url cannot be read");
    return;
  }
  std::string method = r->kind == kGet ? "GET" : r->kind == kPost ? "POST" : r->method;
  bool withBody = r->kind == kPost || (r->kind == kGeneral && !r->body.empty());
  const size_t maxBody = g_maxBody.load();
  for (int hop = 0;; ++hop) {
    std::string error;
    const int fd = Connect(u, &error);
    if (fd < 0) {
      r->SetError("InternetConnect", error);
      return;
    }
    Link link(fd);
    if (u.scheme == "https" && !link.StartTls(u.host, &error)) {
      r->SetError("HttpSendRequest", error);
      return;
    }
    if (r->kind != kGeneral || method == "GET") r->state = ASYNC_SENDING;
    else if (method == "POST") r->state = ASYNC_SENDING_POST;
    if (!link.SendAll(RequestText(*r, u, method, withBody), &error)) {
      r->SetError("HttpSendRequest", error);
      return;
    }
    HttpResponseParser parser(maxBody);
    parser.SetNoBody(method == "HEAD");
    bool handled = false, redirect = false, growFailed = false;
    std::string location;
    auto handleHeaders = [&] {
      handled = true;
      const int32_t status = parser.Status();
      location = parser.Header("Location");
      if (IsRedirect(status) && !location.empty()) {
        redirect = true;
        return;
      }
      r->httpStatus = status;
      r->ParseResponseHeaders(parser.HeaderBlock().c_str());
      r->state = ASYNC_IN_PROGRESS;
      const int64_t length = parser.ContentLength();
      if (length >= 0 && length < 0x7FFFFFFF) {
        r->contentLength = int32_t(length);
        // Room for the declared body is made at once (one block, no copies
        // as it arrives), counted against the answers' limit: a server
        // that declares more than it sends holds only that.
        if (length >= r->bufferSize && !GrowWithinLimit(r, length + 1)) growFailed = true;
      }
    };
    uint8_t block[32768];
    bool ok = true;
    while (!parser.Done() && !redirect) {
      const ssize_t n = link.Receive(block, sizeof block, &error);
      if (n < 0) {
        r->SetError("InternetReadFile", error);
        ok = false;
        break;
      }
      if (n == 0) {
        if (!parser.Finish()) {
          r->SetError("InternetReadFile", parser.HeadersDone() ? "the connection closed early"
                                                               : "the connection closed before an answer");
          ok = false;
        }
        break;
      }
      const bool fed = parser.Feed(block, size_t(n), [&](const uint8_t* bytes, size_t len) {
        if (!handled) handleHeaders();
        if (!redirect && !growFailed && !Append(r, bytes, len)) growFailed = true;
      });
      if (growFailed) {
        ok = false;
        break;
      }
      if (!fed) {
        r->SetError("InternetReadFile", parser.Error());
        ok = false;
        break;
      }
      if (parser.HeadersDone() && !handled) handleHeaders();
      if (growFailed) {
        ok = false;
        break;
      }
    }
    if (!ok) {
      // What arrived before the failure is kept; a redirect is not followed.
      if (!handled && parser.HeadersDone()) handleHeaders();
      return;
    }
    if (!redirect) return;
    const int32_t status = parser.Status();
    HttpUrl next;
    if (!Http_ParseUrl(Http_ResolveLocation(u, location), &next)) {
      r->SetError("HttpOpenRequest", "the redirect cannot be followed");
      return;
    }
    if (hop >= kMaxRedirects) {
      r->SetError("HttpOpenRequest", "too many redirects");
      return;
    }
    // The game's own headers (credentials among them) were meant for the
    // server it named, not for whichever one that server sends it to.
    if (next.scheme != u.scheme || Lower(next.host) != Lower(u.host) || next.port != u.port) r->headers.clear();
    u = next;
    if (t_worker) {
      std::lock_guard<std::mutex> hold(t_worker->hostLock);
      t_worker->host = HostKey(u);
      t_worker->hops.fetch_add(1);
    }
    if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
      method = "GET";
      withBody = false;
    }
  }
}

void WorkerMain(HttpRequest* r, std::shared_ptr<WorkerState> state, HttpLimits limits) {
  // (Its least rate is judged from here, its deadline from when it was made.)
  t_started = std::chrono::steady_clock::now();
  t_deadline = r->deadline;
  t_stallMs = limits.stallMs;
  t_moved = 0;
  t_slowGraceMs = limits.slowGraceMs;
  t_minBytesPerSecond = limits.minBytesPerSecond;
  t_worker = state.get();
  RunExchange(r);
  t_worker = nullptr;
  if (r->finish) r->finish(r);
  state->done.store(true);
}

// Takes the bytes the worker moved since the last look into its window.
void Look(Worker& w, int64_t now) {
  if (const int32_t hops = w.state->hops.load(); hops != w.hops) {
    std::lock_guard<std::mutex> hold(w.state->hostLock);
    w.host = w.state->host;
    w.hops = hops;
  }
  const int64_t moved = w.state->moved.load(std::memory_order_relaxed);
  w.window.Add(now, moved - w.seen);
  w.seen = moved;
  // While it waited for room in the answers' bytes it moved nothing by the
  // client's own doing: it is judged from its next window as if new.
  if (const int32_t waits = w.state->roomWaits.load(); waits != w.roomWaits || w.state->waitingForRoom.load()) {
    w.roomWaits = waits;
    w.startedMs = now;
    w.window = ByteWindow(w.busyWindowMs);
  }
}

// The worker's bytes over its window, as a rate.
int64_t WindowRate(const Worker& w, int64_t now) {
  return w.window.Bytes(now) * 1000 / w.window.WindowMs();
}

// Whether the worker's request has run for a whole window.
bool PastFirstWindow(const Worker& w, int64_t now) { return now - w.startedMs >= w.busyWindowMs; }

// Whether the worker counts against the eight: it is running, not waiting
// for room among the answers' bytes, and it has either not yet run for a
// whole window (connecting, asking, or since that wait) or moved bytes at
// the busy rate over the last one. A request that moves less keeps its
// worker, but a waiting request may start beside it; a server cannot time
// its bytes around one wait to look busy, only send them.
bool Busy(const Worker& w, int64_t now) {
  if (w.state->done.load() || w.state->ended.load()) return false;
  // Waiting for room among the answers' bytes it moves nothing: another
  // request to its host may start beside it.
  if (w.state->waitingForRoom.load()) return false;
  return !PastFirstWindow(w, now) || WindowRate(w, now) >= w.busyBytesPerSecond;
}

// What each host holds now: its busy workers (against its eight places,
// by the server that sends their bytes) and all its running ones (against
// the threads, by the host the game asked). A host not named holds
// nothing.
struct Places {
  std::map<std::string, int32_t> busy, held;
  int32_t busyAll = 0;  // busy workers of every host
  int32_t Busy(const std::string& host) const {
    const auto at = busy.find(host);
    return at == busy.end() ? 0 : at->second;
  }
  int32_t Held(const std::string& host) const {
    const auto at = held.find(host);
    return at == held.end() ? 0 : at->second;
  }
};
Places CountPlaces() {
  const int64_t now = NowMs();
  Places p;
  for (Worker& w : g_workers) {
    Look(w, now);
    if (w.state->done.load() || w.state->ended.load()) continue;
    ++p.held[w.asked];
    if (Busy(w, now)) {
      ++p.busy[w.host];
      ++p.busyAll;
    }
  }
  return p;
}

// Whether a request to the host may take a thread now. The cap is never
// passed, and its last kReservedHttpThreads threads are held against busy
// workers only, which are never ended to make room: a host already running
// a request starts another while fewer than kMaxHttpThreads -
// kReservedHttpThreads workers are busy (a new one counts as busy for its
// first window), a host with nothing running while any thread is left. So
// however many busy downloads the hosts in use keep, a request to a host
// with nothing running finds a thread, or slow holders that end for it
// (unless downloads that took reserved threads while slow have since come
// up to the busy rate).
bool ThreadFor(const Places& places, const std::string& host) {
  const int32_t running = int32_t(g_workers.size());
  if (running >= kMaxHttpThreads) return false;
  return places.Held(host) == 0 || places.busyAll < kMaxHttpThreads - kReservedHttpThreads;
}

// Whether a request to the host may start now: a thread is left for it, and
// fewer than kMaxWorkers of the host's workers are busy. A slow host holds
// only its own places; the threads are shared by all.
bool PlaceFree(const Places& places, const std::string& host) {
  return places.Busy(host) < kMaxWorkers && ThreadFor(places, host);
}

// The server a url's places are counted under: its host name in lower
// case without a final point, and its port ("" for a url that cannot be
// read; its request fails at once).
std::string HostKey(const char* url) {
  HttpUrl u;
  if (!url || !Http_ParseUrl(url, &u)) return {};
  return HostKey(u);
}

// Starts the request's worker, its place already found free by the caller
// (so the request is never left with neither a worker nor a queue entry).
void StartThread(HttpRequest* r) {
  const HttpLimits limits = HTTP_GetLimits();
  Worker w;
  w.request = r;
  w.host = r->host;
  w.asked = r->host;
  w.state = std::make_shared<WorkerState>();
  w.startedMs = NowMs();
  w.busyWindowMs = limits.busyWindowMs;
  w.busyBytesPerSecond = limits.busyBytesPerSecond;
  w.window = ByteWindow(limits.busyWindowMs);
  r->TakeReceiveBuffer();
  try {
    w.thread = std::thread(WorkerMain, r, w.state, limits);
  } catch (const std::system_error& e) {
    err_csol->Output("Create Http Thread: %s\n", e.what());
    Async_Unlink(r);
    delete r;
    return;
  }
  g_workers.push_back(std::move(w));
}

void InstallQueueHooks() { g_AsyncWorkerHooks = {HTTP_ReapThreads, HTTP_Shutdown}; }

// Starts waiting requests while places are free: each time one of the
// host that holds the fewest threads among the hosts with a place, the one
// that has waited longest among those. A thread that comes free goes to
// the hosts with least first, so a host that got in on a reserved thread
// catches up with those that filled the rest before they take more.
void StartWaitingRequests() {
  while (!g_waiting.empty() && int32_t(g_workers.size()) < kMaxHttpThreads) {
    const Places places = CountPlaces();
    auto next = g_waiting.end();
    for (auto at = g_waiting.begin(); at != g_waiting.end(); ++at) {
      if (!PlaceFree(places, at->first)) continue;
      if (next == g_waiting.end()) {
        next = at;
        continue;
      }
      const int32_t held = places.Held(at->first), nextHeld = places.Held(next->first);
      if (held < nextHeld || (held == nextHeld && at->second.front().order < next->second.front().order)) next = at;
    }
    if (next == g_waiting.end()) return;
    HttpRequest* r = next->second.front().request;
    next->second.pop_front();
    if (next->second.empty()) g_waiting.erase(next);
    r->state = ASYNC_MADE;
    StartThread(r);  // on the places counted above
  }
}

bool Start(HttpRequest* r, int32_t waitingState) {
  InstallQueueHooks();
  r->host = HostKey(r->url);
  r->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_deadlineMs.load());
  // Those waiting before it go first; then it starts if its host has a
  // place and none of the host's requests still waits.
  StartWaitingRequests();
  if (!g_waiting.count(r->host) && PlaceFree(CountPlaces(), r->host)) {
    StartThread(r);
    return true;
  }
  r->state = waitingState;
  g_waiting[r->host].push_back({r, g_waitingOrder++});
  return false;
}

// Waiting requests whose deadline has passed end as a running one would at
// its deadline, without ever taking a thread.
void EndWaitingPastDeadline() {
  const auto now = std::chrono::steady_clock::now();
  for (auto at = g_waiting.begin(); at != g_waiting.end();) {
    std::deque<WaitingRequest>& queue = at->second;
    for (auto q = queue.begin(); q != queue.end();) {
      HttpRequest* r = q->request;
      if (r->deadline > now) {
        ++q;
        continue;
      }
      q = queue.erase(q);
      r->SetError("InternetConnect", WaitError(kWaitPastDeadline));
      if (r->finish) r->finish(r);
      if (g_gameRequests) err_csol->Output("HttpError:%s\n", r->errorText.c_str());
      r->state = ASYNC_COMPLETE;
    }
    at = queue.empty() ? g_waiting.erase(at) : std::next(at);
  }
}

// With requests waiting that their hosts' places and the busy workers
// would let start but the cap does not, the holders pay, not the askers:
// for each such request (less those already making room) the slowest
// worker over its window ends, one that has run a whole window, is not
// among the eight fastest and moves less than the busy rate. A waiting
// request then takes its thread when it has ended. Requests at the busy
// rate, and slow ones while threads remain, are never ended this way, nor
// for a request that the busy workers alone keep waiting (ending a slow
// one would not let it start).
void MakeRoomForWaiting() {
  if (g_waiting.empty()) return;
  int32_t ending = 0;
  for (const Worker& w : g_workers) ending += !w.state->done.load() && w.state->ended.load();
  // The threads the waiting requests would take: a host holding none takes
  // its first from the whole cap, every other only while the busy workers
  // (each one started among them) are fewer than the cap less the reserve.
  // Only requests whose host has a place count: one to a host whose eight
  // are busy waits for its host.
  const Places places = CountPlaces();
  int64_t firsts = 0, others = 0;
  for (const auto& [host, queue] : g_waiting) {
    const int64_t startable = std::min<int64_t>(int64_t(queue.size()), kMaxWorkers - places.Busy(host));
    if (startable <= 0) continue;
    const bool first = places.Held(host) == 0;
    firsts += first;
    others += startable - first;
  }
  others = std::min<int64_t>(others, std::max<int64_t>(0, kMaxHttpThreads - kReservedHttpThreads - places.busyAll - firsts));
  const int64_t live = int64_t(g_workers.size()) - ending;
  int64_t want = live + firsts + others - kMaxHttpThreads;
  if (want <= 0) return;
  const int64_t now = NowMs();
  std::vector<Worker*> running;
  for (Worker& w : g_workers)
    if (!w.state->done.load() && !w.state->ended.load() && !w.state->waitingForRoom.load()) running.push_back(&w);
  want = std::min<int64_t>(want, kMaxHttpThreads);
  if (int32_t(running.size()) <= kMaxWorkers) return;
  // Fastest first; the eight fastest keep their places whatever happens.
  std::stable_sort(running.begin(), running.end(),
                   [now](const Worker* a, const Worker* b) { return WindowRate(*a, now) > WindowRate(*b, now); });
  for (size_t i = running.size(); i-- > size_t(kMaxWorkers) && want > 0;) {
    // Only a holder moving less than the busy rate gives its place up: one
    // that moves more is doing what it holds the thread for, however much
    // faster the others became.
    if (!PastFirstWindow(*running[i], now) || WindowRate(*running[i], now) >= running[i]->busyBytesPerSecond) continue;
    running[i]->state->ended.store(true);
    --want;
  }
}

bool FromHex(char c, uint64_t* v) {
  if (c >= '0' && c <= '9') *v = uint64_t(c - '0');
  else if (c >= 'a' && c <= 'f') *v = uint64_t(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F') *v = uint64_t(c - 'A' + 10);
  else return false;
  return true;
}

}  // namespace

bool HTTP_Get(const char* url, AsyncProcessFn process, AsyncCleanUpFn cleanUp, void* userData, HttpFinishFn finish) {
  auto* r = new HttpRequest(kGet, url, process, cleanUp, userData, finish);
  return Start(r, ASYNC_WAIT_GET);
}

bool HTTP_Post(const char* url, const char* form, AsyncProcessFn process, AsyncCleanUpFn cleanUp, void* userData,
               HttpFinishFn finish) {
  auto* r = new HttpRequest(kPost, url, process, cleanUp, userData, finish);
  if (form) r->body.assign(form, form + std::strlen(form));
  return Start(r, ASYNC_WAIT_POST);
}

bool HTTP_Request(const char* url, const char* method, const char* headers, const void* body, int32_t bodyLength,
                  AsyncProcessFn process, AsyncCleanUpFn cleanUp, void* userData, HttpFinishFn finish) {
  auto* r = new HttpRequest(kGeneral, url, process, cleanUp, userData, finish);
  r->method = method ? method : "GET";
  r->headers = headers ? headers : "";
  if (body) {
    const auto* b = static_cast<const uint8_t*>(body);
    const size_t n = bodyLength < 0 ? std::strlen(static_cast<const char*>(body)) : size_t(bodyLength);
    r->body.assign(b, b + n);
  }
  return Start(r, ASYNC_WAIT_REQUEST);
}

void HTTP_ReapThreads() {
  // Every step, so that bytes are counted near the time they came, not
  // all at once when a request next asks for a worker.
  const int64_t now = NowMs();
  for (Worker& w : g_workers) Look(w, now);
  for (size_t i = 0; i < g_workers.size();) {
    Worker& w = g_workers[i];
    if (!w.state->done.load()) {
      ++i;
      continue;
    }
    w.thread.join();
    HttpRequest* r = w.request;
    if (!r->errorText.empty() && g_gameRequests) err_csol->Output("HttpError:%s\n", r->errorText.c_str());
    r->state = ASYNC_COMPLETE;
    g_workers[i] = std::move(g_workers.back());
    g_workers.pop_back();
  }
  // Waiting requests past their deadline end; the others take the workers
  // that ended, and run beside those that have long been waiting on their
  // servers.
  EndWaitingPastDeadline();
  StartWaitingRequests();
  MakeRoomForWaiting();
}

void HTTP_SetGameRequests() {
  InstallQueueHooks();
  g_gameRequests = true;
}

void HTTP_Shutdown() {
  // Every wait a worker can be in (its socket's, in slices; the image
  // bytes' limit) ends on the runner's stop, so each join is bounded.
  WorkersStopScope stop;
  for (Worker& w : g_workers) {
    w.thread.join();
    w.request->state = ASYNC_COMPLETE;
  }
  g_workers.clear();
  // (The requests stay in the queue, whose end deletes them.)
  g_waiting.clear();
  g_gameRequests = false;
}

int32_t HTTP_RunningWorkers() { return int32_t(g_workers.size()); }

uint8_t* HTTP_TakeBody(HTTP_REQ_CONTEXT* request, int32_t* size) {
  *size = 0;
  auto* r = dynamic_cast<HttpRequest*>(request);
  if (!r || !r->data) return nullptr;
  const int32_t received = std::max(r->received.load(), 0);
  // Room for the zero byte after the body: a body that filled the buffer
  // exactly has none yet.
  if (received >= r->bufferSize) GrowBuffer(r, int64_t(received) + 1);
  uint8_t* body = r->data;
  body[received] = 0;
  r->data = nullptr;
  r->bufferSize = 0;
  *size = received;
  return body;
}

void HTTP_BodyHeld(HTTP_REQ_CONTEXT* request, int64_t bytes) {
  auto* r = dynamic_cast<HttpRequest*>(request);
  if (!r || r->data) return;
  r->Count(std::max<int64_t>(bytes, 0) - r->held);
}

void HTTP_FreeBody(HTTP_REQ_CONTEXT* request, uint8_t* body) {
  MemoryManager::Free(body);
  HTTP_BodyHeld(request, 0);
}

void HTTP_SetLimits(const HttpLimits& limits) {
  g_deadlineMs = std::max<int32_t>(limits.deadlineMs, 1);
  g_stallMs = std::max<int32_t>(limits.stallMs, 1);
  g_maxBody = limits.maxBody;
  g_slowGraceMs = std::max<int32_t>(limits.slowGraceMs, 0);
  g_minBytesPerSecond = std::max<int32_t>(limits.minBytesPerSecond, 0);
  g_busyWindowMs = std::max<int32_t>(limits.busyWindowMs, 1);
  g_busyBytesPerSecond = std::max<int32_t>(limits.busyBytesPerSecond, 0);
  g_maxHeldBytes = int64_t(limits.maxHeldBytes);
  Answers().changed.notify_all();
}

int64_t HTTP_HeldAnswerBytes(int64_t* peak, bool resetPeak) {
  AnswerBytes& a = Answers();
  std::lock_guard<std::mutex> hold(a.lock);
  if (peak) *peak = a.peak;
  if (resetPeak) a.peak = a.held;
  return a.held;
}

HttpLimits HTTP_GetLimits() {
  return HttpLimits{g_deadlineMs.load(),   g_stallMs.load(),          g_maxBody.load(),
                    g_slowGraceMs.load(), g_minBytesPerSecond.load(), g_busyWindowMs.load(),
                    g_busyBytesPerSecond.load(), size_t(g_maxHeldBytes.load())};
}

bool Http_ParseUrl(const std::string& url, HttpUrl* out) {
  HttpUrl u;
  size_t at;
  if (url.compare(0, 7, "http://") == 0) {
    u.scheme = "http";
    at = 7;
  } else if (url.compare(0, 8, "https://") == 0) {
    u.scheme = "https";
    u.port = 443;
    at = 8;
  } else {
    return false;
  }
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7F) return false;
  size_t end = url.find_first_of("/?#", at);
  if (end == std::string::npos) end = url.size();
  std::string authority = url.substr(at, end - at);
  const size_t atSign = authority.rfind('@');
  if (atSign != std::string::npos) {
    const std::string info = authority.substr(0, atSign);
    authority = authority.substr(atSign + 1);
    const size_t colon = info.find(':');
    u.user = info.substr(0, colon);
    if (colon != std::string::npos) u.password = info.substr(colon + 1);
  }
  std::string host = authority;
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.find(']');
    if (close == std::string::npos) return false;
    u.host = host.substr(1, close - 1);
    host = host.substr(close + 1);
    if (!host.empty() && host[0] != ':') return false;
  } else {
    const size_t colon = host.find(':');
    u.host = host.substr(0, colon);
    host = colon == std::string::npos ? "" : host.substr(colon);
  }
  if (!host.empty()) {
    const std::string digits = host.substr(1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    const long port = std::strtol(digits.c_str(), nullptr, 10);
    if (port < 1 || port > 65535) return false;
    u.port = uint16_t(port);
  }
  if (u.host.empty() || u.host.find_first_of(" /\\") != std::string::npos) return false;
  std::string path = url.substr(end);
  const size_t hash = path.find('#');
  if (hash != std::string::npos) path.resize(hash);
  if (path.empty() || path[0] != '/') path = "/" + path;
  // Blanks are sent encoded, as a browser would.
  for (char c : path) u.path += c == ' ' ? std::string("%20") : std::string(1, c);
  *out = u;
  return true;
}

std::string Http_ResolveLocation(const HttpUrl& base, const std::string& location) {
  if (location.compare(0, 7, "http://") == 0 || location.compare(0, 8, "https://") == 0) return location;
  std::string origin = base.scheme + "://" + base.host;
  if ((base.scheme == "http" && base.port != 80) || (base.scheme == "https" && base.port != 443))
    origin += ":" + std::to_string(base.port);
  if (location.compare(0, 2, "//") == 0) return base.scheme + ":" + location;
  if (!location.empty() && location[0] == '/') return origin + location;
  std::string dir = base.path.substr(0, base.path.find('?'));
  dir = dir.substr(0, dir.rfind('/') + 1);
  return origin + dir + location;
}

// ---- the response parser

bool HttpResponseParser::Fail(const char* why) {
  failed_ = true;
  error_ = why;
  return false;
}

bool HttpResponseParser::TakeLine(const uint8_t* bytes, size_t n, size_t* used, std::string* line) {
  const void* nl = std::memchr(bytes, '\n', n);
  const size_t take = nl ? size_t(static_cast<const uint8_t*>(nl) - bytes) + 1 : n;
  line_.append(reinterpret_cast<const char*>(bytes), take);
  *used = take;
  if (line_.size() > 65536) {
    Fail("a header line is too long");
    return false;
  }
  if (!nl) return false;
  line_.pop_back();
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  line->swap(line_);
  line_.clear();
  return true;
}

std::string HttpResponseParser::Header(const char* name) const {
  const std::string want = Lower(name);
  size_t at = 0;
  while (at < headerBlock_.size()) {
    size_t end = headerBlock_.find("\r\n", at);
    if (end == std::string::npos) end = headerBlock_.size();
    const std::string line = headerBlock_.substr(at, end - at);
    at = end + 2;
    const size_t colon = line.find(':');
    if (colon == std::string::npos || Lower(line.substr(0, colon)) != want) continue;
    size_t v = colon + 1;
    while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
    size_t e = line.size();
    while (e > v && (line[e - 1] == ' ' || line[e - 1] == '\t')) --e;
    return line.substr(v, e - v);
  }
  return {};
}

void HttpResponseParser::EndHeaders() {
  if (status_ >= 100 && status_ < 200) {
    // An interim answer; the real one follows.
    state_ = kStatus;
    headerBlock_.clear();
    return;
  }
  if (noBody_ || status_ == 204 || status_ == 304) {
    state_ = kDone;
    return;
  }
  if (Lower(Header("Transfer-Encoding")).find("chunked") != std::string::npos) {

    state_ = kChunkSize;
    return;
  }
  const std::string length = Header("Content-Length");
  if (!length.empty()) {
    if (length.size() > 15 || length.find_first_not_of("0123456789") != std::string::npos) {
      Fail("a bad Content-Length");
      return;
    }
    contentLength_ = std::strtoll(length.c_str(), nullptr, 10);
    if (uint64_t(contentLength_) > maxBody_) {
      Fail("the answer is too large");
      return;
    }
    left_ = uint64_t(contentLength_);
    state_ = left_ == 0 ? kDone : kBody;
    return;
  }
  state_ = kBody;
}

size_t HttpResponseParser::Step(const uint8_t* bytes, size_t n, const uint8_t** out, size_t* outLen) {
  size_t used = 0;
  std::string line;
  switch (state_) {
    case kStatus:
      if (!TakeLine(bytes, n, &used, &line)) return used;
      if (line.compare(0, 5, "HTTP/") != 0) {
        Fail("the answer is not HTTP");
        return used;
      }
      {
        const size_t sp = line.find(' ');
        if (sp == std::string::npos || line.size() < sp + 4 || !std::isdigit(static_cast<unsigned char>(line[sp + 1])) ||
            !std::isdigit(static_cast<unsigned char>(line[sp + 2])) ||
            !std::isdigit(static_cast<unsigned char>(line[sp + 3]))) {
          Fail("a malformed status line");
          return used;
        }
        status_ = (line[sp + 1] - '0') * 100 + (line[sp + 2] - '0') * 10 + (line[sp + 3] - '0');
      }
      state_ = kHeaders;
      return used;
    case kHeaders:
      if (!TakeLine(bytes, n, &used, &line)) return used;
      if (line.empty()) {
        EndHeaders();
        return used;
      }
      headerBlock_ += line;
      headerBlock_ += "\r\n";
      if (headerBlock_.size() > 262144) Fail("the headers are too long");
      return used;
    case kBody: {
      size_t take = n;
      if (contentLength_ >= 0) take = size_t(std::min<uint64_t>(n, left_));
      bodySoFar_ += take;
      if (bodySoFar_ > maxBody_) {
        Fail("the answer is too large");
        return take;
      }
      *out = bytes;
      *outLen = take;
      if (contentLength_ >= 0) {
        left_ -= take;
        if (left_ == 0) state_ = kDone;
      }
      return take;
    }
    case kChunkSize: {
      if (!TakeLine(bytes, n, &used, &line)) return used;
      uint64_t size = 0;
      size_t i = 0;
      for (; i < line.size(); ++i) {
        uint64_t digit;
        if (!FromHex(line[i], &digit)) break;
        size = size * 16 + digit;
        if (size > maxBody_) {
          Fail("the answer is too large");
          return used;
        }
      }
      if (i == 0 || (i < line.size() && line[i] != ';' && line[i] != ' ' && line[i] != '\t')) {
        Fail("a malformed chunk size");
        return used;
      }
      if (size == 0) {
        state_ = kTrailer;
      } else {
        left_ = size;
        state_ = kChunkData;
      }
      return used;
    }
    case kChunkData: {
      const size_t take = size_t(std::min<uint64_t>(n, left_));
      bodySoFar_ += take;
      if (bodySoFar_ > maxBody_) {
        Fail("the answer is too large");
        return take;
      }
      *out = bytes;
      *outLen = take;
      left_ -= take;
      if (left_ == 0) state_ = kChunkEnd;
      return take;
    }
    case kChunkEnd:
      if (!TakeLine(bytes, n, &used, &line)) return used;
      if (!line.empty()) Fail("a chunk without its line end");
      else state_ = kChunkSize;
      return used;
    case kTrailer:
      if (!TakeLine(bytes, n, &used, &line)) return used;
      if (line.empty()) state_ = kDone;
      return used;
    case kDone:
      return n;
  }
  return n;
}

bool HttpResponseParser::Finish() {
  if (failed_) return false;
  if (state_ == kBody && contentLength_ < 0) state_ = kDone;
  return state_ == kDone;
}
