#include "external/dll_call.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "async/async_queue.h"
#include "core/console.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "files/loadsave.h"
#include "os/files.h"

bool g_DllCallsOff = false;

namespace {

struct DllFunction {
  std::string path;
  void* module = nullptr;
  std::string name;
  void* entry = nullptr;
  bool decorated = false;
  int32_t argCount = 0;
  int32_t argKinds[kDllMaxArguments] = {};
  int32_t resultKind = DLL_REAL;
};

std::vector<DllFunction> g_Functions;

constexpr size_t kMaxResolvedPath = 1024;

// ---- The services a library's "RegisterCallbacks" function receives ----

void Service_PostMapEvent(int32_t map, int32_t subtype) { Async_PostMapEvent(map, subtype); }

// (count, then per entry: key text, real, text or null).
int32_t Service_CreateMap(int32_t count, ...) {
  std::vector<DsMapEntry> entries;
  va_list list;
  va_start(list, count);
  for (int32_t i = 0; i < count && i < 4096; ++i) {
    DsMapEntry e;
    e.key = va_arg(list, const char*);
    e.real = va_arg(list, double);
    e.text = va_arg(list, const char*);
    if (e.key) entries.push_back(e);
  }
  va_end(list);
  return DsMap_Create(int32_t(entries.size()), entries.data());
}

void SetEntry(int32_t map, const char* key, const RValue* value) {
  if (!key) return;
  DsMutexHold hold;
  CDS_Map* m = g_DsMaps.Get(map);
  if (!m) return;
  RValue k;
  RValue_SetUndefined(&k);
  RValue_SetString(&k, key);
  m->Set(&k, value, nullptr);
  RValue_Release(&k);
}

void Service_AddReal(int32_t map, const char* key, double value) {
  RValue v = RValue_Real(value);
  SetEntry(map, key, &v);
}

void Service_AddString(int32_t map, const char* key, const char* text) {
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetString(&v, text ? text : "");
  SetEntry(map, key, &v);
  RValue_Release(&v);
}

using RegisterCallbacksFn = void (*)(void*, void*, void*, void*);

// ---- Typed call shapes ----
// Every supported argument pattern is called through a function type of
// exactly its parameters, so the compiler places each double and pointer
// where the platform's calling convention wants it.

using Text = const char*;

template <typename R, typename... A>
R Invoke(void* entry, A... a) {
  return reinterpret_cast<R (*)(A...)>(entry)(a...);
}

// Up to four arguments of either kind: the kinds pick, position by position,
// the double or the pointer of that argument.
template <typename R, int32_t N, typename... A>
R CallMixed(void* entry, const int32_t* kinds, const double* reals, Text const* texts, A... a) {
  constexpr int32_t i = int32_t(sizeof...(A));
  if constexpr (i == N) {
    return Invoke<R>(entry, a...);
  } else {
    if (kinds[i] == DLL_REAL) return CallMixed<R, N>(entry, kinds, reals, texts, a..., reals[i]);
    return CallMixed<R, N>(entry, kinds, reals, texts, a..., texts[i]);
  }
}

template <typename R>
R CallMixedCount(void* entry, int32_t n, const int32_t* kinds, const double* reals, Text const* texts) {
  switch (n) {
    case 0: return CallMixed<R, 0>(entry, kinds, reals, texts);
    case 1: return CallMixed<R, 1>(entry, kinds, reals, texts);
    case 2: return CallMixed<R, 2>(entry, kinds, reals, texts);
    case 3: return CallMixed<R, 3>(entry, kinds, reals, texts);
    default: return CallMixed<R, 4>(entry, kinds, reals, texts);
  }
}

template <size_t>
using Real = double;

template <typename R, size_t... I>
R CallRealsOf(void* entry, const double* reals, std::index_sequence<I...>) {
  return Invoke<R, Real<I>...>(entry, reals[I]...);
}

// Five to sixteen arguments, all reals.
template <typename R>
R CallReals(void* entry, int32_t n, const double* reals) {
  switch (n) {
    case 5: return CallRealsOf<R>(entry, reals, std::make_index_sequence<5>{});
    case 6: return CallRealsOf<R>(entry, reals, std::make_index_sequence<6>{});
    case 7: return CallRealsOf<R>(entry, reals, std::make_index_sequence<7>{});
    case 8: return CallRealsOf<R>(entry, reals, std::make_index_sequence<8>{});
    case 9: return CallRealsOf<R>(entry, reals, std::make_index_sequence<9>{});
    case 10: return CallRealsOf<R>(entry, reals, std::make_index_sequence<10>{});
    case 11: return CallRealsOf<R>(entry, reals, std::make_index_sequence<11>{});
    case 12: return CallRealsOf<R>(entry, reals, std::make_index_sequence<12>{});
    case 13: return CallRealsOf<R>(entry, reals, std::make_index_sequence<13>{});
    case 14: return CallRealsOf<R>(entry, reals, std::make_index_sequence<14>{});
    case 15: return CallRealsOf<R>(entry, reals, std::make_index_sequence<15>{});
    default: return CallRealsOf<R>(entry, reals, std::make_index_sequence<16>{});
  }
}

template <typename R>
R CallShape(const DllFunction& f, const double* reals, Text const* texts) {
  if (f.argCount <= kDllMaxMixedArguments) return CallMixedCount<R>(f.entry, f.argCount, f.argKinds, reals, texts);
  return CallReals<R>(f.entry, f.argCount, reals);
}

// The call itself. On this platform the callee-cleans and caller-cleans
// conventions are one and the same, so both kinds of record share the shapes.
void Thunk(const DllFunction& f, const double* reals, Text const* texts, RValue* result) {
  if (g_DllCallsOff) return;
  if (f.resultKind == DLL_REAL) {
    RValue_SetReal(result, CallShape<double>(f, reals, texts));
    return;
  }
  Text text = CallShape<Text>(f, reals, texts);
  // The library keeps its text; the result takes a copy (none for null).
  RValue_SetString(result, text);
}

// Whether the path, its links followed, lies in the folder (its links
// followed too); false when either cannot be resolved.
bool Inside(const std::string& real, const std::string& folder) {
  if (real.empty() || folder.empty()) return false;
  const std::string f = os::RealPath(folder);
  if (f.empty()) return false;
  return real.compare(0, f.size() + 1, f == "/" ? f : f + "/") == 0;
}

// The file a library name leads to, when it is one the game shipped: its
// path with every link resolved lies in the program folder, and in no save
// area nor any of the runner's folders beside them (the game writes there:
// downloads, unpacked archives; a game launched from another may have its
// program folder there). Empty, with the reason in *why, otherwise.
std::string ShippedLibrary(const std::string& path, const char** why) {
  const std::string real = os::RealPath(path);
  if (Inside(real, LoadSave_SaveArea()) || Inside(real, LoadSave_SaveAreaBase())) {
    *why = "it lies in the save area";
    return {};
  }
  if (!Inside(real, LoadSave_ProgramFolder())) {
    *why = "it is no file of the game's folder";
    return {};
  }
  return real;
}

// The library of external_define: a file of the game's folder by that name
// (loaded by its resolved path), else a bare library name, which the system
// finds in its own places (never the current folder). Any other path is
// refused, however it is spelled and wherever its links lead: this game's
// save area or another's, the runner's folders, a temporary folder, the
// current folder. Empty when refused (said when say is set).
std::string ResolvePath(const char* name, bool say = true) {
  const std::string n = name;
  const char* why = "only a file of the game's folder or a library name the system finds is loaded";
  std::string path;
  if (LoadSave_BundleFileExists(name)) {
    path = ShippedLibrary(LoadSave_BundleFileName(name).str(), &why);
  } else if (!n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos) {
    path = n;
  } else {
    const std::string real = os::RealPath(n);
    if (Inside(real, LoadSave_SaveArea()) || Inside(real, LoadSave_SaveAreaBase())) why = "it lies in the save area";
  }
  if (path.empty() && say) err_csol->Output("ERROR :: DLL_Define :: library %s refused: %s\n", name, why);
  return path;
}

// The module of path: the one a record of that path holds, else a fresh
// load (fresh set), which the caller closes again when it keeps no record.
void* LoadModule(const std::string& path, bool* fresh) {
  *fresh = false;
  for (auto it = g_Functions.rbegin(); it != g_Functions.rend(); ++it) {
    if (it->path == path) {
      if (it->module) return it->module;
      break;
    }
  }
  *fresh = true;
  // A library that is not found beside the game is searched for the usual
  // way; its own dependencies follow the system's rules.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    rel_csol->Output("LoadLibraryA failed with error code %d\n", -1);
    rel_csol->Output("%s\n", why ? why : path.c_str());
  }
  return module;
}

}  // namespace

