// The debugger's reading of requests: any bytes as a packet of a logged-in
// debugger client, answered into its reply buffer (the client has no
// connection, so nothing is sent).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ds/buffer.h"
#include "net/debugger.h"
#include "net/network.h"
#include "quiet_console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    Fuzz_QuietConsoles();
    return true;
  }();
  (void)once;
  if (size > (1u << 20)) return 0;
  kwSocket client(kSocketStream);
  client.debugger = true;
  client.loginState = kLoginDone;
  Buffer_Standard reply(131072, eBuffer_Grow, 1);
  ProcessDebugPacket(&client, &reply, data, int32_t(size));
  if (reply.cursor < 0 || reply.cursor > reply.size) std::abort();
  g_Debug = DebugState{};
  return 0;
}
