// Leaderboards: a table of known boards and a queue of requests waiting for
// a board's handle, which the library gives only asynchronously; uploads
// and downloads answer through asynchronous events of the store's subtype.
#include "store/steam_leaderboards.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "async/async_queue.h"
#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "core/base64.h"
#include "core/console.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "store/store_backend.h"
#include "store/store_client.h"

namespace {

// Same async event subtype as the other store builtins.
constexpr int32_t kStoreSubtype = 69;
// Board names are clipped to this length, which is also the size of the name field in the download
// record.
constexpr size_t kNameBytes = 128;
// At most this many entries from one download are kept.
constexpr int32_t kMaxEntries = 100;
// Detail words per entry; 64 words are the 256 bytes of kMaxDetailBytes.
constexpr int32_t kMaxDetailWords = 64;
// Upload details are clipped to this many bytes from the buffer.
constexpr int32_t kMaxDetailBytes = 256;

// One record per board name. found becomes true once a find result supplies the handle.
// createRequested stops a second create call while one is in flight.
struct LeaderboardRecord {
  uint64_t handle = 0;
  std::string name;  // at most 128 bytes
  bool found = false;
  bool createRequested = false;
};

// A request waiting for its board's handle. Uploads use score, force, details and postId;
// downloads use requestType, start, end and element.
struct QueuedRequest {
  std::string name;
  bool upload = false;
  int32_t requestType = 0;
  int32_t score = 0;
  int32_t start = 0, end = 0;
  HTTP_REQ_CONTEXT* element = nullptr;  // downloads
  int32_t postId = 0;
  bool force = false;
  std::vector<int32_t> details;
};

// Records what a pending find asked for, so that after an IO failure the same call can be retried.
struct FindHandler {
  std::string name;
  bool create = false;
  int32_t sortMethod = 0, displayType = 0;
};

// The data buffer of a download's queue element.
struct DownloadDetail {
  // How many of the words below hold detail data.
  uint32_t count;
  int32_t words[kMaxDetailWords];
};
// Fixed layout copied byte for byte into and out of a download element's data buffer; Download
// creates the element with exactly this size.
struct LeaderboardDownloadRecord {
  uint64_t handle;
  char name[kNameBytes];
  int32_t count;
  LeaderboardEntry entries[kMaxEntries];
  DownloadDetail details[kMaxEntries];
};

struct LeaderboardState {
  // Pointers returned by FindRecord point into this vector, so they hold only until the next
  // push_back or removal.
  std::vector<LeaderboardRecord> boards;
  // New requests are inserted at the beginning.
  std::vector<std::unique_ptr<QueuedRequest>> queue;  // front is the head
  // Keyed by the call value the backend returned. A result whose call is not in the map is
  // ignored.
  std::map<uint64_t, FindHandler> finds;
  std::map<uint64_t, int32_t> uploads;    // post id by call
  std::map<uint64_t, int32_t> downloads;  // request id by call
  // Starts at 1. Each Upload takes the next id, whether it is sent at once or queued.
  int32_t nextPostId = 1;
};
LeaderboardState g_Boards;

// A 200-byte name keeps its first 128 bytes, so two names that share their first 128 bytes map to
// one record.
std::string Clip(const char* name) {
  std::string s = name ? name : "";
  if (s.size() > kNameBytes) s.resize(kNameBytes);
  return s;
}

// Linear search by exact, already-clipped name.
LeaderboardRecord* FindRecord(const std::string& name) {
  for (LeaderboardRecord& r : g_Boards.boards) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

const char* BoardName(StoreBackend* b, uint64_t handle) {
  const char* n = b->GetLeaderboardName(handle);
  return n ? n : "";
}

// A zero call value is never recorded.
void RegisterFind(uint64_t call, FindHandler handler) {
  if (call != 0) g_Boards.finds[call] = std::move(handler);
}

// Returns true only when the handle is known. An unknown name gets a new record and starts a find,
// returning false. A known name that is still unfound returns false and starts no new find.
bool FindHandle(StoreBackend* b, const std::string& name, uint64_t* handle) {
  if (LeaderboardRecord* r = FindRecord(name)) {
    *handle = r->handle;
    return r->found;
  }
  LeaderboardRecord r;
  r.name = name;
  g_Boards.boards.push_back(r);
  RegisterFind(b->FindLeaderboard(name.c_str()), FindHandler{name, false, 0, 0});
  return false;
}

bool FindOrCreateHandle(StoreBackend* b, const std::string& name, int32_t sort, int32_t display, uint64_t* handle) {
  LeaderboardRecord* r = FindRecord(name);
  if (r && r->found) {
    *handle = r->handle;
    return true;
  }
  // While a create call is in flight, another is not started.
  if (r && r->createRequested) return false;
  if (!r) {
    g_Boards.boards.push_back(LeaderboardRecord{0, name, false, false});
    r = &g_Boards.boards.back();
  }
  // Set even when the record already exists from a plain find, so a create is issued alongside
  // that find.
  r->createRequested = true;
  RegisterFind(b->FindOrCreateLeaderboard(name.c_str(), sort, display), FindHandler{name, true, sort, display});
  return false;
}

void SendUpload(StoreBackend* b, uint64_t handle, int32_t score, bool force, const std::vector<int32_t>& details,
                int32_t postId) {
  // force selects 2, otherwise 1; the details go as 32-bit words.
  const uint64_t call = b->UploadLeaderboardScore(handle, force ? 2 : 1, score, details.data(),
                                                  int32_t(details.size()));
  // The upload result is later matched back to this post id through the call value.
  if (call != 0) g_Boards.uploads[call] = postId;
}

void SendDownload(StoreBackend* b, uint64_t handle, int32_t type, int32_t start, int32_t end, int32_t id) {
  const uint64_t call = b->DownloadLeaderboardEntries(handle, type, start, end);
  if (call != 0) g_Boards.downloads[call] = id;
}

// Sends every queued request whose board is now found and removes it; the rest stay queued.
// Because requests are inserted at the front, the newest request is sent first.
void SendQueued(StoreBackend* b) {
  auto& q = g_Boards.queue;
  for (auto it = q.begin(); it != q.end();) {
    QueuedRequest& r = **it;
    LeaderboardRecord* board = FindRecord(r.name);
    if (!board || !board->found) {
      ++it;
      continue;
    }
    if (r.upload) {
      err_csol->Output("Sending queued LB post: %s, %d \n", BoardName(b, board->handle), int(r.score));
      SendUpload(b, board->handle, r.score, r.force, r.details, r.postId);
    } else {
      err_csol->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", BoardName(b, board->handle),
                       int(r.element->id), int(r.requestType), int(r.start), int(r.end));
      // The download is keyed by its element's id, which the download result uses to find the
      // element again.
      SendDownload(b, board->handle, r.requestType, r.start, r.end, r.element->id);
    }
    it = q.erase(it);
  }
}

// The element's status field: 1 filled, -1 failed.
void Complete(HTTP_REQ_CONTEXT* e, int32_t status) {
  // The status is stored before Async_Complete, so the process callback PostEntries can read it.
  e->httpStatus = status;
  Async_Complete(e);
}

bool LoggedOn(StoreBackend* b, const char* message) {
  // When not logged on, the message goes to the console and the caller returns -1.
  if (b->BLoggedOn()) return true;
  err_csol->Output("%s", message);
  return false;
}

// Adds a backslash before quotes and backslashes, so a"b\c becomes a\"b\\c inside a JSON string.
std::string Escape(const char* name) {
  std::string out;
  for (const char* p = name ? name : ""; *p; ++p) {
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  return out;
}

// The queue element's process callback: the download's map.
int32_t PostEntries(HTTP_REQ_CONTEXT* e, void*, int32_t* outMap) {
  // A failed element, or one with a missing or short buffer, gives a map with status -1 and no
  // entries.
  if (e->httpStatus < 0 || !e->data || e->bufferSize < int32_t(sizeof(LeaderboardDownloadRecord))) {
    const DsMapEntry entries[] = {{"event_type", 0, "leaderboard_download"},
                                  {"id", double(e->id), nullptr},
                                  {"status", -1, nullptr},
                                  {"lb_name", 0, nullptr},
                                  {"num_entries", 0, nullptr},
                                  {"entries", 0, nullptr}};
    *outMap = DsMap_Create(6, entries);
    return kStoreSubtype;
  }
  // Reads from a heap copy of the record rather than from the element's buffer directly.
  auto record = std::make_unique<LeaderboardDownloadRecord>();
  std::memcpy(static_cast<void*>(record.get()), e->data, sizeof(LeaderboardDownloadRecord));
  StoreBackend* b = Store_Backend();
  // The stored count is clamped to 0 to 100.
  const int32_t count = record->count < 0 ? 0 : record->count > kMaxEntries ? kMaxEntries : record->count;
  std::string text = "{\n\"entries\": [\n";
  for (int32_t i = 0; i < count; ++i) {
    const LeaderboardEntry& entry = record->entries[i];
    // Persona names are looked up now, when the event is processed; with no backend every name is
    // empty.
    const std::string name = Escape(b ? b->GetFriendPersonaName(entry.user) : "");
    const uint32_t words = record->details[i].count > uint32_t(kMaxDetailWords) ? kMaxDetailWords
                                                                                   : record->details[i].count;
    if (words > 0) {
      // Base64 size: 3 words are 12 bytes, giving 4*((12+2)/3) = 16 characters plus a terminating
      // zero.
      std::vector<char> data(4 * ((words * 4 + 2) / 3) + 1);
      Base64Encode(reinterpret_cast<const uint8_t*>(record->details[i].words), int32_t(words * 4), data.data());
      text += std::string("{ \"name\":\"") + name + "\" , \"score\":" + std::to_string(entry.score) +
              " , \"rank\":" + std::to_string(entry.globalRank) + ", \"data\":\"" + data.data() + "\" }";
    } else {
      text += std::string("{ \"name\":\"") + name + "\" , \"score\":" + std::to_string(entry.score) +
              " , \"rank\":" + std::to_string(entry.globalRank) + " }";
    }
    // A comma separates entries; the last entry has none.
    text += i + 1 < count ? ",\n" : "\n";
  }
  text += "]}";
  // One byte larger than the name field and zeroed, so even a full 128-byte name without its own
  // zero still ends.
  char name[kNameBytes + 1] = {};
  std::memcpy(name, record->name, kNameBytes);
  const DsMapEntry entries[] = {{"event_type", 0, "leaderboard_download"},
                                {"id", double(e->id), nullptr},
                                {"status", 0, nullptr},
                                {"lb_name", 0, name},
                                {"num_entries", double(count), nullptr},
                                {"entries", 0, text.c_str()}};
  *outMap = DsMap_Create(6, entries);
  return kStoreSubtype;
}

HTTP_REQ_CONTEXT* FindElement(int32_t id) {
  // The shared async request list is walked under the mutex.
  DsMutexHold hold;
  for (HTTP_REQ_CONTEXT* e = g_AsyncRequestList; e; e = e->next) {
    if (e->id == id) return e;
  }
  return nullptr;
}

// Returns the element id, or -1 with no element made when there is no backend or the user is not
// logged on.
int32_t Download(RValue* result, const char* nameText, int32_t type, int32_t start, int32_t end) {
  StoreBackend* b = Store_Backend();
  if (!b) return -1;
  (void)result;
  if (!LoggedOn(b, "Download scores failed: must be logged on\n")) return -1;
  // The element's buffer holds exactly one download record, which the download result fills in
  // place.
  auto* element = new HTTP_REQ_CONTEXT(nullptr, int32_t(sizeof(LeaderboardDownloadRecord)), PostEntries, nullptr,
                                       nullptr, false);
  const int32_t id = element->id;
  const std::string name = Clip(nameText);
  uint64_t handle = 0;
  // With a known handle the download goes out now; otherwise it waits in the queue together with
  // its element.
  if (FindHandle(b, name, &handle)) {
    SendDownload(b, handle, type, start, end, id);
  } else {
    auto q = std::make_unique<QueuedRequest>();
    q->name = name;
    q->requestType = type;
    q->start = start;
    q->end = end;
    q->element = element;
    g_Boards.queue.insert(g_Boards.queue.begin(), std::move(q));
  }
  return id;
}

int32_t Upload(const char* nameText, int32_t score, int32_t bufferIndex, bool force) {
  StoreBackend* b = Store_Backend();
  if (!LoggedOn(b, "Upload score failed: must be logged on\n")) return -1;
  std::vector<int32_t> details;
  // A negative index means no buffer, so no details are sent.
  if (bufferIndex >= 0) {
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) {
      err_csol->Output("buffer index %d does not exist - no data will be uploaded\n", int(bufferIndex));
    } else {
      // Uploads the first cursor bytes of the buffer, clipped to 256 and then to the buffer's
      // size.
      int32_t n = buffer->cursor;
      if (n > kMaxDetailBytes) {
        err_csol->Output("steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n",
                         int(n));
        n = kMaxDetailBytes;
      }
      if (n > buffer->size) n = buffer->size;
      if (n > 0 && buffer->data) {
        // A zeroed block pads the last word: 10 bytes give 3 words, and the final 2 bytes are
        // zero.
        uint8_t block[kMaxDetailBytes] = {};
        std::memcpy(block, buffer->data, size_t(n));
        details.resize(size_t((n + 3) / 4));
        std::memcpy(details.data(), block, details.size() * 4);
      }
    }
  }
  const int32_t postId = g_Boards.nextPostId;
  const std::string name = Clip(nameText);
  uint64_t handle = 0;
  if (FindHandle(b, name, &handle)) {
    SendUpload(b, handle, score, force, details, postId);
  } else {
    auto q = std::make_unique<QueuedRequest>();
    q->name = name;
    q->upload = true;
    q->score = score;
    q->postId = postId;
    q->force = force;
    q->details = std::move(details);
    g_Boards.queue.insert(g_Boards.queue.begin(), std::move(q));
  }
  // The counter advances only after the post has been sent or queued; the returned id is the one
  // just used.
  ++g_Boards.nextPostId;
  return postId;
}

void UploadBuiltin(RValue* result, const char* name, int32_t score, int32_t buffer, bool force) {
  // Before initialisation the result is -1 and nothing is sent or queued.
  if (!Steam_IsInitialised()) return RValue_SetReal(result, -1.0);
  RValue_SetReal(result, double(Upload(name, score, buffer, force)));
}

void DownloadBuiltin(RValue* result, const char* name, int32_t type, int32_t start, int32_t end) {
  if (!Steam_IsInitialised()) return RValue_SetReal(result, -1.0);
  RValue_SetReal(result, double(Download(result, name, type, start, end)));
}

}  // namespace

