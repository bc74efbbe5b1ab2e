// Extension packages from the EXTN chunk: reading (and refusing cut or
// forged chunks), binding every function to the test library, lookups and
// calls by id, and the initialisation and finalisation passes.
#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "assets/data_image.h"
#include "assets/image_records.h"
#include "core/console.h"
#include "core/error_capture.h"
#include "external/dll_call.h"
#include "external/extension.h"
#include "files/loadsave.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/object_modes.h"
#include "object/random.h"
#include "object/vm.h"
#include "object/vm_assembler.h"

using ::testing::HasSubstr;

namespace {

const char* const kLib = GG_TEST_LIBRARY;
// An image names its libraries by file name alone, found in the game's
// folder (the test library's own folder here).
const std::string kLibFolder = std::string(kLib).substr(0, std::string(kLib).rfind('/') + 1);
// kLibFolder keeps the trailing slash and kLibFile is the rest; for example /a/b/lib.so splits
// into /a/b/ and lib.so, and a path with no slash gives an empty folder.
const std::string kLibFile = std::string(kLib).substr(kLibFolder.size());
const char* const kLibName = kLibFile.c_str();

// One function record: its own id, its result kind and the kind word of each argument, written out
// in this order by ImageMaker::Function.
struct FnSpec {
  const char* name;
  uint32_t id;
  uint32_t result;  // 1 text, else real
  const char* external;
  std::vector<uint32_t> args;
};
// A null init or final name is written as text offset 0.
struct FileSpec {
  const char* file;
  const char* init;
  const char* final;
  std::vector<FnSpec> functions;
};
struct PkgSpec {
  const char* name;
  std::vector<FileSpec> files;
};

// A FORM with a STRG chunk of fixed size holding the texts and an EXTN
// chunk laid out offsets first, then function, file and package records.
class ImageMaker {
 public:
  // EXTN starts with the package count and one placeholder offset per package; each placeholder is
  // patched once its package has been written and its absolute offset is known, and the FORM
  // length at offset 4 is patched last as the image size minus its 8-byte header.
  std::vector<uint8_t> Build(const std::vector<PkgSpec>& packages) {
    strg_.assign(4, 0);
    extn_.clear();
    Word(extn_, uint32_t(packages.size()));
    for (size_t i = 0; i < packages.size(); ++i) Word(extn_, 0);
    for (size_t i = 0; i < packages.size(); ++i) Patch(4 + 4 * i, Package(packages[i]));
    std::vector<uint8_t> image;
    Tag(image, "FORM");
    Word(image, 0);
    Tag(image, "STRG");
    // Padding STRG to a fixed size keeps EXTN at the same image offset whatever texts were added.
    strg_.resize(kStrgSize);
    Word(image, uint32_t(strg_.size()));
    image.insert(image.end(), strg_.begin(), strg_.end());
    Tag(image, "EXTN");
    Word(image, uint32_t(extn_.size()));
    image.insert(image.end(), extn_.begin(), extn_.end());
    PatchAt(image, 4, uint32_t(image.size() - 8));
    return image;
  }
  // Where EXTN's body starts in the built image.
  uint32_t ExtnBegin() const { return uint32_t(8 + 8 + kStrgSize + 8); }

