// The debugger's reading of requests: any bytes as a packet of a logged-in
// debugger client, answered into its reply buffer (the client has no
// connection, so nothing is sent).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "buffers/buffer.h"
#include "net/debugger.h"
#include "net/debugger_internal.h"
#include "net/network.h"
#include "object/vm.h"
#include "quiet_console.h"

namespace {

// Watches run the bytecode they carry: a long loop is stopped the way the
// interpreter's message pump would let a runaway watch be stopped.
int32_t s_pumps = 0;
void Pump() {
  if (++s_pumps > 16 && g_VMCurrent) VMError(g_VMCurrent, "loop stopped");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    Fuzz_QuietConsoles();
    g_VMProcessMessages = Pump;
    return true;
  }();
  (void)once;
  if (size > (1u << 20)) return 0;
  s_pumps = 0;
  kwSocket client(kSocketStream);
  client.debugger = true;
  client.loginState = kLoginDone;
  Buffer_Standard reply(131072, eBuffer_Grow, 1);
  ProcessDebugPacket(&client, &reply, data, int32_t(size));
  if (reply.cursor < 0 || reply.cursor > reply.size) std::abort();
  Debug_ForgetSentAddresses();
  g_Debug = DebugState{};
  return 0;
}
