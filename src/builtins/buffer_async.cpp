// Buffer save and load groups: files queued alone or in a named group become
// one element of the asynchronous queue, done by the step's asynchronous
// phase and answered with the save/load event (72).
#include <cstring>
#include <string>
#include <vector>

#include "async/async_queue.h"
#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "builtins/builtins_buffer.h"
#include "core/console.h"
#include "core/ds_memory.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "files/loadsave.h"

namespace {

struct AsyncBufferEntry {
  int32_t bufferIndex = -1;        // loads: the buffer named at the call
  IBuffer* buffer = nullptr;       // and its object, to notice a deleted one
  std::string fileName;
  std::vector<uint8_t> data;       // saves: the bytes as they were at the call
  int32_t size = 0;
  int32_t offset = 0;
};

// Newest last (the head of the engine's lists is the back here).
std::vector<AsyncBufferEntry> g_saveList;
std::vector<AsyncBufferEntry> g_loadList;
bool g_groupOpen = false;
std::string g_groupName;

struct GroupOptions {
  std::string subtitle, slotTitle;
  bool showDialog = false;
  int32_t savePadIndex = 0, saveSlotSize = 0, outOfSpaceMessage = 0;
};
GroupOptions g_options;

class ASYNC_SAVE_LOAD_REQ_CONTEXT final : public HTTP_REQ_CONTEXT {
 public:
  ASYNC_SAVE_LOAD_REQ_CONTEXT(std::vector<AsyncBufferEntry> list, const std::string& group, bool save);
  std::vector<AsyncBufferEntry> entries;  // newest last
  std::string groupName;
  bool isSave;
  int32_t status = 1;
  int32_t error = 0;
};

int32_t AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* element, void*, int32_t* outMap) {
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(element);
  const DsMapEntry entries[] = {
      {"id", double(r->id), nullptr},
      {"status", double(r->status), nullptr},
      {"error", double(r->error), nullptr},
  };
  *outMap = DsMap_Create(3, entries);
  return 72;
}

// A file's name in its group: in the group's folder, or, for a group named
// "", in the save area's own folder (never at the root's "/" + name).
std::string InGroup(const std::string& group, const std::string& file) {
  return group.empty() ? file : group + "/" + file;
}

// Reads a file whole, save area first; null when neither root has it.
char* ReadEither(const std::string& name, int32_t* size) {
  if (LoadSave_SaveFileExists(name.c_str())) return LoadSave_ReadSaveFile(name.c_str(), size);
  return LoadSave_ReadBundleFile(name.c_str(), size);
}

void AsyncSaveLoad_Perform(HTTP_REQ_CONTEXT* element) {
  auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(element);
  if (r->state == ASYNC_COMPLETE) return;
  if (r->isSave) {
    // Each file's name is mapped once, inside its group's folder.
    for (auto e = r->entries.rbegin(); e != r->entries.rend(); ++e) {
      const std::string name = InGroup(r->groupName, e->fileName);
      if (!LoadSave_WriteFile(name.c_str(), e->data.data(), int32_t(e->data.size()))) r->status = 0;
    }
  } else {
    for (auto e = r->entries.rbegin(); e != r->entries.rend(); ++e) {
      int32_t length = 0;
      char* file = ReadEither(InGroup(r->groupName, e->fileName), &length);
      if (!file && !r->groupName.empty()) file = ReadEither(e->fileName, &length);
      IBuffer* b = Buffer_Get(e->bufferIndex);
      if (!file || !b || b != e->buffer) {
        r->status = 0;
        LoadSave_FreeBlock(file);
        continue;
      }
      // Any kind of buffer grows to take the whole file.
      if (b->type != eBuffer_Grow) {
        const int64_t need = int64_t(e->offset < 0 ? 0 : e->offset) + (e->size < 0 || e->size > length ? length : e->size);
        if (need > b->size) {
          if (!Buffer_GrowthFits(need)) {
            r->status = 0;
            LoadSave_FreeBlock(file);
            continue;
          }
          b->Resize(int32_t(need));
        }
      }
      CopyMemory(b, file, length, 0, e->size, e->offset, true, false, false);
      LoadSave_FreeBlock(file);
    }
  }
  r->state = ASYNC_COMPLETE;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(std::vector<AsyncBufferEntry> list, const std::string& group,
                                                         bool save)
    : HTTP_REQ_CONTEXT(nullptr, 0, AsyncSaveLoad_Process, nullptr, nullptr, false),
      entries(std::move(list)),
      groupName(group),
      isSave(save) {
  onPass = AsyncSaveLoad_Perform;
}

int32_t StartRequest(bool isSave, const std::string& group) {
  std::vector<AsyncBufferEntry> list = std::move(isSave ? g_saveList : g_loadList);
  g_saveList.clear();
  g_loadList.clear();
  if (!isSave) {
    int32_t looked = 0;
    bool found = false;
    for (auto e = list.rbegin(); e != list.rend() && !found; ++e) {
      ++looked;
      err_csol->Output("LOAD: checking file %s\n", e->fileName.c_str());
      found = LoadSave_BundleFileExists(e->fileName.c_str());
    }
    err_csol->Output("LOAD: numFiles %d, numBundleFiles %d\n", looked, found ? 1 : 0);
    if (found && looked != 1) {
      Buffer_ReportError("Do not mix buffer loads from bundle and savedata in one group.", true);
      return -1;
    }
  }
  DsMutexHold hold;
  const int32_t id = g_AsyncRequestNextId;
  new ASYNC_SAVE_LOAD_REQ_CONTEXT(std::move(list), group, isSave);
  return id;
}

void SetReal(RValue* result, double d) {
  RValue_Release(result);
  RValue_SetReal(result, d);
}

std::string Text(const RValue* args, int32_t n) {
  const char* s = KWGetString(args, n);
  return s ? s : "";
}

}  // namespace