 private:
  static constexpr size_t kStrgSize = 4096;
  // Little-endian: 0x01020304 is written as the bytes 04 03 02 01.
  static void Word(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }
  // Byte by byte, like Word: gcc 12 takes a range insert into the empty
  // image for an overflow (a false -Wstringop-overflow).
  static void Tag(std::vector<uint8_t>& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(tag[i]));
  }
  // Overwrites four bytes that already exist at offset at, in the same little-endian order as
  // Word.
  static void PatchAt(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  }
  void Patch(size_t at, uint32_t v) { PatchAt(extn_, at, v); }
  // Writes the length word, then the bytes with their terminating zero, and returns the absolute
  // image offset of the first character; for example, the first text after the 4 starting bytes is
  // at 8 + 8 + 8 = 24.
  uint32_t Text(const char* s) {
    if (!s) return 0;
    Word(strg_, uint32_t(std::strlen(s)));
    const uint32_t at = uint32_t(8 + 8 + strg_.size());
    strg_.insert(strg_.end(), s, s + std::strlen(s) + 1);
    return at;
  }
  // The absolute offset of the next record; texts are made first.
  uint32_t Here() const { return ExtnBegin() + uint32_t(extn_.size()); }
  // The record is name, id, a zero word, result kind, external name and argument count, then one
  // word per argument: 24 bytes plus 4 per argument.
  uint32_t Function(const FnSpec& f) {
    const uint32_t name = Text(f.name), external = Text(f.external);
    const uint32_t at = Here();
    for (uint32_t w : {name, f.id, 0u, f.result, external, uint32_t(f.args.size())}) Word(extn_, w);
    for (uint32_t a : f.args) Word(extn_, a);
    return at;
  }
  // Functions are written before the file so their offsets are known; the record holds final
  // before init, then a zero word and the count, making 20 bytes plus 4 per function.
  uint32_t File(const FileSpec& f) {
    std::vector<uint32_t> functions;
    for (const FnSpec& fn : f.functions) functions.push_back(Function(fn));
    const uint32_t file = Text(f.file), final = Text(f.final), init = Text(f.init);
    const uint32_t at = Here();
    for (uint32_t w : {file, final, init, 0u, uint32_t(functions.size())}) Word(extn_, w);
    for (uint32_t o : functions) Word(extn_, o);
    return at;
  }
  // The package record is its name, two fixed texts, the file count and the file offsets: 16 bytes
  // plus 4 per file.
  uint32_t Package(const PkgSpec& p) {
    std::vector<uint32_t> files;
    for (const FileSpec& f : p.files) files.push_back(File(f));
    const uint32_t name = Text(p.name), second = Text("second"), third = Text("third");
    const uint32_t at = Here();
    for (uint32_t w : {name, second, third, uint32_t(files.size())}) Word(extn_, w);
    for (uint32_t o : files) Word(extn_, o);
    return at;
  }

  std::vector<uint8_t> strg_, extn_;
};

class Extensions : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary save area, while the test library's own folder serves as the
  // other two roots.
  void SetUp() override {
    char tmpl[] = "/tmp/ggextXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    saveArea_ = std::string(tmpl) + "/";
    LoadSave_SetRoots(saveArea_, kLibFolder, kLibFolder);
  }
  // Frees the extensions, turns DLL calls back on and clears the roots before deleting the
  // temporary folder, so no later test sees this test's libraries or paths.
  void TearDown() override {
    Extension_Free();
    g_DllCallsOff = false;
    LoadSave_SetRoots("", "", "");
    std::system(("rm -rf " + saveArea_).c_str());
  }
  std::string saveArea_;
  // Reads the EXTN chunk of image, cut to length bytes when given.
  bool Read(std::vector<ExtnPackageRecord>* out, std::string* fault, int64_t length = -1) {
    // The form and context are kept in members because tests later ask form_ for EXTN's length.
    form_ = Form_Parse(image_.data(), image_.size());
    if (!form_.valid) {
      *fault = form_.fault;
      return false;
    }
    ctx_ = ImageContext_For(image_.data(), image_.size(), form_);
    ChunkSpan span = *Form_Find(form_, "EXTN");
    // Cutting moves only the span's end; the bytes after it remain in the image, so any read past
    // the cut has to be caught against the span.
    if (length >= 0) span.end = span.begin + uint32_t(length);
    ChunkReader r(ctx_, span);
    const bool ok = Extn_Read(r, out);
    *fault = r.Fault();
    return ok;
  }
  // Reads, loads and prepares the packages.
  void Prepare(const std::vector<PkgSpec>& packages) {
    image_ = maker_.Build(packages);
    std::vector<ExtnPackageRecord> records;
    std::string fault;
    ASSERT_TRUE(Read(&records, &fault)) << fault;
    Extension_Load(records);
    ASSERT_TRUE(Extension_Prepare());
  }
  // Takes its arguments by value and releases them after the call; a result that is not a real
  // gives -12345, a value no test expects.
  double CallReal(int32_t functionId, std::vector<RValue> args) {
    std::vector<RValue*> pointers;
    for (RValue& v : args) pointers.push_back(&v);
    RValue result;
    RValue_SetUndefined(&result);
    Builtin_Call(nullptr, nullptr, &result, int32_t(args.size()), functionId, pointers.data());
    for (RValue& v : args) RValue_Release(&v);
    const double d = RValue_Kind(&result) == VALUE_REAL ? result.val : -12345;
    RValue_Release(&result);
    return d;
  }
  static RValue Text(const char* s) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_SetString(&v, s);
    return v;
  }

  ImageMaker maker_;
  std::vector<uint8_t> image_;
  FormLayout form_;
  ImageContext ctx_;
  ErrorCapture errors_;
};

