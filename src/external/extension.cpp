/*
 * Turns the image's extension records into owned package, file and function objects, then binds
 * them for calls. `Extension_Load` must run before `Extension_Prepare`. Prepare drops the package
 * named in its code, defines each file's constants, and sizes three tables indexed by function id.
 * It fills them by binding each present function through `DLL_DefineFromGameFolder`, then installs
 * the name lookup and the call hook. Script calls then reach `Extension_CallFunction` and
 * `DLL_Call` by id. `Extension_Free` resets all of this and clears each hook only if it still
 * points here.
 */
#include "external/extension.h"

#include <cstdio>
#include <cstring>

#include "core/error.h"
#include "core/value.h"
#include "external/dll_call.h"
#include "object/constants.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "object/random.h"
#include "object/scripts.h"

namespace {

// The three id tables are `largestId + 1` long after `Extension_Prepare`, so a lookup needs only a
// range check; an id with no function holds -1 or null.
struct ExtensionTables {
  std::vector<std::unique_ptr<CExtensionPackage>> packages;  // null: dropped or missing
  int32_t largestId = 0;
  std::vector<int32_t> handleById;
  std::vector<int32_t> kindById;
  std::vector<CExtensionFunction*> functionById;
};
ExtensionTables g_Ext;

constexpr int32_t kFunctionKindLibrary = 0;

std::string Own(const char* text) { return text ? text : ""; }

// Runs the named initialisation or finalisation of one file of a package.
bool RunEntry(const CExtensionPackage& package, const std::string& name, const char* missingMessage) {
  // The temporary instance serves as both self and other of the script, so an initialisation
  // script can run before any instance exists.
  CInstance temporary(0.0f, 0.0f, 0, 0, false);
  RValue result;
  RValue_SetUndefined(&result);
  bool ok = true;
  // A script of that name wins over an extension function of the same name; only when neither
  // exists is the missing message shown.
  const int32_t script = Script_Find(name.c_str());
  if (script >= 0) {
    if (!Script_Perform(script, &temporary, &temporary, 0, &result, nullptr)) {
      const char* why = ErrorState_LastError();
      ShowErrorMessage(why ? why : "", true);
      ok = false;
    }
  } else if (CExtensionFunction* f = package.FindFunction(name.c_str())) {
    // The call's result and its true or false answer are ignored, so this branch always counts as
    // success.
    Extension_CallFunction(f->id, 0, nullptr, &result);
  } else {
    char text[600];
    std::snprintf(text, sizeof text, missingMessage, name.c_str());
    ShowErrorMessage(text, true);
    ok = false;
  }
  RValue_Release(&result);
  return ok;
}

// Packages and files run in stored order, files with an empty name are skipped, and the first
// failure stops the pass.
bool RunAll(bool init) {
  for (const auto& package : g_Ext.packages) {
    if (!package) continue;
    for (const auto& file : package->files) {
      const std::string& name = init ? file->initName : file->finalName;
      if (name.empty()) continue;
      if (!RunEntry(*package, name,
                    init ? "Could not locate initialization function %s" : "Could not locate finalization function %s")) {
        return false;
      }
    }
  }
  return true;
}

void CallHook(int32_t id, int32_t argc, const RValue* args, RValue* result) {
  Extension_CallFunction(id, argc, args, result);
}

}  // namespace

CExtensionFunction* CExtensionFile::FindFunction(const char* name) const {
  for (const auto& f : functions) {
    if (f->present && f->name == name) return f.get();
  }
  return nullptr;
}

CExtensionPackage::CExtensionPackage() {
  char text[32];
  // The random name lasts only until `Extension_Load` assigns the record's name.
  std::snprintf(text, sizeof text, "temp%d", int(Random_Int(999)));
  name = text;
}

CExtensionFunction* CExtensionPackage::FindFunction(const char* wanted) const {
  for (const auto& file : files) {
    if (CExtensionFunction* f = file->FindFunction(wanted)) return f;
  }
  return nullptr;
}

void Extension_Load(const std::vector<ExtnPackageRecord>& records) {
  Extension_Free();
  // Resizing first keeps each package at the index of its record, so an absent record leaves a
  // null slot there.
  g_Ext.packages.resize(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const ExtnPackageRecord& rec = records[i];
    if (!rec.present) continue;
    auto package = std::make_unique<CExtensionPackage>();
    package->name = Own(rec.name);
    package->second = Own(rec.second);
    package->third = Own(rec.third);
    for (const ExtnFileRecord& fr : rec.files) {
      auto file = std::make_unique<CExtensionFile>();
      // An absent file record still yields a file, with empty names, so its functions keep their
      // place.
      if (fr.present) {
        file->fileName = Own(fr.fileName);
        file->finalName = Own(fr.finalName);
        file->initName = Own(fr.initName);
        file->kind = fr.kind;
      }
      for (const ExtnFunctionRecord& fn : fr.functions) {
        auto f = std::make_unique<CExtensionFunction>();
        if (fn.present) {
          f->present = true;
          f->name = Own(fn.name);
          f->id = fn.id;
          f->kind = fn.kind;
          f->resultKind = fn.resultKind;
          f->externalName = Own(fn.externalName);
          f->argCount = fn.argCount;
          // At most 16 kinds are copied; the rest keep their default of 2.
          for (size_t k = 0; k < fn.argKinds.size() && k < 16; ++k) f->argKinds[k] = fn.argKinds[k];
        }
        file->functions.push_back(std::move(f));
      }
      package->files.push_back(std::move(file));
    }
    g_Ext.packages[i] = std::move(package);
  }
}