void Steam_Leaderboards_Init() {
  g_Boards.boards.clear();
  // Space for 64 boards up front, so the first 64 records are added without reallocating.
  g_Boards.boards.reserve(64);
  g_Boards.queue.clear();
}

// Clears every pending call as well, so results arriving afterwards find no entry and are ignored.
void Steam_Leaderboards_Shutdown() {
  g_Boards.boards.clear();
  g_Boards.queue.clear();
  g_Boards.finds.clear();
  g_Boards.uploads.clear();
  g_Boards.downloads.clear();
}

void Store_OnLeaderboardFindResult(uint64_t call, uint64_t leaderboard, bool found, bool ioFailure) {
  auto it = g_Boards.finds.find(call);
  StoreBackend* b = Store_Backend();
  if (it == g_Boards.finds.end() || !b) return;
  // The handler is copied before its map entry is erased, because the retry below may register it
  // again.
  const FindHandler handler = it->second;
  g_Boards.finds.erase(it);
  LeaderboardRecord* record = FindRecord(handler.name);
  if (!record) {
    err_csol->Output("ERROR: failed to find entry for leaderboard: %s\n", handler.name.c_str());
    return;
  }
  // On an IO failure the same kind of call, find or create, is repeated and registered under its
  // new call value.
  if (ioFailure) {
    err_csol->Output("IO Error finding leaderboard \"%s\" - retrying\n", handler.name.c_str());
    const uint64_t again = handler.create ? b->FindOrCreateLeaderboard(handler.name.c_str(), handler.sortMethod,
                                                                       handler.displayType)
                                          : b->FindLeaderboard(handler.name.c_str());
    RegisterFind(again, handler);
    return;
  }
  if (!found) {
    err_csol->Output("Failed to find leaderboard \"%s\"\n", handler.name.c_str());
    auto& q = g_Boards.queue;
    for (auto qi = q.begin(); qi != q.end();) {
      if ((*qi)->name != handler.name) {
        ++qi;
        continue;
      }
      // Queued downloads for the board complete with status -1, so their events report failure.
      // Queued uploads are dropped without any event.
      if (!(*qi)->upload && (*qi)->element) Complete((*qi)->element, -1);
      qi = q.erase(qi);
    }
    // Removes the record by moving the last record into its slot, so board order changes. A later
    // request for the same name then starts a fresh find.
    const size_t index = size_t(record - g_Boards.boards.data());
    g_Boards.boards[index] = g_Boards.boards.back();
    g_Boards.boards.pop_back();
    return;
  }
  err_csol->Output("found leaderboard: %s\n", handler.name.c_str());
  record->found = true;
  record->handle = leaderboard;
  // With the handle now stored, every request waiting on this board is sent.
  SendQueued(b);
}

