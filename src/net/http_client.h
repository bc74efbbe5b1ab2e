// HTTP requests in the background: each request is an element of the
// asynchronous queue and runs from connection to the last byte on a worker
// thread of its own: at most 8 at once to each host (server name and
// port; a redirected request counts under the server it was sent on to)
// that are moving bytes at the busy rate, and at most
// kMaxHttpThreads threads in all, the last kReservedHttpThreads of them
// kept from busy downloads for hosts with nothing running; later ones wait
// in the queue, so a
// slow host holds only its own requests and busy hosts cannot keep a new
// one out. http over the system's sockets, https over TLS with the server's certificate
// checked against the system's trusted authorities (SSL_CERT_FILE and
// SSL_CERT_DIR name others); redirects are followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "async/async_queue.h"

// Work on a finished exchange that runs on the request's worker, after the
// last byte (or the failure) and before the step sees the request complete:
// turning the answer into what the process callback hands over (a decoded
// image, the game's text), so the step pays nothing for its size. It may
// replace the data buffer and the user data; it must not touch the queue.
using HttpFinishFn = void (*)(HTTP_REQ_CONTEXT* request);

// Each starts a request: true when its worker runs now, false when it waits
// for one (it then starts when a worker ends or is found slow; see
// HttpLimits::busyWindowMs).
bool HTTP_Get(const char* url, AsyncProcessFn process, AsyncCleanUpFn cleanUp, void* userData,
              HttpFinishFn finish = nullptr);
// A POST of form text (NUL-terminated).
bool HTTP_Post(const char* url, const char* form, AsyncProcessFn process, AsyncCleanUpFn cleanUp, void* userData,
               HttpFinishFn finish = nullptr);
// Any method, with header lines ("Key: value\r\n" each) and a body of
// bodyLength bytes (a negative length: body is NUL-terminated text).
bool HTTP_Request(const char* url, const char* method, const char* headers, const void* body, int32_t bodyLength,
                  AsyncProcessFn process, AsyncCleanUpFn cleanUp, void* userData, HttpFinishFn finish = nullptr);

// Once per step before the queue is walked: finished workers' requests
// become complete, and waiting requests take the freed workers.
void HTTP_ReapThreads();
// From now on a failed request writes "HttpError:..." to the error console.
void HTTP_SetGameRequests();
// Stops every worker (their requests end) and waits for them.
void HTTP_Shutdown();
// Worker threads running now (the slow ones included; at most
// kMaxHttpThreads).
int32_t HTTP_RunningWorkers();
constexpr int32_t kMaxHttpThreads = 32;
// Of those, the threads held against busy downloads (which are never ended
// to make room): a host that already runs a request starts another only
// while fewer than kMaxHttpThreads - kReservedHttpThreads workers are busy
// (a new one counts as busy for its first window), so a request to a new
// host starts at once, or slow holders end for it. Slow downloads may fill
// every thread; one ends only when a request waits at the cap (and one
// that took a reserved thread and then moves at the busy rate keeps it). A
// thread that comes free goes to the waiting host that holds fewest.
constexpr int32_t kReservedHttpThreads = 4;
// The body of a request of this client, taken from it (its data buffer is
// empty afterwards): a memory-manager block the caller frees, its *size
// received bytes followed by a zero byte. Null (size 0) for another kind of
// element or a body already taken. For the finish callback or later.
// Its bytes stay counted among the answers' held bytes, as the request's,
// until HTTP_BodyHeld says otherwise or the request is deleted (after the
// step that hands the answer to the game): a body on its way to the game
// is still an answer's.
uint8_t* HTTP_TakeBody(HTTP_REQ_CONTEXT* request, int32_t* size);
// What remains of a taken body: its bytes against the answers' limit
// become `bytes` (0 once it is freed or given to a limit of its own).
void HTTP_BodyHeld(HTTP_REQ_CONTEXT* request, int64_t bytes);
// Frees a taken body and lets its bytes go from the answers' limit.
void HTTP_FreeBody(HTTP_REQ_CONTEXT* request, uint8_t* body);