// The first package has one file that uses ext_bump for both init and final, with functions of ids
// 3, 1 and 0; the second package holds one function of id 9; Beta reuses the name ext_add for id 5
// and binds id 4 to a symbol the library lacks.
const std::vector<PkgSpec> kPackages = {
    {"Alpha",
     {{kLibName, "ext_bump", "ext_bump",
       {{"ext_add", 3, 0, "lib_add", {2, 2}}, {"ext_join", 1, 1, "lib_join", {1, 1}},
        {"ext_bump", 0, 0, "lib_bump", {}}}}}},
    {"KiwoGames", {{kLibName, "ext_bump", nullptr, {{"kiwo_fn", 9, 0, "lib_none", {}}}}}},
    {"Beta",
     {{kLibName, nullptr, nullptr, {{"ext_add", 5, 0, "lib_none", {}}, {"ext_lost", 4, 0, "no_such_symbol", {}}}}}},
};

}  // namespace

TEST_F(Extensions, NoPackagesLeaveOnlyIdZero) {
  // With no packages the largest id is 0, id 0 has no kind and no handle, every call and lookup
  // fails, and both init and final passes succeed with nothing to call.
  Prepare({});
  EXPECT_EQ(Extension_PackageCount(), 0);
  EXPECT_EQ(Extension_LargestId(), 0);
  EXPECT_EQ(Extension_KindOf(0), -1);
  EXPECT_EQ(Extension_HandleOf(0), -1);
  RValue result = RValue_Real(5);
  EXPECT_FALSE(Extension_CallFunction(0, 0, nullptr, &result));
  EXPECT_FALSE(Extension_CallFunction(1, 0, nullptr, &result));
  EXPECT_EQ(ExtensionFunctionIndex("ext_add"), -1);
  EXPECT_TRUE(CallExtensionInits());
  EXPECT_TRUE(CallExtensionFinals());
}

TEST_F(Extensions, FunctionsAreBoundLookedUpAndCalled) {
  Prepare(kPackages);
  ASSERT_EQ(Extension_PackageCount(), 3);
  EXPECT_EQ(Extension_Package(1), nullptr) << "the runner's own package is dropped";
  EXPECT_EQ(Extension_Package(0)->name, "Alpha");
  // The largest id is Beta's 5, even though Beta's ext_add loses the name lookup.
  EXPECT_EQ(Extension_LargestId(), 5);
  // The first package holding a name wins.
  EXPECT_EQ(ExtensionFunctionIndex("ext_add"), 3);
  // The second package is dropped, so its function name is unknown.
  EXPECT_EQ(ExtensionFunctionIndex("kiwo_fn"), -1);
  int32_t id = -1;
  ASSERT_TRUE(Function_FindId("ext_add", &id));
  EXPECT_EQ(id, FUNCTION_ID_EXTENSION_BASE + 3);
  // Id 500003 calls lib_add through the first package's binding: 2 + 3.5 = 5.5.
  EXPECT_EQ(CallReal(id, {RValue_Real(2), RValue_Real(3.5)}), 5.5);
  EXPECT_EQ(CallReal(id, {RValue_Real(2)}), 0) << "a wrong argument count calls nothing";
  // Id 5 still calls Beta's own binding, lib_none, whose answer the test expects to be 42.
  EXPECT_EQ(CallReal(FUNCTION_ID_EXTENSION_BASE + 5, {}), 42);

  RValue args[2] = {Text("ab"), Text("cd")};
  RValue result;
  RValue_SetUndefined(&result);
  // Calls by the full id with an array of two texts; lib_join gives the texts joined by '+'.
  EXPECT_TRUE(Extension_CallById(FUNCTION_ID_EXTENSION_BASE + 1, 2, args, &result));
  EXPECT_STREQ(RValue_GetString(&result), "ab+cd");
  RValue_Release(&result);
  for (RValue& a : args) RValue_Release(&a);

  // A symbol the library lacks keeps the handle -1 and answers 0.
  EXPECT_EQ(Extension_HandleOf(4), -1);
  EXPECT_EQ(Extension_KindOf(4), 0);
  EXPECT_TRUE(Extension_CallFunction(4, 0, nullptr, &result));
  EXPECT_EQ(result.val, 0);
  EXPECT_EQ(Extension_KindOf(2), -1) << "no function has id 2";
  // None of these lookups or calls may report an error.
  EXPECT_EQ(errors_.Take(), "");
}