void Store_OnLeaderboardScoreUploaded(uint64_t call, bool success, uint64_t leaderboard, int32_t score,
                                      bool scoreChanged, bool ioFailure) {
  auto it = g_Boards.uploads.find(call);
  StoreBackend* b = Store_Backend();
  if (it == g_Boards.uploads.end() || !b) return;
  const int32_t postId = it->second;
  g_Boards.uploads.erase(it);
  const std::string name = BoardName(b, leaderboard);
  // success is 1 only when there was neither an IO failure nor a rejection; updated can be 1 only
  // in that case.
  bool ok = false, updated = false;
  if (ioFailure) {
    err_csol->Output("IO Error uploading score %d to \"%s\"\n", int(score), name.c_str());
  } else if (!success) {
    err_csol->Output("Failed to upload score %d to \"%s\"\n", int(score), name.c_str());
  } else {
    ok = true;
    updated = scoreChanged;
    err_csol->Output(updated ? "uploaded score %d to lb %s - score was updated\n"
                             : "uploaded score %d to lb %s - score was not updated\n",
                     int(score), name.c_str());
  }
  const DsMapEntry entries[] = {{"event_type", 0, "leaderboard_upload"}, {"lb_name", 0, name.c_str()},
                                {"success", ok ? 1.0 : 0.0, nullptr},     {"updated", updated ? 1.0 : 0.0, nullptr},
                                {"post_id", double(postId), nullptr},     {"score", double(score), nullptr}};
  // The event reports the post id that Upload returned, so scripts can match the result to their
  // call.
  Async_PostMapEvent(DsMap_Create(6, entries), kStoreSubtype);
}

