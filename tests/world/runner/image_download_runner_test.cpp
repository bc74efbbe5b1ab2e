// Sprites and backgrounds added from an http address while a game runs: a
// small server on 127.0.0.1 answers with a PNG, a 404 or bytes that are no
// image, and each answer reaches the game's object as the image-loaded
// event (other, 60) with its map as async_load, the slot filled or not.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "async/async_queue.h"
#include "core/value.h"
#include "ds/ds_containers.h"
#include "gfx/image_decode.h"
#include "gfx/image_download.h"
#include "audio/media_control.h"
#include "net/http_client.h"
#include "net/network.h"
#include "object/builtin_variables.h"
#include "object/game_descriptor.h"
#include "support/async_load_text.h"
#include "support/builtin_call.h"
#include "support/content_image.h"
#include "support/mp3_tone.h"
#include "support/runner_harness.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/watchdog.h"
#include "tests/net/loopback.h"
#include "world/rooms/room.h"
#include "world/runner/main_loop.h"
#include "world/runner/runner_globals.h"
#include "files/mapped_path.h"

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

// A white PNG (24 x 8 unless told) made by the engine's own writer, in a
// folder of this process.
std::string MakePng(int32_t w = 24, int32_t h = 8) {
  char folder[] = "/tmp/gg_image_download_XXXXXX";
  if (!mkdtemp(folder)) return "";
  const std::string path = std::string(folder) + "/strip.png";
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 0xFF);
  PNG_WriteFile(LoadSave_MappedPath::RunnerOwn(path), pixels.data(), w, h);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(folder);
  return bytes;
}

void PutBig32(std::string* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(char(v >> shift));
}

// A black PNG of any size at one bit a pixel, written by hand: a few
// kilobytes even for the largest, and quick to make.
std::string BlankPng(uint32_t w, uint32_t h) {
  const auto chunk = [](std::string* out, const char* type, const std::string& data) {
    PutBig32(out, uint32_t(data.size()));
    const std::string body = type + data;
    out->append(body);
    PutBig32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  };
  std::string ihdr;
  PutBig32(&ihdr, w);
  PutBig32(&ihdr, h);
  ihdr += std::string("\x01\x00\x00\x00\x00", 5);  // 1-bit grey, no interlace
  const std::string rows(size_t(1 + (w + 7) / 8) * h, '\0');
  uLongf packedSize = compressBound(uLong(rows.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
            uLong(rows.size()), 9);
  packed.resize(packedSize);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  chunk(&png, "IHDR", ihdr);
  chunk(&png, "IDAT", packed);
  chunk(&png, "IEND", "");
  return png;
}

// Serves /strip.png, /text (200, not an image), /cut.png (the strip's bytes
// with a longer length announced, so the answer ends early), /wide.png and
// /bomb.png (images past the address budget) and 404 for anything else.
// A held server answers only once released.
class ImageServer {
 public:
  explicit ImageServer(std::string png, bool held = false)
      : png_(std::move(png)), held_(held), server_([this](int c) { Serve(c); }) {}
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server_.Port()) + path; }
  void Hold() { held_ = true; }
  void Release() { held_ = false; }

 private:
  void Serve(int c) {
    std::string request;
    char block[1024];
    ssize_t n;
    while (request.find("\r\n\r\n") == std::string::npos && (n = recv(c, block, sizeof block, 0)) > 0)
      request.append(block, size_t(n));
    for (int i = 0; i < 2000 && held_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    std::string answer;
    if (path == "/strip.png") answer = Ok(png_);
    else if (path == "/text") answer = Ok("no picture here");
    else if (path == "/cut.png")
      answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(png_.size() + 100) + "\r\n\r\n" + png_;
    else if (path == "/wide.png") answer = Ok(BlankPng(4097, 4096));
    else if (path == "/bomb.png") answer = Ok(BlankPng(16384, 4096));
    else answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
  }
  static std::string Ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
  }

  std::string png_;
  std::atomic<bool> held_;
  LoopbackServer server_;  // last: its thread serves with the members above
};