// Bytecode calls extension functions by their ids (500000 + the function's
// own id) inside the call instruction, arguments in order, the result in
// their place.
std::vector<std::string> s_VmStrings;
const char* VmStringAt(int32_t i) {
  return i >= 0 && size_t(i) < s_VmStrings.size() ? s_VmStrings[size_t(i)].c_str() : nullptr;
}

class ExtensionBytecode : public Extensions {
 protected:
  // The base fixture sets up the roots first, then the string table and its hook are reset and the
  // VM is initialised.
  void SetUp() override {
    Extensions::SetUp();
    s_VmStrings.clear();
    g_VMStringAt = VmStringAt;
    VM_Init();
  }
  // Frees the code objects and removes the hook before the base teardown frees the extensions.
  void TearDown() override {
    for (CCode* c : codes_) delete c;
    g_VMStringAt = nullptr;
    Extensions::TearDown();
  }
  // Runs the assembled text; the value it returned.
  RValue Run(const std::string& text) {
    std::vector<uint32_t> words;
    std::string error;
    EXPECT_TRUE(VM_Assemble(text, VM_EngineNames(&s_VmStrings), &words, &error)) << error;
    // compiledCode is turned off only around the CCode constructor and restored at once, so the
    // global setting is the same after each run.
    const bool compiled = g_ObjectModes.compiledCode;
    g_ObjectModes.compiledCode = false;
    CCode* code = new CCode(-1, 0);
    g_ObjectModes.compiledCode = compiled;
    codes_.push_back(code);
    code->name = "gml_ext_test";
    code->bytecode = new VMBuffer();
    code->bytecode->SetOwnedCode(words.data(), int32_t(words.size()));
    RValue result;
    RValue_SetUndefined(&result);
    VM_Execute(code, nullptr, nullptr, &result, nullptr, 0, nullptr, nullptr);
    return result;
  }
  std::vector<CCode*> codes_;
};

TEST_F(ExtensionBytecode, CallsReachTheBoundLibraryFunctions) {
  Prepare(kPackages);
  // ext_add by name (id 500003) and ext_lost's library-less place by number.
  RValue sum = Run("push.d 3.5\nconv.d.v\npush.i 2\nconv.i.v\ncall.i ext_add 2\n"
                   "call.i #500005 0\nadd.v.v\nret.v");
  EXPECT_EQ(errors_.Take(), "");
  ASSERT_EQ(RValue_Kind(&sum), uint32_t(VALUE_REAL));
  // 5.5 from ext_add plus 42 from id 500005 gives 47.5.
  EXPECT_EQ(sum.val, 5.5 + 42);

  // Argument 0 is the last pushed: the texts join in the call's order.
  RValue joined = Run("push.s \"cd\"\nconv.s.v\npush.s \"ab\"\nconv.s.v\ncall.i ext_join 2\nret.v");
  ASSERT_EQ(RValue_Kind(&joined), uint32_t(VALUE_STRING));
  EXPECT_STREQ(RValue_GetString(&joined), "ab+cd");
  RValue_Release(&joined);

  // A wrong argument count and an id naming no function answer the real 0.
  RValue none = Run("push.i 2\nconv.i.v\ncall.i #500003 1\npush.i 1\nconv.i.v\nadd.v.v\n"
                    "call.i #500002 0\nadd.v.v\nret.v");
  EXPECT_EQ(errors_.Take(), "");
  // The wrong-count call gives 0, adding 1 gives 1, and the call to id 500002 adds 0, for a total
  // of 1.
  EXPECT_EQ(none.val, 1);
}

TEST_F(ExtensionBytecode, WithoutExtensionsTheCallIsAnError) {
  Extension_Free();
  // With no extensions loaded, id 500000 is reported as extension id 0, the call id minus 500000.
  RValue r = Run("call.i #500000 0\nret.v");
  EXPECT_THAT(errors_.Take(), HasSubstr("Calling an unknown extension function (id 0)"));
  RValue_Release(&r);
}