void Store_OnLeaderboardScoresDownloaded(uint64_t call, uint64_t leaderboard, uint64_t entriesHandle, int32_t count,
                                         bool ioFailure) {
  auto it = g_Boards.downloads.find(call);
  StoreBackend* b = Store_Backend();
  if (it == g_Boards.downloads.end() || !b) return;
  const int32_t id = it->second;
  g_Boards.downloads.erase(it);
  // The element is found by id in the shared async list. If it is not there, the result is
  // dropped.
  HTTP_REQ_CONTEXT* e = FindElement(id);
  if (!e) {
    err_csol->Output("ERROR: failed to identify context for leaderboard download result\n");
    return;
  }
  if (ioFailure) {
    err_csol->Output("Download leaderboard scores: IO Failure\n");
    Complete(e, -1);
    return;
  }
  // A missing or short buffer completes the element with status -1.
  if (!e->data || e->bufferSize < int32_t(sizeof(LeaderboardDownloadRecord))) return Complete(e, -1);
  // The element's buffer as made (0xFF bytes), filled in place.
  auto record = std::make_unique<LeaderboardDownloadRecord>();
  std::memcpy(static_cast<void*>(record.get()), e->data, sizeof(LeaderboardDownloadRecord));
  // The count is clamped to 0 to 100: 250 keeps 100 entries, and -3 keeps none.
  if (count < 0) count = 0;
  if (count > kMaxEntries) count = kMaxEntries;
  record->handle = leaderboard;
  record->count = count;
  // Zeroed before strncpy, so a shorter name ends in zero; a 128-byte name fills the field, and
  // PostEntries supplies the terminator.
  std::memset(record->name, 0, kNameBytes);
  const char* name = BoardName(b, leaderboard);
  std::strncpy(record->name, name, kNameBytes);
  err_csol->Output("got scores for lb:%.128s %d entries\n", name, int(count));
  for (int32_t i = 0; i < count; ++i) {
    LeaderboardEntry entry;
    // Zeroed first, so words beyond what the entry returns stay zero.
    int32_t words[kMaxDetailWords] = {};
    b->GetDownloadedLeaderboardEntry(entriesHandle, i, &entry, words, kMaxDetailWords);
    record->entries[i] = entry;
    std::memcpy(record->details[i].words, words, sizeof words);
    // The detail count is clamped to 0 to 64 words, matching the words array.
    record->details[i].count = uint32_t(entry.detailCount < 0                 ? 0
                                        : entry.detailCount > kMaxDetailWords ? kMaxDetailWords
                                                                              : entry.detailCount);
  }
  // The filled record is written back into the element's buffer before completion, where
  // PostEntries reads it.
  std::memcpy(e->data, static_cast<const void*>(record.get()), sizeof(LeaderboardDownloadRecord));
  Complete(e, 1);
}