// What one request may take: the time from when the game made it to its
// last byte (waiting for a place or for answer room, and redirects,
// included), the time it may wait for the server's next byte while none of
// its own leave the socket's queue (a send that waits for room must see at
// least minBytesPerSecond's worth leave the queue over every such span), and
// the bytes of its body. A request past any ends with an error event.
// Requests made later take a new deadline, those started later the other
// new settings.
struct HttpLimits {
  int32_t deadlineMs = 300000;
  int32_t stallMs = 30000;
  size_t maxBody = size_t(64) << 20;
  // Past its first slowGraceMs a request whose bytes (received, and sent
  // ones the server took) average fewer than minBytesPerSecond since its
  // start ends with an error, so a server that drips a byte now and then
  // cannot keep it for the whole deadline.
  int32_t slowGraceMs = 30000;
  int32_t minBytesPerSecond = 64;
  // A worker whose request has moved fewer than busyBytesPerSecond over the
  // last busyWindowMs (its first window aside) no longer counts among its
  // host's eight: a waiting request may start beside it, and the
  // slow one goes on while it keeps the least rate above. When requests
  // wait that their hosts' places let start but the threads do not (the
  // cap, or the reserve), the slowest of those under the busy rate,
  // outside the eight fastest, end with an error to make room.
  int32_t busyWindowMs = 4000;
  int32_t busyBytesPerSecond = 1024;
  // The bytes all answers may hold together: their receive buffers, and
  // the bodies taken from them until the step hands them to the game. A
  // declared body's room is made whole when its length arrives; a request
  // whose buffer cannot grow within this waits until others let theirs go
  // (a request goes on past it only when every other running request waits
  // too, so that the waits cannot hold one another for ever). The wait is
  // the client's own, not the server's: the request's clocks (its
  // deadline, its least rate) stand still meanwhile; it neither holds one
  // of its host's places nor is ended to make room while it waits, and its
  // busy window starts afresh after.
  size_t maxHeldBytes = size_t(512) << 20;
};
void HTTP_SetLimits(const HttpLimits& limits);
// The bytes the answers' receive buffers hold now, and in *peak (when
// given) the most they held since the peak was last reset.
int64_t HTTP_HeldAnswerBytes(int64_t* peak = nullptr, bool resetPeak = false);
HttpLimits HTTP_GetLimits();

// ---- the pieces of the exchange, open to tests and the fuzz target ----

struct HttpUrl {
  std::string scheme;  // "http" or "https"
  std::string host;
  uint16_t port = 80;
  std::string path;    // with the query; "/" when the url has none
  std::string user, password;
};
// False for a url this client cannot use (no host, a bad port, another
// scheme).
bool Http_ParseUrl(const std::string& url, HttpUrl* out);
// A Location header against the url it answered.
std::string Http_ResolveLocation(const HttpUrl& base, const std::string& location);

// Reads a response as its bytes arrive: the status line, the header block,
// then the body (by Content-Length, chunked, or up to the end).
class HttpResponseParser {
 public:
  // Bodies beyond maxBody bytes end the exchange with an error.
  explicit HttpResponseParser(size_t maxBody = HttpLimits{}.maxBody) : maxBody_(maxBody) {}

  // Takes the next bytes; false once the response is malformed or too big
  // (error() says why). Body bytes go to onBody.
  template <typename F>
  bool Feed(const uint8_t* bytes, size_t n, F onBody) {
    while (n > 0 && state_ != kDone && !failed_) {
      const uint8_t* out = nullptr;
      size_t outLen = 0;
      const size_t used = Step(bytes, n, &out, &outLen);
      if (outLen) onBody(out, outLen);
      bytes += used;
      n -= used;
    }
    return !failed_;
  }
  // The connection closed: true when the response is complete (a body
  // without length ends here).
  bool Finish();

  bool HeadersDone() const { return state_ > kHeaders; }
  bool Done() const { return state_ == kDone; }
  int32_t Status() const { return status_; }
  // Every header line after the status line, each ended by CR LF.
  const std::string& HeaderBlock() const { return headerBlock_; }
  // The first value of a header (name compared without case), or "".
  std::string Header(const char* name) const;
  int64_t ContentLength() const { return contentLength_; }
  const std::string& Error() const { return error_; }
  // A HEAD request or a 1xx/204/304 answer has no body.
  void SetNoBody(bool noBody) { noBody_ = noBody; }

 private:
  enum State { kStatus, kHeaders, kBody, kChunkSize, kChunkData, kChunkEnd, kTrailer, kDone };
  size_t Step(const uint8_t* bytes, size_t n, const uint8_t** out, size_t* outLen);
  bool TakeLine(const uint8_t* bytes, size_t n, size_t* used, std::string* line);
  bool Fail(const char* why);
  void EndHeaders();

  State state_ = kStatus;
  std::string line_;
  std::string headerBlock_;
  int32_t status_ = 0;
  int64_t contentLength_ = -1;
  bool noBody_ = false;
  uint64_t left_ = 0;
  uint64_t bodySoFar_ = 0;
  bool failed_ = false;
  std::string error_;
  size_t maxBody_;
};