// Each download waits for its own event (at most ten seconds): the workers
// are real threads.
AsyncLoadText AwaitImageEvent(RunnerHarness& h) {
  g_seen.clear();
  for (int n = 0; n < 2000 && g_seen.empty(); ++n) {
    h.RunFrames(1);
    if (g_seen.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return g_seen.empty() ? AsyncLoadText{} : g_seen[0];
}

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

  const auto awaitEvent = [&] { return AwaitImageEvent(h); };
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
  const std::string strip = server.Url("/strip.png"), missing = server.Url("/gone.png"), text = server.Url("/text"),
                    cut = server.Url("/cut.png"), wide = server.Url("/wide.png"), bomb = server.Url("/bomb.png"),
                    refused = "http://127.0.0.1:" + std::to_string(Loopback_FreePort(SOCK_STREAM)) + "/";
  const Case cases[] = {
      {"sprite_add", {strip, 3.0, 0.0, 0.0, 0.0, 0.0}, "/strip.png", -2, "200", "0", "sprite_get_width", 8, 3,
       "a strip cut into three frames"},
      {"sprite_add", {missing, 1.0, 0.0, 0.0, 0.0, 0.0}, "/gone.png", -2, "404", "-1", "sprite_get_width", -1, 0,
       "a 404 still fires the event and leaves the sprite empty"},
      {"sprite_add", {text, 1.0, 0.0, 0.0, 0.0, 0.0}, "/text", -2, "200", "-1", "sprite_get_width", -1, 0,
       "bytes that are no image leave the sprite empty and report failure"},
      {"sprite_add", {refused, 1.0, 0.0, 0.0, 0.0, 0.0}, "/", -2, "0", "-1", "sprite_get_width", -1, 0,
       "a server that never answered gives no http status"},
      {"sprite_replace", {replaced, strip, 2.0, 0.0, 0.0, 0.0, 0.0}, "/strip.png", 0, "200", "0", "sprite_get_width",
       12, 2, "a replaced sprite answers false and changes when the image arrives"},
      {"sprite_replace", {replaced, missing, 4.0, 0.0, 0.0, 0.0, 0.0}, "/gone.png", 0, "404", "-1",
       "sprite_get_width", 12, 2, "a failed replacement keeps the sprite as it was"},
      {"sprite_replace", {replaced, text, 1.0, 0.0, 0.0, 0.0, 0.0}, "/text", 0, "200", "-1", "sprite_get_width", 12, 2,
       "bytes that are no image keep the sprite as it was"},
      {"sprite_replace", {replaced, cut, 1.0, 0.0, 0.0, 0.0, 0.0}, "/cut.png", 0, "200", "-1", "sprite_get_width", 12,
       2, "an answer cut short is no image, even when the bytes that came decode"},
      {"sprite_replace", {replaced, wide, 1.0, 0.0, 0.0, 0.0, 0.0}, "/wide.png", 0, "200", "-1", "sprite_get_width",
       12, 2, "an image one column past the address pixel budget is refused"},
      {"sprite_replace", {replaced, bomb, 1.0, 0.0, 0.0, 0.0, 0.0}, "/bomb.png", 0, "200", "-1", "sprite_get_width",
       12, 2, "16384 x 4096 from a small file is refused by its header"},
      {"background_add", {strip, 0.0, 0.0}, "/strip.png", -2, "200", "0", "background_get_width", 24, -1,
       "a background takes the whole image"},
      {"background_add", {missing, 0.0, 0.0}, "/gone.png", -2, "404", "-1", "background_get_width", 0, -1,
       "a missing background stays empty"},
      {"background_add", {text, 0.0, 0.0}, "/text", -2, "200", "-1", "background_get_width", 0, -1,
       "a background of bytes that are no image stays empty and reports failure"},
      {"background_add", {bomb, 0.0, 0.0}, "/bomb.png", -2, "200", "-1", "background_get_width", 0, -1,
       "a background past the address pixel budget is refused"},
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
    EXPECT_EQ(seen["filename"], std::get<std::string>(c.args[c.call[0] == 's' && c.result != -2 ? 1 : 0])) << c.intent;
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

// Two requests for one slot: the older, slower one lands last and must not
// undo the newer one.
TEST(ImageDownloadRunner, OnlyTheSlotsLatestRequestFillsIt) {
  // The save area (which the local file goes to) inside this process's folder.
  const std::string data = TestTemp_Path("latest_request");
  std::filesystem::create_directories(data);
  ScopedEnv env({{"XDG_DATA_HOME", data.c_str()}});
  ImageServer server(MakePng());
  ImageServer slow(MakePng(40, 8), true);
  RunnerHarness h;
  h.BindGame(kTable, 1);
  h.Boot("-headless", ContentImage_FromText(kContent));
  g_Frame.frameLimit = false;
  BuiltinCaller b;
  const double sprite = b.Call("sprite_add", {server.Url("/strip.png"), 1.0, 0.0, 0.0, 0.0, 0.0});
  ASSERT_EQ(AwaitImageEvent(h)["status"], "0");
  const double background = b.Call("background_add", {server.Url("/strip.png"), 0.0, 0.0});
  ASSERT_EQ(AwaitImageEvent(h)["status"], "0");
  // A file of the save area, 16 x 8, for the replacements that load at once.
  std::vector<uint8_t> pixels(16 * 8 * 4, 0xFF);
  ASSERT_TRUE(write_png_file("local.png", pixels.data(), 16, 8));
  struct Case {
    const char* call;
    std::vector<BuiltinArg> older, newer;
    bool local;  // the newer request is a file, taken at once
    const char* sizeQuery;
    double slot, width;
  };
  const Case cases[] = {
      {"sprite_replace", {sprite, slow.Url("/strip.png"), 1.0, 0.0, 0.0, 0.0, 0.0},
       {sprite, server.Url("/strip.png"), 2.0, 0.0, 0.0, 0.0, 0.0}, false, "sprite_get_width", sprite, 12},
      {"background_replace", {background, slow.Url("/strip.png"), 0.0, 0.0}, {background, server.Url("/strip.png"), 0.0, 0.0},
       false, "background_get_width", background, 24},
      {"sprite_replace", {sprite, slow.Url("/strip.png"), 1.0, 0.0, 0.0, 0.0, 0.0},
       {sprite, "local.png", 1.0, 0.0, 0.0, 0.0, 0.0}, true, "sprite_get_width", sprite, 16},
      {"background_replace", {background, slow.Url("/strip.png"), 0.0, 0.0}, {background, "local.png", 0.0, 0.0}, true,
       "background_get_width", background, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + (c.local ? " by a file" : " by an address"));
    slow.Hold();
    b.Call(c.call, c.older);
    if (c.local) {
      EXPECT_EQ(b.Call(c.call, c.newer), 1);
    } else {
      b.Call(c.call, c.newer);
      AsyncLoadText newer = AwaitImageEvent(h);
      EXPECT_EQ(newer["filename"], std::get<std::string>(c.newer[1]));
      EXPECT_EQ(newer["status"], "0");
    }
    EXPECT_EQ(b.Call(c.sizeQuery, {c.slot}), c.width);
    slow.Release();
    AsyncLoadText older = AwaitImageEvent(h);
    EXPECT_EQ(older["filename"], std::get<std::string>(c.older[1]));
    EXPECT_EQ(older["http_status"], "200");
    EXPECT_EQ(older["status"], "-1") << "the older request did not fill the slot";
    EXPECT_EQ(b.Call(c.sizeQuery, {c.slot}), c.width) << "the newer image stays";
  }
  h.EndPass();
}

// A server that takes connections into its backlog and never answers:
// every request to it waits on its socket until one of its limits ends it.
class SilentServer {
 public:
  SilentServer() {
    fd_ = Loopback_Bind(SOCK_STREAM, &port_);
    listen(fd_, 256);
  }
  ~SilentServer() { close(fd_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int fd_ = -1;
  int32_t port_ = 0;
};

// Peers of a game's server that each announce the largest frame and send
// part of it, more of them than the servers' shared receive room holds: the
// room full, and one frame waiting in line for it.
class RoomFillers {
 public:
  explicit RoomFillers(int32_t port) {
    std::string start(12, '\0');
    PutU32(reinterpret_cast<uint8_t*>(start.data()), kFrameMagic);
    PutU32(reinterpret_cast<uint8_t*>(start.data()) + 4, kFrameHeaderSize);
    PutU32(reinterpret_cast<uint8_t*>(start.data()) + 8, uint32_t(kMaxFramedPacket) - kFrameHeaderSize);
    start.append(size_t(64) << 10, 'f');
    for (int i = 0; i < 5; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(uint16_t(port));
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        send(fd, start.data(), start.size(), MSG_NOSIGNAL);
      fds_.push_back(fd);
    }
  }
  ~RoomFillers() {
    for (int fd : fds_) close(fd);
  }
  RoomFillers(const RoomFillers&) = delete;
  RoomFillers& operator=(const RoomFillers&) = delete;
  // Whether the room is full and a frame waits in line for it.
  static bool Full() {
    kwSocket* pool[kMaxSockets];
    const int32_t n = Server_ClientPool(pool);
    bool waiting = false;
    for (int32_t i = 0; i < n; ++i) waiting = waiting || pool[i]->awaitingRoom;
    return waiting && Stream_RoomHeld(pool, n) > 3 * int64_t(kMaxFramedPacket);
  }

 private:
  std::vector<int> fds_;
};

// Media files whose lengths the media player's worker counts, one after
// another, from their open: written into the running game's save area, and
// named as the game names them.
std::vector<std::string> LongMp3Files(int count) {
  const std::string folder = GetSavePrePend();
  EXPECT_FALSE(folder.empty()) << "the game has no save area";
  std::filesystem::create_directories(folder);
  const std::vector<uint8_t> bytes = mp3_tone::MakeToneMp3(60.0);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back("tune" + std::to_string(i) + ".mp3");
    std::ofstream(folder + names.back(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  return names;
}

// Every limit a worker can wait at, filled at once: decoded images past the
// image byte limit (their workers waiting for a step to take the one ahead),
// every host's places and the thread cap (silent servers, more requests
// waiting behind them), the queue full of events, the servers' receive room
// full with a frame in line, and the media player's worker with lengths
// to count. The game then ends, or hands over to another game, with no
// step between: the pass ends in bounded time whatever the workers were
// waiting for, nothing is left held, and the next pass's downloads are
// answered.
TEST(ImageDownloadRunner, EveryWaitOfAWorkerEndsWithThePass) {
  // The save area (which the media files go to) inside this process's folder.
  const std::string data = TestTemp_Path("every_wait");
  std::filesystem::create_directories(data);
  ScopedEnv env({{"XDG_DATA_HOME", data.c_str()}});
  // The game's sound through the newer audio system, so that it has threads.
  const std::string content = std::string(kContent) + "options\n  flags 4\n";
  for (const bool handOver : {false, true}) {
    SCOPED_TRACE(handOver ? "handing over to another game" : "the game ending");
    ImageServer images(BlankPng(1024, 1024));
    std::vector<std::unique_ptr<SilentServer>> silent;
    // (Enough hosts to take the threads the first ones leave for new hosts.)
    for (int i = 0; i < 5 + kReservedHttpThreads; ++i) silent.push_back(std::make_unique<SilentServer>());
    RunnerHarness h;
    h.BindGame(kTable, 1);
    h.Boot("-headless", ContentImage_FromText(content.c_str()));
    g_Frame.frameLimit = false;
    BuiltinCaller b;
    // The receive room first: it fills over a few steps.
    const int32_t port = Loopback_FreePort(SOCK_STREAM);
    ASSERT_GE(b.Call("network_create_server_raw", {0.0, double(port), 8.0}), 0);
    RoomFillers fillers(port);
    for (int i = 0; i < 2000 && !RoomFillers::Full(); ++i) {
      h.RunFrames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(RoomFillers::Full());
    // The sound hardware in use (sync groups' threads), so that the end
    // stops the media player's worker with it.
    for (int i = 0; i < 4; ++i) EXPECT_GE(b.Call("audio_create_sync_group", {0.0}), 0);
    const std::vector<std::string> tunes = LongMp3Files(16);
    for (size_t i = 0; i < tunes.size(); ++i) {
      const std::string open = "open \"" + tunes[i] + "\" type mpegvideo alias m" + std::to_string(i);
      EXPECT_EQ(b.Text("MCI_command", {open}), "") << open;
    }
    EXPECT_EQ(MCI_OpenDeviceCount(), int32_t(tunes.size()));
    Image_SetDownloadBytesLimit(1);
    for (int i = 0; i < 3; ++i) b.Call("sprite_add", {images.Url("/strip.png"), 1.0, 0.0, 0.0, 0.0, 0.0});
    b.Call("background_add", {images.Url("/strip.png"), 0.0, 0.0});
    // One image is held for a step to take; the three behind it wait for it
    // on their workers.
    for (int i = 0; i < 12000 && Image_DownloadsWaiting() < 3; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(Image_DownloadsWaiting(), 3);
    ASSERT_GT(Image_DownloadBytesHeld(), 0);
    // Every thread taken, and requests waiting for each host's places.
    for (const auto& server : silent)
      for (int i = 0; i < 12; ++i) b.Call("http_get", {server->Url("/" + std::to_string(i))});
    EXPECT_EQ(HTTP_RunningWorkers(), kMaxHttpThreads);
    for (int i = 0; i < 1000; ++i) {
      const DsMapEntry entry[] = {{"n", double(i), nullptr}};
      Async_PostMapEvent(DsMap_Create(1, entry), 70);
    }
    if (handOver) {
      g_Runner.hasNextGame = true;
      g_Runner.nextGameFile = "next.dat";
    }
    const auto start = std::chrono::steady_clock::now();
    {
      Watchdog dog(std::chrono::seconds(60), "the pass ended");
      h.EndPass();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(5)) << "the pass took "
                                             << std::chrono::duration<double>(took).count() << " s to end";
    EXPECT_EQ(g_Runner.restart, handOver);
    EXPECT_EQ(HTTP_RunningWorkers(), 0);
    EXPECT_EQ(g_AsyncRequestList, nullptr) << "every element deleted";
    EXPECT_EQ(Image_DownloadsWaiting(), 0);
    EXPECT_EQ(Image_DownloadBytesHeld(), 0) << "every image given back";
    {
      kwSocket* pool[kMaxSockets];
      EXPECT_EQ(Server_ClientPool(pool), 0) << "every server's client closed";
    }
    Image_SetDownloadBytesLimit(kMaxDownloadedImageBytes);
    // The next pass starts its workers as usual: the stop was the last
    // pass's.
    h.Boot("-headless", ContentImage_FromText(kContent));
    g_Frame.frameLimit = false;
    b.Call("sprite_add", {images.Url("/strip.png"), 1.0, 0.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(AwaitImageEvent(h)["status"], "0");
    h.EndPass();
  }
}

// The game ends at every moment of a download (connecting, reading, the
// worker decoding, waiting for the image byte limit, the image waiting for
// a step): each time the pass ends in bounded time with nothing held.
TEST(ImageDownloadRunner, APassEndsAtAnyMomentOfADownload) {
  ImageServer images(BlankPng(2048, 2048));
  RunnerHarness h;
  h.BindGame(kTable, 1);
  for (const int delayMs : {0, 1, 2, 5, 10, 20, 50, 100, 200, 400}) {
    SCOPED_TRACE("ended after " + std::to_string(delayMs) + " ms");
    h.Boot("-headless", ContentImage_FromText(kContent));
    g_Frame.frameLimit = false;
    BuiltinCaller b;
    Image_SetDownloadBytesLimit(1);
    for (int i = 0; i < 3; ++i) b.Call("sprite_add", {images.Url("/strip.png"), 1.0, 0.0, 0.0, 0.0, 0.0});
    b.Call("background_add", {images.Url("/strip.png"), 0.0, 0.0});
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    const auto start = std::chrono::steady_clock::now();
    {
      Watchdog dog(std::chrono::seconds(60), "the pass ended");
      h.EndPass();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(HTTP_RunningWorkers(), 0);
    EXPECT_EQ(Image_DownloadsWaiting(), 0);
    EXPECT_EQ(Image_DownloadBytesHeld(), 0);
    Image_SetDownloadBytesLimit(kMaxDownloadedImageBytes);
  }
}

}  // namespace