bool Extension_Prepare() {
  for (auto& package : g_Ext.packages) {
    if (!package) continue;
    // The runner provides that package's functions itself.
    if (package->name == "KiwoGames") {
      package.reset();
      continue;
    }
    for (const auto& file : package->files) {
      for (const auto& c : file->constants) Constant_Define(c->name.c_str(), c->value.c_str());
    }
  }
  // Starting at 0 gives each table at least one entry even with no functions, and negative ids
  // never raise it. For example, ids 3 and 7 give tables of 8 entries.
  int32_t largest = 0;
  for (const auto& package : g_Ext.packages) {
    if (!package) continue;
    for (const auto& file : package->files) {
      for (const auto& f : file->functions) {
        if (f->present && f->id > largest) largest = f->id;
      }
    }
  }
  g_Ext.largestId = largest;
  g_Ext.handleById.assign(size_t(largest) + 1, -1);
  g_Ext.kindById.assign(size_t(largest) + 1, -1);
  g_Ext.functionById.assign(size_t(largest) + 1, nullptr);
  for (const auto& package : g_Ext.packages) {
    if (!package) continue;
    for (const auto& file : package->files) {
      for (const auto& f : file->functions) {
        // An empty place of the image has no name to be called by and
        // must not take over the table entry of id 0.
        if (!f->present || f->id < 0) continue;
        f->owner = package.get();
        g_Ext.functionById[size_t(f->id)] = f.get();
        int32_t kinds[kDllMaxArguments] = {};
        // Only kind 1 means text; anything else, including the default 2, is passed as a real.
        for (int32_t k = 0; k < kDllMaxArguments; ++k) kinds[k] = f->argKinds[k] == 1 ? DLL_STRING : DLL_REAL;
        const int32_t resultKind = f->resultKind == 1 ? DLL_STRING : DLL_REAL;
        // When two functions share an id, the later one overwrites the entry, while
        // `ExtensionFunctionIndex` still finds the first by name.
        g_Ext.handleById[size_t(f->id)] = DLL_DefineFromGameFolder(file->fileName.c_str(), f->externalName.c_str(),
                                                                   f->kind == 12 ? 0 : 1, f->argCount, kinds,
                                                                   resultKind);
        // The kind is set even when binding failed (handle -1), so such a call still reaches
        // `DLL_Call`, which answers the real 0.
        g_Ext.kindById[size_t(f->id)] = kFunctionKindLibrary;
      }
    }
  }
  g_ExtensionFunctionFind = ExtensionFunctionIndex;
  g_ExtensionFunctionCall = CallHook;
  return true;
}

int32_t ExtensionFunctionIndex(const char* name) {
  if (!name) return -1;
  for (const auto& package : g_Ext.packages) {
    if (!package) continue;
    if (const CExtensionFunction* f = package->FindFunction(name)) return f->id;
  }
  return -1;
}

bool Extension_CallFunction(int32_t id, int32_t argc, const RValue* args, RValue* result) {
  // The size check guards calls made before `Extension_Prepare`, when `largestId` is 0 but the
  // tables are empty.
  if (id < 0 || id > g_Ext.largestId || size_t(id) >= g_Ext.kindById.size()) return false;
  if (g_Ext.kindById[size_t(id)] != kFunctionKindLibrary) return false;
  DLL_Call(g_Ext.handleById[size_t(id)], argc, args, result);
  return true;
}

bool Extension_CallById(int32_t id, int32_t argc, const RValue* args, RValue* result) {
  // Script-side ids carry the base offset; subtracting it gives the package's own id.
  return Extension_CallFunction(id - FUNCTION_ID_EXTENSION_BASE, argc, args, result);
}

bool CallExtensionInits() { return RunAll(true); }
bool CallExtensionFinals() { return RunAll(false); }

void Extension_Free() {
  // Replacing the tables destroys every package and function object, which leaves the functions'
  // owner pointers dangling.
  g_Ext = ExtensionTables{};
  if (g_ExtensionFunctionFind == ExtensionFunctionIndex) g_ExtensionFunctionFind = nullptr;
  if (g_ExtensionFunctionCall == CallHook) g_ExtensionFunctionCall = nullptr;
}

int32_t Extension_PackageCount() { return int32_t(g_Ext.packages.size()); }
const CExtensionPackage* Extension_Package(int32_t index) {
  return index >= 0 && index < Extension_PackageCount() ? g_Ext.packages[size_t(index)].get() : nullptr;
}
int32_t Extension_LargestId() { return g_Ext.largestId; }
int32_t Extension_HandleOf(int32_t id) {
  return id >= 0 && size_t(id) < g_Ext.handleById.size() ? g_Ext.handleById[size_t(id)] : -1;
}
int32_t Extension_KindOf(int32_t id) {
  return id >= 0 && size_t(id) < g_Ext.kindById.size() ? g_Ext.kindById[size_t(id)] : -1;
}