namespace {
int32_t DefineAt(const std::string& path, const char* function, int32_t argCount, const int32_t* argKinds,
                 int32_t resultKind);
}  // namespace

int32_t DLL_Define(const char* library, const char* function, int32_t, int32_t argCount, const int32_t* argKinds,
                   int32_t resultKind) {
  if (!library || !function) return -1;
  const std::string path = ResolvePath(library);
  if (path.empty()) return -1;
  return DefineAt(path, function, argCount, argKinds, resultKind);
}

int32_t DLL_DefineFromGameFolder(const char* library, const char* function, int32_t, int32_t argCount,
                                 const int32_t* argKinds, int32_t resultKind) {
  if (!library || !function) return -1;
  const std::string name = library;
  // A name with a folder in it could reach any library on the machine.
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) {
    err_csol->Output("ERROR :: extension library '%s' refused: only a file in the game's folder is loaded\n", library);
    return -1;
  }
  const char* why = nullptr;
  const std::string path = LoadSave_BundleFileExists(library) ? ShippedLibrary(LoadSave_BundleFileName(library).str(), &why)
                                                              : std::string();
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    err_csol->Output("ERROR :: extension library '%s' is not in the game's folder\n", library);
    return -1;
  }
  return DefineAt(path, function, argCount, argKinds, resultKind);
}