TEST_F(Extensions, AnImageLoadsLibrariesOnlyFromTheGamesFolder) {
  // A copy planted in the save area, under a name the game's folder lacks.
  {
    std::ifstream in(kLib, std::ios::binary);
    // A full copy of the test library, put where the game's folder has no file of that name.
    std::ofstream(saveArea_ + "planted.so", std::ios::binary) << in.rdbuf();
  }
  const std::string log = saveArea_ + "err.txt";
  // Errors go to a log file so their texts can be checked once Prepare returns; the setting is
  // cleared afterwards so later tests do not write there.
  g_ConsoleSettings.errorFile = log;
  const std::string up = "../" + kLibFile, sub = "sub/" + kLibFile;
  // Five files spelled as an absolute path, a parent-relative path, a subfolder path, a name found
  // only in the save area, and the bare name in the game's folder; only the last one may load.
  Prepare({{"Bad",
            {{kLib, nullptr, nullptr, {{"by_path", 1, 0, "lib_none", {}}}},
             {up.c_str(), nullptr, nullptr, {{"by_parent", 2, 0, "lib_none", {}}}},
             {sub.c_str(), nullptr, nullptr, {{"by_folder", 3, 0, "lib_none", {}}}},
             {"planted.so", nullptr, nullptr, {{"by_save_area", 4, 0, "lib_none", {}}}},
             {kLibName, nullptr, nullptr, {{"good", 5, 0, "lib_none", {}}, {"lost", 6, 0, "no_such_symbol", {}}}}}}});
  g_ConsoleSettings.errorFile.clear();
  for (int32_t id = 1; id <= 4; ++id) EXPECT_EQ(Extension_HandleOf(id), -1) << id;
  EXPECT_NE(Extension_HandleOf(5), -1);
  // Id 6's file loaded, but its symbol is missing, so it still has no handle.
  EXPECT_EQ(Extension_HandleOf(6), -1);
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, HasSubstr("extension library '" + std::string(kLib) + "' refused"));
  EXPECT_THAT(text, HasSubstr("extension library '" + sub + "' refused"));
  EXPECT_THAT(text, HasSubstr("extension library 'planted.so' is not in the game's folder"));
  EXPECT_THAT(text, HasSubstr("no function no_such_symbol in " + std::string(kLib)));
}

// external_define from game code: the game's folder's library wins over a
// file of the same name in the save area, and a library that lies in the
// save area (by name or through a link) is never loaded.
TEST_F(Extensions, GameCodeLoadsNoLibraryFromTheSaveArea) {
  {
    std::ifstream in(kLib, std::ios::binary);
    std::ofstream(saveArea_ + "planted.so", std::ios::binary) << in.rdbuf();
  }
  // A file that is not a library, with the library's name, in the save area; defining by the bare
  // name below still succeeds, so the game folder's copy is the one found.
  std::ofstream(saveArea_ + kLibFile, std::ios::binary) << "not a library";
  // link.so in the save area points to the planted copy.
  ASSERT_EQ(symlink((saveArea_ + "planted.so").c_str(), (saveArea_ + "link.so").c_str()), 0);
  ErrorCapture errors;
  const std::string log = saveArea_ + "err.txt";
  g_ConsoleSettings.errorFile = log;
  const int32_t kinds[1] = {};
  EXPECT_GE(DLL_Define(kLibName, "lib_none", 0, 0, kinds, 0), 0) << "the game folder's copy";
  // Creates sub so that the path sub/../planted.so goes through a folder that exists.
  ASSERT_EQ(mkdir((saveArea_ + "sub").c_str(), 0755), 0);
  struct Case {
    std::string library;
    std::string message;
  };
  // The bare planted.so case has an empty message, so it is checked only for being refused and not
  // for any log text.
  const Case refused[] = {
      {"planted.so", ""},
      {saveArea_ + "planted.so", "library " + saveArea_ + "planted.so refused: it lies in the save area"},
      {saveArea_ + "link.so", "link.so refused: it lies in the save area"},
      {saveArea_ + "sub/../planted.so", "sub/../planted.so refused: it lies in the save area"},
  };
  for (const Case& c : refused) EXPECT_EQ(DLL_Define(c.library.c_str(), "lib_none", 0, 0, kinds, 0), -1) << c.library;
  g_ConsoleSettings.errorFile.clear();
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const Case& c : refused)
    if (!c.message.empty()) {
      EXPECT_THAT(text, HasSubstr(c.message)) << c.library;
    }
  DLL_FreeAll();
}

