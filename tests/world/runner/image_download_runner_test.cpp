// Sprites and backgrounds added from an http address while a game runs: a
// small server on 127.0.0.1 answers with a PNG, a 404 or bytes that are no
// image, and each answer reaches the game's object as the image-loaded
// event (other, 60) with its map as async_load, the slot filled or not.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/value.h"
#include "ds/ds_containers.h"
#include "gfx/image_decode.h"
#include "object/builtin_variables.h"
#include "object/game_descriptor.h"
#include "support/async_load_text.h"
#include "support/builtin_call.h"
#include "support/content_image.h"
#include "support/runner_harness.h"
#include "tests/net/loopback.h"
#include "world/rooms/room.h"
#include "world/runner/main_loop.h"

namespace {

const char* const kContent = R"(header
  name "Downloads"
  format 16
  last_instance_id 100010
variable_counts 0 1 0
variable hp -1 0
object o_images
  event 7 60 0
room rm_images
  size 64 64
  instance 0 0 o_images 100001
code gml_Object_o_images_Other_60 0 0 asm
  push.i 5
  conv.i.v
  pop.v.v self.hp
)";

std::vector<AsyncLoadText> g_seen;

// The object's image-loaded event, written natively: it keeps async_load.
void ImageLoaded(CInstance*, CInstance*) { g_seen.push_back(AsyncLoad_Text()); }
const CompiledFunctionEntry kTable[] = {
    {"gml_Object_o_images_Other_60", reinterpret_cast<CompiledEntryPoint>(&ImageLoaded)},
};

// A 24 x 8 PNG made by the engine's own writer, in a folder of this process.
std::string MakePng() {
  char folder[] = "/tmp/gg_image_download_XXXXXX";
  if (!mkdtemp(folder)) return "";
  const std::string path = std::string(folder) + "/strip.png";
  std::vector<uint8_t> pixels(24 * 8 * 4, 0xFF);
  PNG_WriteFile(path.c_str(), pixels.data(), 24, 8);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(folder);
  return bytes;
}

// Serves /strip.png, /text (200, not an image) and 404 for anything else.
class ImageServer {
 public:
  explicit ImageServer(std::string png) : png_(std::move(png)), server_([this](int c) { Serve(c); }) {}
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server_.Port()) + path; }

 private:
  void Serve(int c) {
    std::string request;
    char block[1024];
    ssize_t n;
    while (request.find("\r\n\r\n") == std::string::npos && (n = recv(c, block, sizeof block, 0)) > 0)
      request.append(block, size_t(n));
    const size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    std::string answer;
    if (path == "/strip.png") answer = Ok(png_);
    else if (path == "/text") answer = Ok("no picture here");
    else answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
  }
  static std::string Ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
  }

  std::string png_;
  LoopbackServer server_;  // last: its thread serves with the members above
};

TEST(ImageDownloadRunner, AddressedImagesFillTheirSlotsAndReachTheObjectsImageLoadedEvent) {
  const std::string png = MakePng();
  ASSERT_FALSE(png.empty());
  ImageServer server(png);
  RunnerHarness h;
  h.BindGame(kTable, 1);
  h.Boot("-headless", ContentImage_FromText(kContent));
  g_Frame.frameLimit = false;
  ASSERT_NE(Run_Room, nullptr);
  BuiltinCaller b;
  const double replaced = b.Call("sprite_add", {server.Url("/strip.png"), 1.0, 0.0, 0.0, 0.0, 0.0});

  // Each download waits for its own event (at most ten seconds): the
  // workers are real threads.
  const auto awaitEvent = [&] {
    g_seen.clear();
    for (int n = 0; n < 2000 && g_seen.empty(); ++n) {
      h.RunFrames(1);
      if (g_seen.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return g_seen.empty() ? AsyncLoadText{} : g_seen[0];
  };
  AsyncLoadText first = awaitEvent();
  ASSERT_EQ(first["http_status"], "200");
  ASSERT_EQ(b.Call("sprite_get_width", {replaced}), 24);

  struct Case {
    const char* call;
    std::vector<BuiltinArg> args;
    const char* path;
    double result;              // -2: a new slot's index
    const char* httpStatus, *status;
    const char* sizeQuery;      // the slot's width afterwards (-1: an empty sprite, told by its frames)
    double width;
    double frames;              // sprites only: the frame count afterwards, else -1
    const char* intent;
  };
  const std::string strip = server.Url("/strip.png"), missing = server.Url("/gone.png"), text = server.Url("/text");
  const Case cases[] = {
      {"sprite_add", {strip, 3.0, 0.0, 0.0, 0.0, 0.0}, "/strip.png", -2, "200", "0", "sprite_get_width", 8, 3,
       "a strip cut into three frames"},
      {"sprite_add", {missing, 1.0, 0.0, 0.0, 0.0, 0.0}, "/gone.png", -2, "404", "-1", "sprite_get_width", -1, 0,
       "a 404 still fires the event and leaves the sprite empty"},
      {"sprite_add", {text, 1.0, 0.0, 0.0, 0.0, 0.0}, "/text", -2, "200", "0", "sprite_get_width", -1, 0,
       "bytes that are no image leave the sprite empty"},
      {"sprite_replace", {replaced, strip, 2.0, 0.0, 0.0, 0.0, 0.0}, "/strip.png", 0, "200", "0", "sprite_get_width",
       12, 2, "a replaced sprite answers false and changes when the image arrives"},
      {"sprite_replace", {replaced, missing, 4.0, 0.0, 0.0, 0.0, 0.0}, "/gone.png", 0, "404", "-1",
       "sprite_get_width", 12, 2, "a failed replacement keeps the sprite as it was"},
      {"background_add", {strip, 0.0, 0.0}, "/strip.png", -2, "200", "0", "background_get_width", 24, -1,
       "a background takes the whole image"},
      {"background_add", {missing, 0.0, 0.0}, "/gone.png", -2, "404", "-1", "background_get_width", 0, -1,
       "a missing background stays empty"},
  };
  for (const Case& c : cases) {
    const double result = b.Call(c.call, c.args);
    const double slot = c.result == -2 ? result : (c.call[0] == 's' ? replaced : -1);
    if (c.result == -2) {
      EXPECT_GE(result, 0) << c.intent;
      if (c.frames >= 0) {
        EXPECT_EQ(b.Call("sprite_get_number", {slot}), 0) << c.intent << ": empty until loaded";
      }
    } else {
      EXPECT_EQ(result, c.result) << c.intent;
    }
    AsyncLoadText seen = awaitEvent();
    EXPECT_EQ(seen["filename"], server.Url(c.path)) << c.intent;
    EXPECT_EQ(seen["id"], std::to_string(int(slot))) << c.intent;
    EXPECT_EQ(seen["http_status"], c.httpStatus) << c.intent;
    EXPECT_EQ(seen["status"], c.status) << c.intent;
    if (c.width >= 0) {
      EXPECT_EQ(b.Call(c.sizeQuery, {slot}), c.width) << c.intent;
    }
    if (c.frames >= 0) {
      EXPECT_EQ(b.Call("sprite_get_number", {slot}), c.frames) << c.intent;
    }
  }
  EXPECT_EQ(g_RunnerVars.asyncLoad, -1) << "the queue freed the map after the event";
  h.EndPass();
}

}  // namespace