void F_BufferSaveAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1);
  if (!g_loadList.empty()) Buffer_ReportError("mixing async save and loads in the same group", true);
  AsyncBufferEntry e;
  const int32_t index = KWGetInt32(args, 0);
  e.fileName = Text(args, 1);
  e.offset = KWGetInt32(args, 2);
  e.size = KWGetInt32(args, 3);
  // An index that names no buffer saves an empty file.
  if (IBuffer* b = Buffer_Get(index)) {
    int32_t length = 0;
    uint8_t* region = b->CopyRegion(e.offset, e.size, &length);
    if (region) e.data.assign(region, region + length);
    Ds_Free(region);
  }
  g_saveList.push_back(std::move(e));
  if (!g_groupOpen) SetReal(result, StartRequest(true, "default"));
}

void F_BufferLoadAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, -1);
  if (!g_saveList.empty()) {
    Buffer_ReportError("mixing async save and loads in the same group", true);
    return;
  }
  AsyncBufferEntry e;
  e.bufferIndex = KWGetInt32(args, 0);
  e.buffer = Buffer_Get(e.bufferIndex);
  e.fileName = Text(args, 1);
  e.offset = KWGetInt32(args, 2);
  e.size = KWGetInt32(args, 3);
  g_loadList.push_back(std::move(e));
  if (!g_groupOpen) SetReal(result, StartRequest(false, "default"));
}

void F_BufferAsyncGroupBegin(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (g_groupOpen) {
    Buffer_ReportError("only one buffer group at a time", true);
    return;
  }
  const std::string name = Text(args, 0);
  if (name.find_first_of(" \t\r\n\\/") != std::string::npos) {
    Buffer_ReportError("Group name should not contain whitespace or slash characters.", true);
    return;
  }
  g_groupName = name;
  g_groupOpen = true;
}

void F_BufferAsyncGroupEnd(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetReal(result, -1);
  if (!g_groupOpen) {
    Buffer_ReportError("no matching buffer_group_begin", true);
    return;
  }
  const std::string group = g_groupName;
  g_groupOpen = false;
  g_groupName.clear();
  if (!g_loadList.empty()) SetReal(result, StartRequest(false, group));
  else if (!g_saveList.empty()) SetReal(result, StartRequest(true, group));
  else Buffer_ReportError("no content in group to save", true);
}

void F_BufferAsyncGroupOption(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0);
  const char* option = KWGetString(args, 0);
  if (!option) return;
  const std::string o = option;
  if (o == "subtitle") {
    g_options.subtitle = Text(args, 1);
    SetReal(result, 1);
  } else if (o == "slottitle") {
    g_options.slotTitle = Text(args, 1);
    SetReal(result, 1);
  } else if (o == "showdialog") {
    g_options.showDialog = KWGetBool(args, 1);
    SetReal(result, 1);
  } else if (o == "temprloc") {
    // Only the runner and the user's own dialogs open places beyond the
    // save area: a folder of the save area needs no permission, and any
    // other is not given one.
    const std::string folder = Text(args, 1);
    const LoadSave_MappedPath mapped = LoadSave_SaveFileName(folder.c_str());
    if (mapped.root() != LoadSave_MappedPath::Root::kSaveArea)
      err_csol->Output("buffer_async_group_option: temprloc '%s' is no folder of the save area; ignored\n",
                       folder.c_str());
  } else if (o == "savepadindex") {
    g_options.savePadIndex = KWGetInt32(args, 1);
  } else if (o == "saveslotsize") {
    g_options.saveSlotSize = KWGetInt32(args, 1);
  } else if (o == "vita_outofspace_msg") {
    g_options.outOfSpaceMessage = KWGetInt32(args, 1);
  } else {
    err_csol->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", o.c_str());
  }
}

void BufferAsync_Reset() {
  g_saveList.clear();
  g_loadList.clear();
  g_groupOpen = false;
  g_groupName.clear();
  g_options = GroupOptions{};
}