GG_BUILTIN(F_SteamCreateLeaderboard) {
  StoreBackend* b = Store_Backend();
  if (!b) return RValue_SetReal(result, -1.0);
  // Returns -1 without a backend and 0 when not logged on. Otherwise it returns 1, whether the
  // board was already found, a create is already pending, or one is started now.
  if (!LoggedOn(b, "Create leaderboard failed: must be logged on\n")) return RValue_SetReal(result, 0.0);
  uint64_t handle = 0;
  FindOrCreateHandle(b, Clip(KWGetString(args, 0)), KWGetInt32(args, 1), KWGetInt32(args, 2), &handle);
  RValue_SetReal(result, 1.0);
}

// These four upload builtins differ only in their detail buffer (-1 for none) and the force flag.
GG_BUILTIN(F_SteamUploadScore) { UploadBuiltin(result, KWGetString(args, 0), KWGetInt32(args, 1), -1, false); }
GG_BUILTIN(F_SteamUploadScoreExt) {
  UploadBuiltin(result, KWGetString(args, 0), KWGetInt32(args, 1), -1, KWGetBool(args, 2));
}
GG_BUILTIN(F_SteamUploadScoreBuffer) {
  UploadBuiltin(result, KWGetString(args, 0), KWGetInt32(args, 1), KWGetInt32(args, 2), false);
}
GG_BUILTIN(F_SteamUploadScoreBufferExt) {
  UploadBuiltin(result, KWGetString(args, 0), KWGetInt32(args, 1), KWGetInt32(args, 2), KWGetBool(args, 3));
}
// The three download builtins pass request types 0, 1 and 2; the friends version passes a range of
// 0 to 0.
GG_BUILTIN(F_SteamDownloadScores) {
  DownloadBuiltin(result, KWGetString(args, 0), 0, KWGetInt32(args, 1), KWGetInt32(args, 2));
}
GG_BUILTIN(F_SteamDownloadScoresAroundUser) {
  DownloadBuiltin(result, KWGetString(args, 0), 1, KWGetInt32(args, 1), KWGetInt32(args, 2));
}
GG_BUILTIN(F_SteamDownloadFriendsScores) { DownloadBuiltin(result, KWGetString(args, 0), 2, 0, 0); }