// external_define loads a file the game shipped in its folder, or a bare
// library name the system finds in its own places; every other path is
// refused, however it is spelled and wherever its links lead: a temporary
// folder, the current folder, another game's save area, the runner's
// folder, a link in the game's folder that leads out of it.
TEST_F(Extensions, GameCodeLoadsOnlyShippedLibrariesAndSystemNames) {
  const std::string root = saveArea_ + "r/";
  const std::string game = root + "game/", outside = root + "outside/", data = root + "data/";
  // Makes a game folder, an outside folder and a data base folder holding this game's save area,
  // another game's folder and a runner work folder, then copies the library into each place except
  // save; game/linked.so points to the outside copy.
  for (const std::string& f : {game, outside, data + "save/", data + "Other/", data + ".save.runner-writing/"})
    ASSERT_EQ(std::system(("mkdir -p " + f).c_str()), 0);
  const auto copy = [](const std::string& to) {
    std::ifstream in(kLib, std::ios::binary);
    std::ofstream(to, std::ios::binary) << in.rdbuf();
  };
  copy(game + "shipped.so");
  for (const std::string& f : {outside, data + "Other/", data + ".save.runner-writing/"}) copy(f + "copy.so");
  ASSERT_EQ(symlink((outside + "copy.so").c_str(), (game + "linked.so").c_str()), 0);
  LoadSave_SetRoots(data + "save/", game, game);
  LoadSave_SetSaveAreaBase(data);
  // Working from the outside folder means a relative copy.so would be found if it were allowed;
  // getcwd with a null buffer allocates, hence std::free at the end.
  char* was = getcwd(nullptr, 0);
  ASSERT_NE(was, nullptr);
  ASSERT_EQ(chdir(outside.c_str()), 0);
  const int32_t kinds[1] = {};
  // Four spellings of the shipped file: bare, absolute, through sub/.. and through ./.
  for (const std::string& name : {std::string("shipped.so"), game + "shipped.so", std::string("sub/../shipped.so"),
                                  std::string("./shipped.so")}) {
    EXPECT_GE(DLL_Define(name.c_str(), "lib_none", 0, 0, kinds, 0), 0) << name;
  }
  // cos is defined with one argument, from a library name and not a path.
  EXPECT_GE(DLL_Define("libm.so.6", "cos", 0, 1, kinds, 0), 0) << "a library name the system finds";
  const std::string log = saveArea_ + "err.txt";
  g_ConsoleSettings.errorFile = log;
  // Each path reaches a copy outside the game folder, or the link that leads out of it, spelled
  // with doubled slashes, ./, ../ or /proc/self/root.
  const std::vector<std::string> refused = {outside + "copy.so",
                                            outside + "/copy.so",
                                            outside + "./copy.so",
                                            game + "../outside/copy.so",
                                            "/proc/self/root" + outside + "copy.so",
                                            "./copy.so",
                                            "../outside/copy.so",
                                            data + "Other/copy.so",
                                            data + ".save.runner-writing/copy.so",
                                            "linked.so",
                                            game + "linked.so",
                                            kLib};
  for (const std::string& name : refused) {
    EXPECT_EQ(DLL_Define(name.c_str(), "lib_none", 0, 0, kinds, 0), -1) << name;
  }
  EXPECT_EQ(DLL_Define("copy.so", "lib_none", 0, 0, kinds, 0), -1) << "the current folder is no place the system looks";
  g_ConsoleSettings.errorFile.clear();
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::string& name : refused) {
    EXPECT_THAT(text, HasSubstr("library " + name + " refused")) << name;
  }
  // Restores the old working folder and clears the save area base so later tests see the default
  // layout.
  EXPECT_EQ(chdir(was), 0);
  std::free(was);
  DLL_FreeAll();
  LoadSave_SetSaveAreaBase("");
}

