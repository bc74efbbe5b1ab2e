// A mapped path is made only by the name mapping and its named factories:
// no text becomes one, every opener takes only one, and each factory
// refuses what it was not given to make.
#include "files/mapped_path.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>

#include "files/file_handle.h"
#include "files/loadsave.h"
#include "files/zip_reader.h"
#include "gfx/image_decode.h"
#include "os/paths.h"
#include "support/save_area_fixture.h"

namespace {

using Path = LoadSave_MappedPath;

// No text turns into a mapped path, by construction or by conversion.
static_assert(!std::is_constructible_v<Path, std::string>);
static_assert(!std::is_constructible_v<Path, const char*>);
static_assert(!std::is_convertible_v<std::string, Path>);
static_assert(!std::is_convertible_v<const char*, Path>);
static_assert(!std::is_constructible_v<Path, Path::Root, std::string, std::string, bool>);
static_assert(!std::is_convertible_v<Path, std::string>);

// Every opener, writer, lister and remover takes a mapped path, never text.
template <typename F, typename... Args>
constexpr bool TakesText = std::is_invocable_v<F, Args...>;
static_assert(TakesText<decltype(&LoadSave_WritePath), const Path&, const void*, int32_t>);
static_assert(!TakesText<decltype(&LoadSave_WritePath), std::string, const void*, int32_t>);
static_assert(!TakesText<decltype(&LoadSave_WritePath), const char*, const void*, int32_t>);
static_assert(!TakesText<decltype(&LoadSave_ReadPath), const char*, int32_t*, int32_t>);
static_assert(!TakesText<decltype(&LoadSave_OpenForReading), const char*>);
static_assert(!TakesText<decltype(&LoadSave_OpenForReading), std::string>);
static_assert(!TakesText<decltype(&LoadSave_CanWritePath), std::string>);
static_assert(!TakesText<decltype(&LoadSave_NoLinkOnTheWay), std::string>);
static_assert(!TakesText<decltype(&LoadSave_MakeFolders), std::string>);
static_assert(!TakesText<decltype(&LoadSave_FolderExists), std::string>);
static_assert(!TakesText<decltype(&LoadSave_FindMatches), std::string>);
static_assert(!TakesText<decltype(&LoadSave_Attributes), std::string>);
static_assert(!TakesText<decltype(&LoadSave_DeleteFolder), std::string>);
static_assert(!TakesText<decltype(&LoadSave_RenameFile), std::string, std::string>);
static_assert(!TakesText<decltype(&File_FOpen), const char*, const char*>);
static_assert(!TakesText<decltype(&File_Open), const char*, const char*>);
static_assert(!TakesText<decltype(&PNG_WriteFile), const char*, const uint8_t*, int32_t, int32_t>);
static_assert(!TakesText<decltype(&Zip_UnzipToFolder), const char*, const char*, std::vector<std::string>*,
                         uint64_t>);
static_assert(!TakesText<decltype(&LoadSave_PendingFile::Write), LoadSave_PendingFile&, std::string, const void*,
                         int32_t>);
static_assert(!TakesText<decltype(&LoadSave_FileBatch::Begin), LoadSave_FileBatch&, std::string>);
static_assert(!TakesText<decltype(&LoadSave_FileBatch::MakeFolder), LoadSave_FileBatch&, std::string>);

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MappedPath : public SaveAreaFixture {};

TEST_F(MappedPath, AProgramFolderPathTakesNoWrite) {
  std::ofstream(game_ + "shipped.dat") << "shipped";
  const Path shipped = LoadSave_BundleFileName("shipped.dat");
  ASSERT_EQ(shipped.root(), Path::Root::kProgramFolder);
  ASSERT_EQ(shipped.str(), game_ + "shipped.dat");
  EXPECT_FALSE(shipped.Writable());
  EXPECT_FALSE(LoadSave_CanWritePath(shipped));
  EXPECT_FALSE(LoadSave_WritePath(shipped, "game", 4));
  LoadSave_PendingFile pending;
  EXPECT_FALSE(pending.Write(shipped, "game", 4));
  LoadSave_FileBatch batch;
  EXPECT_FALSE(batch.Begin(shipped));
  EXPECT_FALSE(batch.MakeFolder(LoadSave_BundleFileName("made")));
  EXPECT_FALSE(LoadSave_MakeFolders(LoadSave_BundleFileName("made")));
  EXPECT_TRUE(batch.Commit());
  EXPECT_EQ(Contents(game_ + "shipped.dat"), "shipped");
  EXPECT_FALSE(os::PathExists(game_ + "made"));
  // The game's own name for it writes the save area's copy.
  EXPECT_TRUE(LoadSave_WriteFile("shipped.dat", "game", 4));
  EXPECT_EQ(Contents(save_ + "shipped.dat"), "game");
  EXPECT_EQ(Contents(game_ + "shipped.dat"), "shipped");
}

TEST_F(MappedPath, OnlyWhatTheUserPickedIsAPick) {
  const std::string outside = root_ + "/elsewhere/";
  ASSERT_TRUE(os::CreatePathDirectories(outside + "x"));
  struct Case {
    PermittedList list;
    std::string path;
  };
  // Nothing picked yet: no pick is made of any of these.
  const Case unpicked[] = {{kPermittedWrite, outside + "a.sav"},
                           {kPermittedRead, outside + "a.sav"},
                           {kPermittedWrite, "/etc/passwd"},
                           {kPermittedWrite, "a.sav"},
                           {kPermittedWrite, ""}};
  for (const Case& c : unpicked) {
    EXPECT_TRUE(Path::Picked(c.list, c.path).empty()) << c.path;
  }
  LoadSave_AddPermittedPath(kPermittedWrite, (outside + "a.sav").c_str(), false);
  LoadSave_AddPermittedPath(kPermittedRead, (outside + "r.txt").c_str(), false);
  LoadSave_AddPermittedPath(kPermittedWrite, (outside + "dir/").c_str(), true);
  // Picked: for its own list only, by its full path, and below a picked
  // folder only while it stays below it.
  const Path save = Path::Picked(kPermittedWrite, outside + "a.sav");
  ASSERT_EQ(save.root(), Path::Root::kPicked);
  EXPECT_TRUE(save.Writable());
  EXPECT_TRUE(Path::Picked(kPermittedRead, outside + "a.sav").empty());
  EXPECT_TRUE(Path::Picked(kPermittedWrite, outside + "b.sav").empty());
  EXPECT_TRUE(Path::Picked(kPermittedWrite, outside + "r.txt").empty());
  EXPECT_FALSE(Path::Picked(kPermittedWrite, outside + "dir/in/c.sav").empty());
  EXPECT_TRUE(Path::Picked(kPermittedWrite, outside + "dir/../b.sav").empty());
  EXPECT_TRUE(Path::Picked(kPermittedWrite, outside + "dir/../../x.sav").empty());
  // What is made from a pick (its folder, a name below it) is one only
  // while the lists hold it too.
  EXPECT_TRUE(save.Folder().empty());
  EXPECT_TRUE(save.Below("x.sav").empty());
  const Path inDir = Path::Picked(kPermittedWrite, outside + "dir/in");
  EXPECT_EQ(inDir.Below("d.sav").str(), outside + "dir/in/d.sav");
  EXPECT_EQ(inDir.Below("d.sav").root(), Path::Root::kPicked);
  EXPECT_TRUE(inDir.Folder().empty());
  // A pick is written where it is; one picked for reading takes no write.
  EXPECT_TRUE(LoadSave_WritePath(save, "saved", 5));
  EXPECT_EQ(Contents(outside + "a.sav"), "saved");
  std::ofstream(outside + "r.txt") << "read me";
  const Path read = Path::Picked(kPermittedRead, outside + "r.txt");
  ASSERT_FALSE(read.empty());
  EXPECT_FALSE(read.Writable());
  EXPECT_FALSE(LoadSave_WritePath(read, "x", 1));
  EXPECT_EQ(Contents(outside + "r.txt"), "read me");
  int32_t size = 0;
  char* block = LoadSave_ReadPath(read, &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(block, size_t(size)), "read me");
  LoadSave_FreeBlock(block);
  // A pick that lies in the save area is the save area's, opened as its
  // files are.
  LoadSave_AddPermittedPath(kPermittedWrite, (save_ + "in.sav").c_str(), false);
  EXPECT_EQ(Path::Picked(kPermittedWrite, save_ + "in.sav").root(), Path::Root::kSaveArea);
  // The lists forgotten, nothing is a pick any more.
  LoadSave_ClearPermittedPaths();
  EXPECT_TRUE(Path::Picked(kPermittedWrite, outside + "a.sav").empty());
}

TEST_F(MappedPath, APathBelowAMappedFolderStaysBelowIt) {
  const Path out = LoadSave_SaveFileName("out");
  ASSERT_EQ(out.root(), Path::Root::kSaveArea);
  struct Case {
    std::string relative;
    std::string expected;  // "" when refused
  };
  const Case cases[] = {
      {"a.txt", save_ + "out/a.txt"},
      {"sub/./b.txt", save_ + "out/sub/b.txt"},
      {"sub/../c.txt", save_ + "out/c.txt"},
      {"..", ""},
      {"../x.txt", ""},
      {"sub/../../x.txt", ""},
      {"/etc/passwd", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const Path below = out.Below(c.relative);
    EXPECT_EQ(below.str(), c.expected) << c.relative;
    if (!c.expected.empty()) {
      EXPECT_EQ(below.root(), Path::Root::kSaveArea) << c.relative;
    }
  }
  // Nothing lies below a refused name: an empty destination gives no path.
  EXPECT_TRUE(Path().Below("x.txt").empty());
  EXPECT_TRUE(LoadSave_SaveFileName("../../outside").Below("x.txt").empty());
  // The folder of a path stays below the same root, and the root's own
  // folder has none.
  EXPECT_EQ(out.Below("a/b.txt").Folder().str(), save_ + "out/a");
  EXPECT_EQ(LoadSave_SaveFileName("top.txt").Folder().str(), save_);
  EXPECT_TRUE(LoadSave_SaveFileName("top.txt").Folder().Folder().empty());
}

TEST_F(MappedPath, TheRunnersOwnFilesAreTheOnlyOnesOpenedAsTheSystemOpensThem) {
  const std::string own = root_ + "/own.txt";
  FILE* f = File_FOpen(Path::RunnerOwn(own), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("runner", f);
  std::fclose(f);
  EXPECT_EQ(Contents(own), "runner");
  // A mapped name of the game's is never opened that way (a link in the
  // save area would be followed).
  EXPECT_EQ(File_FOpen(LoadSave_SaveFileName("x.txt"), "wb"), nullptr);
  EXPECT_EQ(File_FOpen(LoadSave_BundleFileName("x.txt"), "rb"), nullptr);
  EXPECT_EQ(File_FOpen(Path(), "wb"), nullptr);
  EXPECT_FALSE(os::PathExists(save_ + "x.txt"));
  EXPECT_TRUE(Path::RunnerOwn("").empty());
}

}  // namespace