namespace {

int32_t DefineAt(const std::string& path, const char* function, int32_t argCount, const int32_t* argKinds,
                 int32_t resultKind) {
  if (argCount < 0) argCount = 0;
  if (argCount > kDllMaxArguments) {
    err_csol->Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n", function,
                     argCount);
    return -1;
  }
  if (argCount > kDllMaxMixedArguments) {
    for (int32_t i = 0; i < argCount; ++i) {
      if (argKinds[i] != DLL_REAL) {
        err_csol->Output("ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n",
                         function);
        return -1;
      }
    }
  }
  if (path.size() > kMaxResolvedPath) {
    rel_csol->Output("LoadLibraryA failed with error code %d\n", -1);
    return -1;
  }
  bool fresh = false;
  void* module = LoadModule(path, &fresh);
  if (!module) return -1;

  DllFunction f;
  f.path = path;
  f.module = module;
  f.name = function;
  f.entry = dlsym(module, function);
  if (!f.entry) {
    int32_t bytes = 0;
    for (int32_t i = 0; i < argCount; ++i) bytes += argKinds[i] == DLL_REAL ? 8 : 4;
    char decorated[512];
    std::snprintf(decorated, sizeof decorated, "_%s@%d", function, int(bytes));
    f.entry = dlsym(module, decorated);
    f.decorated = true;
  }
  if (!f.entry) {
    err_csol->Output("ERROR :: DLL_Define :: no function %s in %s\n", function, path.c_str());
    // The library stays loaded only while a record holds it.
    if (fresh) dlclose(module);
    return -1;
  }
  f.argCount = argCount;
  for (int32_t i = 0; i < argCount; ++i) f.argKinds[i] = argKinds[i] == DLL_REAL ? DLL_REAL : DLL_STRING;
  f.resultKind = resultKind == DLL_REAL ? DLL_REAL : DLL_STRING;
  g_Functions.push_back(std::move(f));
  const DllFunction& made = g_Functions.back();
  if (std::strstr(function, "RegisterCallbacks")) {
    reinterpret_cast<RegisterCallbacksFn>(made.entry)(
        reinterpret_cast<void*>(&Service_PostMapEvent), reinterpret_cast<void*>(&Service_CreateMap),
        reinterpret_cast<void*>(&Service_AddReal), reinterpret_cast<void*>(&Service_AddString));
  }
  return int32_t(g_Functions.size()) - 1;
}

}  // namespace

void DLL_Call(int32_t handle, int32_t argCount, const RValue* args, RValue* result) {
  RValue_Release(result);
  RValue_SetReal(result, 0.0);
  if (handle < 0 || handle >= int32_t(g_Functions.size())) return;
  const DllFunction& f = g_Functions[size_t(handle)];
  if (argCount != f.argCount || !f.module) return;
  double reals[kDllMaxArguments + 1] = {};
  Text texts[kDllMaxArguments + 1] = {};
  for (int32_t i = 0; i < argCount; ++i) {
    const RValue& v = args[i];
    switch (RValue_Kind(&v)) {
      case VALUE_REAL:
      case VALUE_STRING:
      case VALUE_OBJECT:
      case VALUE_INT32:
      case VALUE_INT64:
      case VALUE_BOOL: reals[i] = KWGetReal(args, i); break;
      default: break;
    }
    if (RValue_Kind(&v) == VALUE_STRING) {
      texts[i] = v.pRefString ? v.pRefString->text : nullptr;
    } else if (RValue_Kind(&v) == VALUE_PTR) {
      texts[i] = static_cast<Text>(v.ptr);
    }
  }
  Thunk(f, reals, texts, result);
}

// The name is resolved as a definition resolves it, so a library defined by
// its bare name is freed by that name as well as by its resolved path.
void DLL_Free(const char* path) {
  if (!path) return;
  const std::string resolved = ResolvePath(path, false);
  void* freed = nullptr;
  for (DllFunction& f : g_Functions) {
    if ((f.path != path && f.path != resolved) || !f.module) continue;
    if (!freed) {
      freed = f.module;
      dlclose(freed);
    }
    f.module = nullptr;
  }
}

int32_t DLL_Count() { return int32_t(g_Functions.size()); }

const char* DLL_Path(int32_t handle) {
  return handle >= 0 && handle < int32_t(g_Functions.size()) ? g_Functions[size_t(handle)].path.c_str() : nullptr;
}

void DLL_FreeAll() {
  // One load per path: free each path once.
  for (DllFunction& f : g_Functions) {
    if (f.module) DLL_Free(f.path.c_str());
  }
  g_Functions.clear();
}