TEST_F(Extensions, InitAndFinalPassesCallTheirFunctions) {
  Prepare(kPackages);
  int32_t none[1] = {};
  // Defined directly from the test library; the checks below read its result as a count that each
  // ext_bump call raises by one.
  const int32_t calls = DLL_Define(kLib, "lib_calls", 0, 0, none, 0);
  RValue result;
  RValue_SetUndefined(&result);
  DLL_Call(calls, 0, nullptr, &result);
  const double before = result.val;
  // Alpha's one file inits with ext_bump; KiwoGames is gone, Beta has none.
  EXPECT_TRUE(CallExtensionInits());
  DLL_Call(calls, 0, nullptr, &result);
  EXPECT_EQ(result.val, before + 1);
  EXPECT_TRUE(CallExtensionFinals());
  DLL_Call(calls, 0, nullptr, &result);
  EXPECT_EQ(result.val, before + 2);
  EXPECT_EQ(errors_.Take(), "");
}

TEST_F(Extensions, MissingInitOrFinalIsFatal) {
  // The init and final names are not in the library, so each pass returns false and reports the
  // name it could not find.
  Prepare({{"Gamma", {{kLibName, "not_there", "gone_too", {{"g", 1, 0, "lib_none", {}}}}}}});
  EXPECT_FALSE(CallExtensionInits());
  std::string report = errors_.Take();
  EXPECT_THAT(report, HasSubstr("Could not locate initialization function not_there"));
  EXPECT_FALSE(CallExtensionFinals());
  EXPECT_THAT(errors_.Take(), HasSubstr("Could not locate finalization function gone_too"));
}

TEST_F(Extensions, ReadingAPackageDrawsOneRandomNumber) {
  Random_Seed(7);
  // After seed 7, the second draw is recorded; reseeding and loading one package with no files
  // must leave the next draw equal to it, so loading consumed exactly one draw.
  Random_Int(999);
  const uint32_t second = Random_Int(999);
  Random_Seed(7);
  Prepare({{"One", {}}});
  EXPECT_EQ(Random_Int(999), second);
}

TEST_F(Extensions, CutChunksAreLoadFaults) {
  image_ = maker_.Build(kPackages);
  std::vector<ExtnPackageRecord> records;
  std::string fault;
  ASSERT_TRUE(Read(&records, &fault)) << fault;
  const int64_t full = int64_t(Form_Find(form_, "EXTN")->Length());
  // Every cut length from 0 up to one byte short of the full chunk must fail and set a fault text.
  for (int64_t length = 0; length < full; ++length) {
    EXPECT_FALSE(Read(&records, &fault, length)) << "cut to " << length;
    EXPECT_FALSE(fault.empty());
  }
}

TEST_F(Extensions, ForgedChunksAreLoadFaults) {
  struct Case {
    const char* what;
    uint32_t at;  // offset of the word from EXTN's body
    uint32_t value;
  };
  // One package, one file, one function with two arguments: the body is
  // {1, package}, then the function (24 + 8), the file (20 + 4), the package (16 + 4).
  const std::vector<PkgSpec> one = {{"P", {{kLib, nullptr, nullptr, {{"f", 2, 0, "lib_add", {0, 0}}}}}}};
  // The body is the count and one offset (8 bytes), then the function at 8 (32 bytes), the file at
  // 40 (24 bytes) and the package at 64.
  const uint32_t fn = 8, file = fn + 32, package = file + 24;
  const Case cases[] = {
      {"package count beyond the chunk", 0, 1000},
      {"package offset outside the chunk", 4, 0x7FFFFFF0},
      {"file count beyond the chunk", package + 12, 0x10000000},
      {"function count beyond the chunk", file + 16, 5000},
      {"argument count beyond the chunk", fn + 20, 0xFFFFFFFF},
      {"function id too large", fn + 4, 0x7FFFFFFF},
      {"bad name text", fn, 3},
  };
  for (const Case& c : cases) {
    // Each case starts from a freshly built image, so only one word is forged at a time.
    image_ = maker_.Build(one);
    const uint32_t value = c.value;
    const uint32_t at = maker_.ExtnBegin() + c.at;
    // The forged word is written little-endian over the word at that offset from EXTN's body.
    for (int i = 0; i < 4; ++i) image_[at + uint32_t(i)] = uint8_t(value >> (8 * i));
    std::vector<ExtnPackageRecord> records;
    std::string fault;
    EXPECT_FALSE(Read(&records, &fault)) << c.what;
    EXPECT_FALSE(fault.empty()) << c.what;
  }
}
