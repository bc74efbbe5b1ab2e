// Networking tests: built-ins called through the bridge, loopback sockets,
// a captured diagnostics console and every networking event recorded as it
// is raised.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/console.h"
#include "net/network.h"
#include "tests/builtins/builtins_fixture.h"

// One networking event as the game saw it.
struct NetEvent {
  std::map<std::string, double> reals;
  std::map<std::string, std::string> texts;
  std::string payload;  // the data event's buffer contents
  int32_t map = -1;     // async_load during the event
  double Get(const std::string& key) const {
    auto it = reals.find(key);
    return it == reals.end() ? -9999 : it->second;
  }
};

class CaptureConsole final : public tagIConsole {
 public:
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  std::string text;
};

class NetTest : public BuiltinsTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Polls (with 1 ms pauses) until done() or the limit of polls.
  bool PollUntil(const std::function<bool()>& done, int32_t polls = 500);
  // A port nothing listens on now.
  static int32_t FreePort(int type);
  // A plain loopback stream connection to the port (blocking), or -1.
  static int ConnectPlain(int32_t port);
  // Reads exactly n bytes within a second; what came.
  static std::string ReadSome(int fd, size_t n);
  static void WriteAll(int fd, const std::string& bytes);
  static std::string Frame(const std::string& payload);
  // A frame header announcing a payload of n bytes, without the payload.
  static std::string FrameHeader(uint32_t n);
  // The client's answer to a server's greeting.
  static std::string LoginAnswer();
  // A buffer holding the text's bytes.
  int32_t BufferOf(const std::string& bytes);
  // A game socket connected raw to a listener of the test's own on a free
  // loopback port: the accepted peer (-1 when none), the listener and the
  // game's socket id.
  int ConnectRawPeer(int* listener, double* socket);


 public:
  std::vector<NetEvent> events;
  CaptureConsole console;
  std::function<void(const NetEvent&)> onEvent;
};
