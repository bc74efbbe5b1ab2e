// Calls the "File.." and buffer built-ins by name straight through their
// tables, in a fresh program folder and save area, with the error reports
// and console lines kept for the test to look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "../support/save_area_fixture.h"
#include "async/async_queue.h"
#include "buffers/buffer_manager.h"
#include "builtins/builtins_buffer.h"
#include "builtins/builtins_file.h"
#include "core/console.h"
#include "core/value.h"
#include "ds/ds_containers.h"

using FileArg = std::variant<double, std::string>;

// What the asynchronous phase delivered: each event's subtype, its map as
// texts, and the map of response headers it names (which lives only during
// the event).
struct AsyncEventRecord {
  int32_t subtype;
  std::map<std::string, std::string> map;
  std::map<std::string, std::string> headers;
};
inline std::vector<AsyncEventRecord> g_asyncEvents;
inline int32_t g_asyncLoad = -1;

inline std::string ValueText(const RValue* v) {
  if (RValue_Kind(v) == VALUE_STRING) return RValue_GetString(v) ? RValue_GetString(v) : "";
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", v->val);
  return text;
}
inline std::map<std::string, std::string> MapTexts(int32_t index) {
  std::map<std::string, std::string> out;
  if (CDS_Map* m = g_DsMaps.Get(index))
    m->ForEach([&](const CDS_MapPair* p) { out[ValueText(&p->key)] = ValueText(&p->value); });
  return out;
}
// The perform callback of Async_HandleEvents in tests.
inline void RecordAsyncEvent(int32_t subtype) {
  AsyncEventRecord e{subtype, MapTexts(g_asyncLoad), {}};
  if (e.map.count("response_headers")) e.headers = MapTexts(std::stoi(e.map["response_headers"]));
  g_asyncEvents.push_back(e);
}

inline std::vector<std::string>& FileTestReports() {
  static std::vector<std::string> reports;
  return reports;
}
inline std::string& FileTestConsole() {
  static std::string text;
  return text;
}

class FileBuiltinsTest : public SaveAreaFixture {
 protected:
  void SetUp() override {
    SaveAreaFixture::SetUp();
    FileTestReports().clear();
    FileTestConsole().clear();
    g_FileErrorReporter = [](const char* text, bool fatal) {
      FileTestReports().push_back(std::string(fatal ? "FATAL " : "") + text);
    };
    g_BufferErrorReporter = g_FileErrorReporter;
    g_pConsoleForward = [](const char* text) { FileTestConsole() += text; };
    InitFileFunctions();
    g_asyncEvents.clear();
    RValue_SetUndefined(&last);
  }
  void TearDown() override {
    FileTables_Shutdown();
    BufferAsync_Reset();
    Buffer_FreeAll();
    DS_FreeAll();
    RValue_Release(&last);
    g_pConsoleForward = nullptr;
    SaveAreaFixture::TearDown();
  }

  static BuiltinHandler Find(const char* name) {
    int32_t count = 0;
    const BuiltinSpec* t = File_BuiltinTable(&count);
    for (int32_t i = 0; i < count; ++i)
      if (std::strcmp(t[i].name, name) == 0) return t[i].handler;
    t = Buffer_BuiltinTable(&count);
    for (int32_t i = 0; i < count; ++i)
      if (std::strcmp(t[i].name, name) == 0) return t[i].handler;
    return nullptr;
  }

  // The result stays in `last`; a result that is no real reads as -12345.
  double Call(const char* name, std::vector<FileArg> list = {}) {
    BuiltinHandler f = Find(name);
    EXPECT_NE(f, nullptr) << name;
    std::vector<RValue> args(list.size() + 1);
    for (size_t n = 0; n < list.size(); ++n) {
      RValue_SetUndefined(&args[n]);
      if (const double* d = std::get_if<double>(&list[n])) RValue_SetReal(&args[n], *d);
      else RValue_SetString(&args[n], std::get<std::string>(list[n]).c_str());
    }
    RValue_SetUndefined(&args[list.size()]);
    RValue_Release(&last);
    if (f) f(&last, nullptr, nullptr, int32_t(list.size()), args.data());
    for (RValue& v : args) RValue_Release(&v);
    return RValue_Kind(&last) == VALUE_REAL ? last.val : -12345;
  }
  std::string Text(const char* name, std::vector<FileArg> list = {}) {
    Call(name, std::move(list));
    const char* s = RValue_Kind(&last) == VALUE_STRING ? RValue_GetString(&last) : nullptr;
    return s ? s : (RValue_Kind(&last) == VALUE_STRING ? "" : "<not a string>");
  }
  // Every report since the last look, one a line.
  std::string TakeReports() {
    std::string all;
    for (const std::string& r : FileTestReports()) all += r + "\n";
    FileTestReports().clear();
    return all;
  }
  std::string TakeConsole() {
    std::string all = FileTestConsole();
    FileTestConsole().clear();
    return all;
  }

  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Put(const std::string& path, const std::string& bytes) {
    os::CreatePathDirectories(path);
    std::ofstream(path, std::ios::binary) << bytes;
  }

  RValue last;
};
