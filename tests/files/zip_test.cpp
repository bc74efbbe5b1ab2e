// ZIP archives: the reader, and zip_unzip's routine under its guards (the
// budget, the free space's reserve, the batches that put the files in place).
#include "files/file_builtins_fixture.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "files/zip_maker.h"
#include "files/zip_reader.h"
#include "os/files.h"
#include "support/mapped_paths.h"

namespace {

// The process's memory figure of that name in kB ("VmRSS:" now, "VmHWM:"
// its peak), or -1.
int64_t MemoryKb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size()));
  return -1;
}

// Starts the peak resident size afresh from the size now.
bool ResetPeakMemory() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return bool(out);
}

TEST(ZipReader, ReadsStoredAndDeflatedEntriesAndRefusesDamage) {
  const std::string big(5000, 'z');
  const std::string bytes = ZipMaker{{{"a.txt", "plain", false}, {"dir/b.txt", big, true}}}.Build();
  ZipArchive zip;
  std::string error;
  ASSERT_TRUE(zip.Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &error)) << error;
  ASSERT_EQ(zip.Entries().size(), 2u);
  std::vector<uint8_t> out;
  ASSERT_TRUE(zip.Read(zip.Entries()[1], &out, &error)) << error;
  EXPECT_EQ(std::string(out.begin(), out.end()), big);

  // A flipped byte in the deflated data gives nothing back, not the part
  // read before the damage showed.
  std::string damaged = bytes;
  damaged[40 + 30 + 9 + 3] ^= 0x55;
  ZipArchive hurt;
  ASSERT_TRUE(hurt.Open(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size(), &error)) << error;
  EXPECT_FALSE(hurt.Read(hurt.Entries()[1], &out, &error));
  EXPECT_TRUE(out.empty());
  // A size stated too small or too large for the entry's data.
  ZipEntry liar = zip.Entries()[1];
  liar.size = 10;
  EXPECT_FALSE(zip.Read(liar, &out, &error));
  EXPECT_EQ(error, "an entry that inflates past its declared size");
  EXPECT_TRUE(out.empty());
  liar.size = 0xFFFFFFF0u;
  EXPECT_FALSE(zip.Read(liar, &out, &error));
  EXPECT_EQ(error, "an entry too large to unpack");
  liar.size = 6000;
  EXPECT_FALSE(zip.Read(liar, &out, &error));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(zip.Read(zip.Entries()[1], &out, &error, 4999));
  EXPECT_EQ(error, "the archive unpacks to more than the unzip budget");

  ZipArchive other;
  EXPECT_FALSE(other.Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &error, 1));
  EXPECT_EQ(error, "more than 1 entries");
  EXPECT_TRUE(other.Entries().empty());
  EXPECT_TRUE(other.Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &error, 2)) << error;
  EXPECT_FALSE(other.Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() - 30, &error));
  EXPECT_FALSE(other.Open(nullptr, 0, &error));
  EXPECT_FALSE(other.Open(reinterpret_cast<const uint8_t*>(bytes.data()), 0, &error));

  EXPECT_TRUE(Zip_SafeEntryName("a/b..c/d.txt"));
  for (const char* bad : {"../x", "a/../../x", "/etc/x", "\\x", "C:x", "a\\..\\x", ""}) EXPECT_FALSE(Zip_SafeEntryName(bad)) << bad;
}

// An xz stream whose block asks for the largest dictionary (4 GB), its
// header's checksum mended so that only the memory limit can refuse it.
std::string XzAskingForAHugeDictionary(const std::string& text) {
  std::string xz = XzOf(text);
  const size_t block = 12, headerSize = (uint8_t(xz[block]) + 1u) * 4u;
  const uint8_t flags = uint8_t(xz[block + 1]);
  size_t at = block + 2;
  for (uint8_t present : {uint8_t(0x40), uint8_t(0x80)})  // the sizes, as variable-length numbers
    if (flags & present)
      while (uint8_t(xz[at++]) & 0x80) {
      }
  if (xz.compare(at, 2, "\x21\x01") != 0) return {};  // one LZMA2 filter with its one property byte
  xz[at + 2] = 40;
  const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(xz.data() + block), uInt(headerSize - 4)));
  for (int i = 0; i < 4; ++i) xz[block + headerSize - 4 + size_t(i)] = char(crc >> (8 * i));
  return xz;
}

// Reads an archive of the item and a plain entry after it: the item unpacks
// to its data, or (when error is not empty) is refused with a reason that
// begins with error and nothing kept; the entry after it reads either way.
void ExpectFirstEntry(const ZipMaker::Item& item, const std::string& expectedError) {
  const std::string bytes = ZipMaker{{item, {"after.txt", "a", false}}}.Build();
  ZipArchive zip;
  std::string error;
  ASSERT_TRUE(zip.Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &error)) << error;
  std::vector<uint8_t> out{1, 2, 3};
  const bool read = zip.Read(zip.Entries()[0], &out, &error);
  if (expectedError.empty()) {
    EXPECT_TRUE(read) << error;
    EXPECT_TRUE(std::string(out.begin(), out.end()) == item.data) << out.size() << " bytes";
  } else {
    EXPECT_FALSE(read);
    EXPECT_EQ(error.compare(0, expectedError.size(), expectedError), 0) << error;
    EXPECT_TRUE(out.empty());
  }
  ASSERT_TRUE(zip.Read(zip.Entries()[1], &out, &error)) << error;
  EXPECT_EQ(std::string(out.begin(), out.end()), "a");
}

// xz and zstd entries, undone here over the raw bytes libzip hands over:
// whole streams and frames (several in a row too) unpack, and every damage
// or lie is refused with nothing kept, the next entry still read.
TEST(ZipReader, UndoesXzAndZstdEntriesUnderTheGuards) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "row " + std::to_string(i) + "\n";
  std::string other = text;
  other[100] = '#';  // same size, another checksum
  const std::string xz = XzOf(text), zst = ZstdOf(text);
  ASSERT_FALSE(xz.empty());
  ASSERT_FALSE(zst.empty());
  std::string hurtXz = xz, hurtZst = zst;
  hurtXz[xz.size() / 2] ^= 0x10;
  hurtZst[zst.size() / 2] ^= 0x10;
  std::string wideWindow = ZstdOf(text, true);
  ASSERT_EQ(uint8_t(wideWindow[4]) & 0x20, 0) << "a window descriptor is present";
  wideWindow[5] = char((30 - 10) << 3);  // a window of 2^30 bytes
  const std::string hugeDictionary = XzAskingForAHugeDictionary(text);
  ASSERT_FALSE(hugeDictionary.empty());
  const uint32_t size = uint32_t(text.size());
  struct Case {
    const char* what;
    ZipMaker::Item item;
    std::string error;  // "" when it unpacks to the item's data
  };
  auto xzItem = [](std::string data, std::string packed, uint32_t claimed = 0) {
    return ZipMaker::Item{"e", std::move(data), false, claimed, false, ZIP_CM_XZ, std::move(packed)};
  };
  auto zstdItem = [](std::string data, std::string packed, uint32_t claimed = 0) {
    return ZipMaker::Item{"e", std::move(data), false, claimed, false, 93, std::move(packed)};
  };
  const std::vector<Case> cases = {
      {"xz", xzItem(text, xz), ""},
      {"zstd", zstdItem(text, zst), ""},
      {"xz at its strongest preset", xzItem(text, XzOf(text, 9 | LZMA_PRESET_EXTREME)), ""},
      {"two xz streams", xzItem(text + "tail", xz + XzOf("tail")), ""},
      {"two zstd frames", zstdItem(text + "tail", zst + ZstdOf("tail")), ""},
      {"xz with bytes after its stream", xzItem(text, xz + "junk"), "damaged compressed data ("},
      {"zstd with bytes after its frame", zstdItem(text, zst + "junk"), "damaged compressed data ("},
      {"damaged xz", xzItem(text, hurtXz), "damaged compressed data ("},
      {"damaged zstd", zstdItem(text, hurtZst), "damaged compressed data ("},
      {"not xz at all", xzItem(text, "this is plainly not an xz stream"), "damaged compressed data (not an xz stream)"},
      {"xz cut short", xzItem(text, xz.substr(0, xz.size() - 20)), "damaged compressed data (xz stream cut short)"},
      {"zstd cut short", zstdItem(text, zst.substr(0, zst.size() - 20)),
       "damaged compressed data (zstd frame cut short)"},
      {"xz past its size", xzItem(text, xz, size - 1), "an entry that inflates past its declared size"},
      {"zstd past its size", zstdItem(text, zst, size - 1), "an entry that inflates past its declared size"},
      {"xz short of its size", xzItem(text, xz, size + 1), "damaged compressed data (read underflow detected)"},
      {"zstd short of its size", zstdItem(text, zst, size + 1), "damaged compressed data (read underflow detected)"},
      {"xz with a wrong checksum", xzItem(other, xz), "damaged compressed data (CRC error)"},
      {"zstd with a wrong checksum", zstdItem(other, zst), "damaged compressed data (CRC error)"},
      {"xz asking for a 4 GB dictionary", xzItem(text, hugeDictionary),
       "an xz entry that needs more than 128 MB to unpack"},
      {"zstd asking for a 1 GB window", zstdItem(text, wideWindow),
       "a zstd entry that needs more than 128 MB to unpack"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectFirstEntry(c.item, c.error);
  }
}

// LZMA entries (method 14, as Python's zipfile writes them) undone with
// liblzma under the guards of the xz entries: every damage or lie refused
// with nothing kept, the next entry still read.
TEST(ZipReader, UndoesLzmaEntriesUnderTheSameGuards) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "cell " + std::to_string(i * 7) + ";\n";
  std::string other = text;
  other[100] = '#';  // same size, another checksum
  const std::string lzma = LzmaOf(text);
  ASSERT_GT(lzma.size(), 9u);
  std::string hurt = lzma, hugeDictionary = lzma, wrongHeader = lzma;
  hurt[lzma.size() / 2] ^= 0x10;
  for (int i = 5; i < 9; ++i) hugeDictionary[size_t(i)] = char(0xFF);  // a 4 GB dictionary
  wrongHeader[2] = 4;  // properties of 4 bytes
  const uint32_t size = uint32_t(text.size());
  struct Case {
    const char* what;
    std::string packed;
    std::string data;
    uint32_t claimed;
    std::string error;  // "" when it unpacks to the data
  };
  const std::vector<Case> cases = {
      {"LZMA", lzma, text, 0, ""},
      {"an empty LZMA entry", LzmaOf(""), "", 0, ""},
      {"LZMA with bytes after its stream", lzma + "junk", text, 0, "damaged compressed data (bytes after the LZMA stream)"},
      {"damaged LZMA", hurt, text, 0, "damaged compressed data ("},
      {"LZMA cut short", lzma.substr(0, lzma.size() - 20), text, 0, "damaged compressed data ("},
      {"LZMA header cut short", lzma.substr(0, 7), text, 0, "damaged compressed data (LZMA header cut short)"},
      {"not an LZMA header", wrongHeader, text, 0, "damaged compressed data (not an LZMA header)"},
      {"LZMA past its size", lzma, text, size - 1, "damaged compressed data ("},
      {"LZMA short of its size", lzma, text, size + 1, "damaged compressed data ("},
      {"LZMA with a wrong checksum", lzma, other, 0, "damaged compressed data (CRC error)"},
      {"LZMA asking for a 4 GB dictionary", hugeDictionary, text, 0, "an LZMA entry that needs more than 128 MB to unpack"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectFirstEntry({"e", c.data, false, c.claimed, false, ZIP_CM_LZMA, c.packed}, c.error);
  }
  // An archive written by Python's zipfile with ZIP_LZMA (its end marker
  // flagged in bit 1), byte for byte.
  const std::string python(
      "\x50\x4b\x03\x04\x3f\x00\x02\x00\x0e\x00\x00\x00\x21\x50\x47\x31\x73\xf9\x20\x00\x00\x00\x17\x00"
      "\x00\x00\x06\x00\x00\x00\x68\x69\x2e\x74\x78\x74\x09\x04\x05\x00\x5d\x00\x00\x80\x00\x00\x34\x19"
      "\x49\xee\x8d\xe9\x50\x95\xfc\x0b\xee\xfb\x1a\xd9\x1f\xdf\xff\xff\xf6\x62\x80\x00\x50\x4b\x01\x02"
      "\x3f\x03\x3f\x00\x02\x00\x0e\x00\x00\x00\x21\x50\x47\x31\x73\xf9\x20\x00\x00\x00\x17\x00\x00\x00"
      "\x06\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x01\x00\x00\x00\x00\x68\x69\x2e\x74\x78\x74"
      "\x50\x4b\x05\x06\x00\x00\x00\x00\x01\x00\x01\x00\x34\x00\x00\x00\x44\x00\x00\x00\x00\x00",
      142);
  ZipArchive zip;
  std::string error;
  ASSERT_TRUE(zip.Open(reinterpret_cast<const uint8_t*>(python.data()), python.size(), &error)) << error;
  std::vector<uint8_t> out;
  ASSERT_TRUE(zip.Read(zip.Entries()[0], &out, &error)) << error;
  EXPECT_EQ(std::string(out.begin(), out.end()), "hello hello hello lzma\n");
}

// An archive whose end records claim more entries than the unzip takes: the
// 64-bit end record's count of 2,097,152 over a directory of one entry,
// which libzip would only find wrong after reading that many.
std::string ForgedCount(uint64_t count) {
  ZipMaker maker{{{"a.txt", "a", false}}};
  maker.zip64 = true;
  std::string bytes = maker.Build();
  const size_t record = bytes.rfind("PK\x06\x06", std::string::npos, 4);
  for (size_t field : {24u, 32u})
    for (int i = 0; i < 8; ++i) bytes[record + field + size_t(i)] = char(count >> (8 * i));
  return bytes;
}

// The count of entries is weighed from the end records before libzip reads
// the directory; the claims of every end record libzip could take count.
TEST(ZipReader, TheEntryCountIsReadFromTheEndRecordsFirst) {
  const std::string forged = ForgedCount(uint64_t(1) << 21);
  ZipArchive zip;
  std::string error;
  EXPECT_FALSE(zip.Open(reinterpret_cast<const uint8_t*>(forged.data()), forged.size(), &error));
  EXPECT_EQ(error, "more than 1048576 entries");
  // A classic end record claiming 65,535 entries over a directory of one.
  std::string classic = ZipMaker{{{"a.txt", "a", false}}}.Build();
  classic[classic.size() - 12] = classic[classic.size() - 11] = classic[classic.size() - 14] =
      classic[classic.size() - 13] = char(0xFF);
  EXPECT_FALSE(zip.Open(reinterpret_cast<const uint8_t*>(classic.data()), classic.size(), &error, 1000));
  EXPECT_EQ(error, "more than 1000 entries");

  auto claimed = [](const std::string& bytes) {
    return Zip_ClaimedEntries(bytes.size(), [&](uint64_t offset, uint8_t* into, size_t n) {
      if (offset > bytes.size() || bytes.size() - offset < n) return false;
      std::memcpy(into, bytes.data() + offset, n);
      return true;
    });
  };
  const std::string plain = ZipMaker{{{"a", "1", false}, {"b", "2", false}, {"c", "3", true}}}.Build();
  // An end record inside the comment of the real one, claiming more.
  std::string commented = plain;
  const std::string inner = std::string("PK\x05\x06\0\0\0\0", 8) + "\x60\xEA\x60\xEA" + std::string(10, '\0');
  commented[commented.size() - 2] = char(inner.size());
  commented += inner;
  std::string locatorOut = forged;
  locatorOut[locatorOut.size() - 22 - 20 + 8 + 7] = 0x7F;  // the locator points far past the end
  struct Case {
    const char* what;
    std::string bytes;
    uint64_t count;
  } cases[] = {
      {"a plain archive", plain, 3},
      {"64-bit records", forged, uint64_t(1) << 21},
      {"a second end record in the comment", commented, 60000},
      {"a locator pointing past the end", locatorOut, 0xFFFF},
      {"no end record", "PK\x03\x04 and nothing more, not even an end record", 0},
      {"too short", "PK", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(claimed(c.bytes), c.count) << c.what;
}

// mib MiB of zeros as an xz or zstd entry: streams or frames of one MiB
// each, one after another (a few hundred bytes a MiB), with the size and
// CRC-32 of the whole.
ZipMaker::Item ZerosEntry(const std::string& name, int32_t method, size_t mib) {
  const std::string mibOfZeros(size_t(1) << 20, '\0');
  const std::string one = method == ZIP_CM_XZ ? XzOf(mibOfZeros) : ZstdOf(mibOfZeros);
  const uLong mibCrc = crc32(0, reinterpret_cast<const Bytef*>(mibOfZeros.data()), uInt(mibOfZeros.size()));
  std::string packed;
  uLong crc = crc32(0, nullptr, 0);
  for (size_t i = 0; i < mib; ++i) {
    packed += one;
    crc = crc32_combine(crc, mibCrc, z_off_t(mibOfZeros.size()));
  }
  ZipMaker::Item item{name, "", false, uint64_t(mib) << 20, false, uint16_t(method), packed};
  item.crc = uint32_t(crc);
  return item;
}

// An archive unpacked into "out" of the save area by zip_unzip: the entries
// it unpacks, the files and folders it leaves ("<folder>" for a folder,
// "<missing>" for none) and a console line it must give, or none at all.
struct UnzipCase {
  const char* what;
  std::string archive;
  int32_t count;
  std::vector<std::pair<std::string, std::string>> files;
  std::string console;
};

class ZipBuiltins : public FileBuiltinsTest {
 protected:
  // zip_unzip of the archive into a new "out", with a budget when given.
  double Unzip(const std::string& archive, const std::vector<FileArg>& budget = {}) {
    std::filesystem::remove_all(save_ + "out");
    Put(save_ + "case.zip", archive);
    std::vector<FileArg> args{std::string("case.zip"), std::string("out")};
    args.insert(args.end(), budget.begin(), budget.end());
    return Call("zip_unzip", args);
  }
  void ExpectUnzipped(const std::vector<UnzipCase>& cases) {
    for (const UnzipCase& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(Unzip(c.archive), c.count);
      for (const auto& [name, content] : c.files) {
        if (content == "<folder>") {
          EXPECT_TRUE(std::filesystem::is_directory(save_ + name)) << name;
        } else {
          EXPECT_EQ(Slurp(save_ + name), content) << name;
        }
      }
      const std::string console = TakeConsole();
      if (c.console.empty()) {
        EXPECT_EQ(console, "");
      } else {
        EXPECT_NE(console.find(c.console), std::string::npos) << console;
      }
    }
  }
};

// The writers' temporary files of the save area: in the runner's folder
// beside it (its writers' claims too), or beside a file.
int TemporaryFiles(const std::string& save) {
  int found = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(save))
    found += e.path().filename().string().find(".part") != std::string::npos;
  const std::string writing = LoadSave_WritingFolder();
  if (std::filesystem::is_directory(writing))
    for (const auto& e : std::filesystem::directory_iterator(writing)) found += e.is_regular_file();
  return found;
}

// Archives of every kind the tests can make, each unpacked into "out" of the
// save area: the entries it unpacks, the files it leaves (relative to the save area;
// "<missing>" for none) and the console lines it must give.
TEST_F(ZipBuiltins, ArchivesOfEveryKindUnpackUnderTheGuards) {
  struct Case {
    const char* what;
    std::string archive;
    int32_t count;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> console;
    uint64_t budget = 0;  // when not 0, the unzip routine with this budget instead of the built-in
  };
  const std::string m1(3000, 'm');
  const ZipMaker plain{{{"level.txt", "one", false}, {"maps/", "", false}, {"maps/m1.dat", m1, true}}};
  ZipMaker wide = plain;
  wide.zip64 = true;
  // More entries than the classic directory's end record can count.
  ZipMaker many;
  many.zip64 = true;
  for (int i = 0; i < 65535; ++i) many.items.push_back({"e" + std::to_string(i), "", false});
  many.items.push_back({"last.txt", "the end", true});
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
  ASSERT_TRUE(zip_compression_method_supported(ZIP_CM_BZIP2, 1));
  const std::string bzip2 = LibzipArchive({{"b/bz.txt", text}, {"plain.txt", "p"}}, ZIP_CM_BZIP2);
  ASSERT_FALSE(bzip2.empty());
  // xz and zstd entries, undone over libzip's raw bytes whether or not this
  // build of libzip knows them (Debian 12's knows neither).
  const std::string xz = ZipMaker{{{"x.txt", text, false, 0, false, ZIP_CM_XZ, XzOf(text)},
                                    {"plain.txt", "p", false}}}.Build();
  const std::string zst = ZipMaker{{{"z/z.txt", text, false, 0, false, 93, ZstdOf(text)},
                                     {"plain.txt", "p", false}}}.Build();
  ZipMaker wideXz{{{"x.txt", text, false, 0, false, ZIP_CM_XZ, XzOf(text)}, {"plain.txt", "p", false}}};
  wideXz.zip64 = true;
  std::string hurtXz = XzOf(text);
  hurtXz[hurtXz.size() / 2] ^= 0x10;
  const std::string badXz = ZipMaker{{{"x.txt", text, false, 0, false, ZIP_CM_XZ, hurtXz},
                                       {"plain.txt", "p", false}}}.Build();
  const std::string lzma = ZipMaker{{{"l.txt", text, false, 0, false, ZIP_CM_LZMA, LzmaOf(text)},
                                      {"plain.txt", "p", false}}}.Build();
  const std::string unknown = ZipMaker{{{"u.txt", "ppmd?", false, 0, false, 98}, {"plain.txt", "p", false}}}.Build();
  std::string badDirectory = plain.Build();
  badDirectory[badDirectory.find("PK\x01\x02", 0, 4) + 50] ^= 0x20;  // a name in the directory
  std::string badRecord = plain.Build();
  badRecord[badRecord.rfind("PK\x01\x02", std::string::npos, 4) + 2] = 'X';  // the last record's signature
  std::string crc = ZipMaker{{{"crc.txt", std::string(70000, 'c'), false}, {"after.txt", "a", false}}}.Build();
  crc[30 + 7 + 69000] = 'x';  // late in the stored data: most of it reads before the check
  const std::string zeros(100000, '\0');

  const std::vector<Case> cases = {
      {"stored and deflated", plain.Build(), 3, {{"out/level.txt", "one"}, {"out/maps/m1.dat", m1}}, {}},
      {"64-bit records", wide.Build(), 3, {{"out/level.txt", "one"}, {"out/maps/m1.dat", m1}}, {}},
      // Each empty file a block of the budget: past the default one.
      {"65,536 entries", many.Build(), 65536, {{"out/last.txt", "the end"}, {"out/e0", ""}}, {},
       2 * kDefaultUnzipBudget},
      {"bzip2", bzip2, 2, {{"out/b/bz.txt", text}, {"out/plain.txt", "p"}}, {}},
      {"xz", xz, 2, {{"out/x.txt", text}, {"out/plain.txt", "p"}}, {}},
      {"zstd", zst, 2, {{"out/z/z.txt", text}, {"out/plain.txt", "p"}}, {}},
      {"xz in 64-bit records", wideXz.Build(), 2, {{"out/x.txt", text}, {"out/plain.txt", "p"}}, {}},
      {"lzma", lzma, 2, {{"out/l.txt", text}, {"out/plain.txt", "p"}}, {}},
      {"damaged xz", badXz, 1, {{"out/x.txt", "<missing>"}, {"out/plain.txt", "p"}},
       {"UNZIP: x.txt: damaged compressed data"}},
      {"a method nothing here undoes", unknown, 1, {{"out/u.txt", "<missing>"}, {"out/plain.txt", "p"}},
       {"UNZIP: u.txt: a compression method this build of libzip cannot undo (98)"}},
      {"damaged directory", badDirectory, 0, {{"out/level.txt", "<missing>"}}, {"Unable to open"}},
      {"a broken directory record", badRecord, 0, {{"out/level.txt", "<missing>"}}, {"Unable to open"}},
      {"cut short", plain.Build().substr(0, plain.Build().size() - 10), 0, {{"out/level.txt", "<missing>"}},
       {"Unable to open"}},
      {"no archive", "PK not really an archive at all", 0, {}, {"Unable to open"}},
      {"a damaged entry", crc, 1, {{"out/crc.txt", "<missing>"}, {"out/after.txt", "a"}},
       {"UNZIP: crc.txt: damaged compressed data"}},
      {"a bomb past the budget",
       ZipMaker{{{"b1", zeros, true}, {"b2", zeros, true}, {"b3", zeros, true}, {"b4", "x", false}}}.Build(), 2,
       {{"out/b1", zeros}, {"out/b2", zeros}, {"out/b3", "<missing>"}, {"out/b4", "<missing>"}},
       {"b3: the archive unpacks to more than the unzip budget"}, 250000},
      {"names that climb out, and links",
       ZipMaker{{{"../escape.txt", "no", false},
                 {"/abs.txt", "no", false},
                 {"a\\..\\..\\up.txt", "no", false},
                 {"ln", "/etc/passwd", false, 0, true},
                 {"fine.txt", "yes", true}}}.Build(),
       1, {{"escape.txt", "<missing>"}, {"up.txt", "<missing>"}, {"out/ln", "<missing>"}, {"out/fine.txt", "yes"}},
       {"'../escape.txt' would lie outside the folder", "'/abs.txt' would lie outside the folder",
        "up.txt' would lie outside the folder", "'ln' is a symbolic link"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(save_ + "out");
    Put(save_ + "case.zip", c.archive);
    const double count = c.budget ? Zip_UnzipToFolder(MappedForReading(save_ + "case.zip"), Mapped(save_ + "out"), nullptr, c.budget)
                                  : Call("zip_unzip", {"case.zip", "out"});
    EXPECT_EQ(count, c.count);
    for (const auto& [name, content] : c.files) EXPECT_EQ(Slurp(save_ + name), content) << name;
    const std::string console = TakeConsole();
    for (const std::string& line : c.console) EXPECT_NE(console.find(line), std::string::npos) << line << "\n" << console;
    if (c.console.empty()) {
      EXPECT_EQ(console, "");
    }
    // No temporary file of the writer is left, in its folder or beside what
    // was written.
    EXPECT_EQ(TemporaryFiles(save_), 0);
  }
  EXPECT_EQ(Call("zip_unzip", {"absent.zip", "x"}), 0);
}

TEST_F(ZipBuiltins, HostileArchivesWriteNothingOutsideTheFolderAndStopAtTheirBounds) {
  // A link planted in the save area, and entries whose sizes lie either way.
  std::filesystem::create_directories(save_ + "unpacked");
  std::filesystem::create_directories(game_ + "outside");
  std::filesystem::create_symlink(game_ + "outside", save_ + "unpacked/out");
  ZipMaker maker{{{"out/evil.txt", "no", false},
                  {"small.txt", std::string(5000, 's'), true, 10},
                  {"fine.txt", "yes", true}}};
  for (int i = 0; i < 500; ++i) maker.items.push_back({"lie" + std::to_string(i), "x", true, ZipArchive::kMaxEntrySize});
  Put(game_ + "hostile.zip", maker.Build());
  const auto t0 = std::chrono::steady_clock::now();
  // A system that keeps no resetable peak (a sandbox's /proc) is left the
  // other checks.
  const bool peakKept = ResetPeakMemory() && MemoryKb("VmHWM:") >= 0;
  const int64_t before = MemoryKb("VmRSS:");
  // A budget far past what the sizes state, so that every lie is read: an
  // entry costs the budget only what it writes.
  EXPECT_EQ(Call("zip_unzip", {"hostile.zip", "unpacked", 1e15}), 1);
  // Room made for what a lying size claims is a block of 256 MB, at once;
  // the honest work peaks at a tenth of that under the sanitizers.
  if (peakKept) {
    EXPECT_LT(MemoryKb("VmHWM:") - before, 128 << 10) << "kB more at the peak: lying sizes make no room";
  }
  // Only against a run that never ends: the peak above is the check.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::minutes(2));
  EXPECT_EQ(Slurp(save_ + "unpacked/fine.txt"), "yes");
  EXPECT_EQ(Slurp(game_ + "outside/evil.txt"), "<missing>");
  EXPECT_EQ(Slurp(save_ + "unpacked/small.txt"), "<missing>");
  EXPECT_EQ(Slurp(save_ + "unpacked/lie0"), "<missing>");
  const std::string console = TakeConsole();
  for (const char* message : {"small.txt: an entry that inflates past its declared size",
                              "lie499: damaged compressed data", "UNZIP: Failed to write compressed file entry"})
    EXPECT_NE(console.find(message), std::string::npos) << message;
}

// An archive unpacked into the top of the save area, whatever the
// destination's spelling, writes into the game's own folders only: entries
// named ".runner-writing" or as a live writer's temporary are the game's
// own names and land in a folder of the game's, and that writer's temporary (in the
// runner's folder beside the save area) keeps its bytes and is put in
// place whole.
TEST_F(ZipBuiltins, NoDestinationReachesTheRunnersFolder) {
  LoadSave_FileBatch live;
  ASSERT_TRUE(live.Begin(Mapped(save_ + "slot.sav")));
  ASSERT_TRUE(live.Write("SECRET", 6));
  ASSERT_TRUE(live.End(true));
  const std::string writing = LoadSave_WritingFolder();
  std::vector<std::string> runners;
  for (const auto& e : std::filesystem::directory_iterator(writing)) runners.push_back(e.path().filename());
  std::sort(runners.begin(), runners.end());
  std::string temporary;
  for (const std::string& n : runners)
    if (Slurp(writing + n) == "SECRET") temporary = n;
  ASSERT_FALSE(temporary.empty());
  const std::string runnersName = std::filesystem::path(writing).parent_path().filename();
  Put(game_ + "plant.zip", ZipMaker{{{".runner-writing/planted.txt", "PLANT", false},
                                     {".runner-writing/1-1", "CLOBBER", false},
                                     {".runner-writing/" + temporary, "CLOBBER", true},
                                     {runnersName + "/" + temporary, "CLOBBER", false},
                                     {"./" + runnersName + "//" + temporary, "CLOBBER", false},
                                     {"../" + runnersName + "/" + temporary, "CLOBBER", false}}}
                                .Build());
  const std::string area = save_.substr(0, save_.size() - 1);
  for (const std::string& destination :
       {std::string(""), std::string("./"), std::string("."), std::string("sub/.."), std::string("sub//..//"), save_,
        area, save_ + "/", save_ + ".", game_ + "../save//"}) {
    SCOPED_TRACE("'" + destination + "'");
    std::filesystem::remove_all(save_ + ".runner-writing");
    std::filesystem::remove_all(save_ + runnersName);
    EXPECT_EQ(Call("zip_unzip", {"plant.zip", destination}), 5);
    EXPECT_EQ(Slurp(save_ + ".runner-writing/planted.txt"), "PLANT");
    EXPECT_EQ(Slurp(save_ + ".runner-writing/" + temporary), "CLOBBER");
    EXPECT_EQ(Slurp(save_ + runnersName + "/" + temporary), "CLOBBER");
    std::vector<std::string> now;
    for (const auto& e : std::filesystem::directory_iterator(writing)) now.push_back(e.path().filename());
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, runners) << "the runner's folder as it was";
    EXPECT_EQ(Slurp(writing + temporary), "SECRET");
    TakeConsole();
  }
  EXPECT_TRUE(live.Commit());
  EXPECT_EQ(Slurp(save_ + "slot.sav"), "SECRET");
}

// The unpack opens each folder on its way by the one confined open every
// save-area open makes, from the save areas' base: a link planted in the
// area (as the destination, on an entry's way, or swapped in for the area
// itself by another process) and a destination that climbs lead no file
// out, with the kernel's confinement and with the walk of a kernel
// without it; the entries with a way of their own still arrive.
TEST_F(ZipBuiltins, NoLinkAndNoClimbLeadsAnUnpackOutOfTheArea) {
  struct Restore {
    ~Restore() {
      os::UseFolderWalksForTests(false);
      LoadSave_SetSaveAreaBase("");
    }
  } restore;
  LoadSave_SetSaveAreaBase(root_ + "/");
  const std::string outside = root_ + "/outside/";
  std::filesystem::create_directories(outside);
  Put(game_ + "p.zip", ZipMaker{{{"a.txt", "A", false}, {"d/b.txt", "B", true}, {"lnk/c.txt", "C", false}}}.Build());
  const std::string archive = game_ + "p.zip";
  const std::string moved = root_ + "/save.moved";
  for (const bool walk : {false, true}) {
    SCOPED_TRACE(walk ? "walked" : "the kernel's confinement");
    os::UseFolderWalksForTests(walk);
    std::filesystem::remove_all(save_);
    std::filesystem::create_directories(save_);
    std::filesystem::create_directory_symlink(outside, save_ + "lnk");
    for (const std::string& destination : {save_ + "lnk", save_ + "lnk/deeper", save_ + "../outside",
                                           save_ + "d/../../outside", save_ + "lnk/../lnk"}) {
      EXPECT_EQ(Zip_UnzipToFolder(MappedForReading(archive), Mapped(destination)), 0) << destination;
    }
    std::filesystem::create_directories(save_ + "in");
    std::filesystem::create_directory_symlink(outside, save_ + "in/lnk");
    EXPECT_EQ(Zip_UnzipToFolder(MappedForReading(archive), Mapped(save_ + "in")), 2) << "the entry through the link left out";
    EXPECT_EQ(Slurp(save_ + "in/d/b.txt"), "B");
    // The area itself swapped for a link to the outside place.
    std::filesystem::rename(save_, moved);
    std::filesystem::create_directory_symlink(outside, root_ + "/save");
    EXPECT_EQ(Zip_UnzipToFolder(MappedForReading(archive), Mapped(save_ + "out")), 0);
    EXPECT_EQ(Call("zip_unzip", {"p.zip", "out2"}), 0);
    std::filesystem::remove(root_ + "/save");
    std::filesystem::rename(moved, save_);
    EXPECT_TRUE(std::filesystem::is_empty(outside)) << "nothing made outside";
    TakeConsole();
  }
}

// The unpacking is done when zip_unzip returns, however long it takes: a game
// reads the files right after the call.
TEST_F(ZipBuiltins, EveryEntryIsWrittenBeforeTheCallReturns) {
  ZipMaker maker;
  constexpr int kEntries = 40;
  constexpr size_t kSize = size_t(4) << 20;
  for (int i = 0; i < kEntries; ++i)
    maker.items.push_back({"f" + std::to_string(i), std::string(kSize, char('a' + i % 26)), true});
  Put(save_ + "many.zip", maker.Build());
  maker.items.clear();
  EXPECT_EQ(Call("zip_unzip", {"many.zip", "many"}), kEntries);
  const std::string last = Slurp(save_ + "many/f" + std::to_string(kEntries - 1));
  EXPECT_EQ(last.size(), kSize);
  EXPECT_EQ(last.find_first_not_of(char('a' + (kEntries - 1) % 26)), std::string::npos);
  for (int i = 0; i < kEntries; ++i) EXPECT_EQ(std::filesystem::file_size(save_ + "many/f" + std::to_string(i)), kSize) << i;
}

// Empty files and folders are unpacked too, a later entry of a name
// replaces an earlier one, and the answer is the number of entries
// unpacked.
TEST_F(ZipBuiltins, EmptyFilesAndFoldersAreWrittenAndTheLaterEntryOfANameWins) {
  std::string damagedLater = ZipMaker{{{"a.txt", "first", false}, {"a.txt", "SECOND", false}}}.Build();
  // Repeated names are no damage; a directory whose name differs from the
  // local header's still is, and refuses the archive whole.
  std::string damagedDirectory =
      ZipMaker{{{"a.txt", "first", false}, {"a.txt", "second", false}, {"b.txt", "b", false}}}.Build();
  damagedDirectory[damagedDirectory.rfind("PK\x01\x02", std::string::npos, 4) + 46] = 'c';  // b.txt named c.txt
  damagedLater[damagedLater.find("SECOND")] = 's';  // its CRC-32 no longer matches
  const std::vector<UnzipCase> cases = {
      {"an empty file, a folder and a file",
       ZipMaker{{{"empty.txt", "", false}, {"dir/", "", false}, {"full.txt", "x", true}}}.Build(), 3,
       {{"out/empty.txt", ""}, {"out/dir", "<folder>"}, {"out/full.txt", "x"}}, ""},
      {"two entries of one name",
       ZipMaker{{{"a.txt", "first", false}, {"b.txt", "b", false}, {"a.txt", "second", true}}}.Build(), 3,
       {{"out/a.txt", "second"}, {"out/b.txt", "b"}}, ""},
      {"the later entry of a name damaged", damagedLater, 1, {{"out/a.txt", "first"}}, "a.txt: damaged compressed data"},
      {"two entries of one name in a damaged directory", damagedDirectory, 0, {{"out/a.txt", "<missing>"}},
       "Unable to open"},
      {"folders named in every way",
       ZipMaker{{{"./", "", false}, {"nested/deep/", "", false}, {"nested\\win.txt", "w", false}}}.Build(), 3,
       {{"out/nested/deep", "<folder>"}, {"out/nested/win.txt", "w"}}, ""},
      {"a folder that climbs out", ZipMaker{{{"../up/", "", false}, {"ok.txt", "y", false}}}.Build(), 1,
       {{"up", "<missing>"}, {"out/ok.txt", "y"}}, "'../up/' would lie outside the folder"},
      {"a stub in front, the offsets not moved",
       "#!/bin/sh\nexit 0\n" + ZipMaker{{{"ok.txt", "y", false}}}.Build(), 0, {{"out/ok.txt", "<missing>"}},
       "Unable to open"},
  };
  ExpectUnzipped(cases);
}

// The archive is read from its file and each entry streamed to its own, so
// neither is bounded by what memory could hold: a stored entry of 257 MiB
// (the archive made sparse, so that only the unpacked file takes the disk).
TEST_F(ZipBuiltins, ArchivesAndEntriesLargerThanMemoryWouldHoldUnpack) {
  constexpr uint64_t kSize = uint64_t(257) << 20;
  const std::string zeros(1 << 20, '\0');
  uLong crc = crc32(0, nullptr, 0);
  for (uint64_t at = 0; at < kSize; at += zeros.size())
    crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), uInt(zeros.size()));
  // The archive of a small entry and the big one, built with a stand-in for
  // the big entry's bytes, then written with a hole in their place.
  ZipMaker maker{{{"small.txt", "s", false}, {"big.bin", "", false, kSize}}};
  std::string bytes = maker.Build();
  const size_t header = bytes.find("PK\x03\x04", 1, 4), data = header + 30 + 7;
  auto u32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(v >> (8 * i));
  };
  const size_t central = bytes.rfind("PK\x01\x02", std::string::npos, 4);
  u32(header + 14, uint32_t(crc)), u32(header + 18, uint32_t(kSize));
  u32(central + 16, uint32_t(crc)), u32(central + 20, uint32_t(kSize));
  // The directory starts kSize bytes further on.
  const size_t directory = bytes.find("PK\x01\x02", 0, 4);
  u32(bytes.size() - 6, uint32_t(directory + kSize));
  {
    std::filesystem::create_directories(save_);
    std::ofstream out(save_ + "big.zip", std::ios::binary);
    out.write(bytes.data(), std::streamsize(data));
    out.seekp(std::streamoff(data + kSize));
    out.write(bytes.data() + data, std::streamsize(bytes.size() - data));
  }
  ASSERT_GT(std::filesystem::file_size(save_ + "big.zip"), kSize);
  // Past the default budget: a game that unpacks so much says so.
  EXPECT_EQ(Call("zip_unzip", {"big.zip", "out"}), 1);
  EXPECT_NE(TakeConsole().find("big.bin: the archive unpacks to more than the unzip budget"), std::string::npos);
  EXPECT_EQ(Slurp(save_ + "out/big.bin"), "<missing>");
  // The two entries' bytes, and a block for each file and for each folder
  // on their way.
  EXPECT_EQ(Call("zip_unzip", {"big.zip", "out", double(kSize + 1 + 4 * kUnzipEntryBlock)}), 2);
  EXPECT_EQ(TakeConsole(), "");
  EXPECT_EQ(Slurp(save_ + "out/small.txt"), "s");
  EXPECT_EQ(std::filesystem::file_size(save_ + "out/big.bin"), kSize);
  std::filesystem::remove(save_ + "out/big.bin");
  std::filesystem::remove(save_ + "big.zip");
}

// Bombs are refused by what they are, not by the size of an honest archive:
// an archive unpacking to far more than real data compresses to, an entry
// stating more than the file system has room for, an entry unpacking past
// what it states, and an archive whose end records claim too many entries.
TEST_F(ZipBuiltins, BombsAreRefusedByWhatTheyAre) {
  const std::string bomb = ZipMaker{{ZerosEntry("bomb.bin", 93, 1024), {"after.txt", "a", false}}}.Build();
  ZipMaker overstated{{{"first.txt", "1", false}, {"huge.bin", "x", false, uint64_t(1) << 50}, {"after.txt", "a", false}}};
  overstated.zip64 = true;
  struct Case {
    const char* what;
    std::string archive;
    int32_t count;
    std::vector<std::pair<std::string, std::string>> files;
    std::string console;
    std::vector<FileArg> budget{};  // none for the default
  };
  const std::vector<Case> cases = {
      {"a zstd bomb", bomb, 0,
       {{"out/bomb.bin", "<missing>"}, {"out/after.txt", "<missing>"}},
       "bomb.bin: the archive unpacks to more than the unzip budget"},
      {"an entry stating more than the disk holds", overstated.Build(), 1,
       {{"out/first.txt", "1"}, {"out/huge.bin", "<missing>"}, {"out/after.txt", "<missing>"}},
       "huge.bin: the archive unpacks to more than the free space of its file system", {1e300}},
      {"an entry inflating far past what it states",
       ZipMaker{{{"liar.bin", std::string(size_t(4) << 20, 'z'), true, 1000}, {"after.txt", "a", false}}}.Build(), 1,
       {{"out/liar.bin", "<missing>"}, {"out/after.txt", "a"}}, "liar.bin: an entry that inflates past its declared size"},
      {"an archive claiming 2,097,152 entries", ForgedCount(uint64_t(1) << 21), 0, {{"out/a.txt", "<missing>"}},
       "UNZIP: more than 1048576 entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Unzip(c.archive, c.budget), c.count);
    for (const auto& [name, content] : c.files) EXPECT_EQ(Slurp(save_ + name), content) << name;
    const std::string console = TakeConsole();
    EXPECT_NE(console.find(c.console), std::string::npos) << console;
    EXPECT_EQ(TemporaryFiles(save_), 0);
  }
}

// The files of an archive reach the disk with a sync or two for the whole
// archive, not one for each file.
TEST_F(ZipBuiltins, AnArchiveIsSyncedOnceNotFileByFile) {
  ZipMaker maker;
  for (int i = 0; i < 100; ++i) maker.items.push_back({"f" + std::to_string(i) + ".txt", std::to_string(i), i % 2 == 0});
  Put(save_ + "many.zip", maker.Build());
  const uint64_t before = os::SyncCalls();
  EXPECT_EQ(Call("zip_unzip", {"many.zip", "many"}), 100);
  // The files' bytes, the folder of their names, and the save area where
  // the new folder took its name.
  EXPECT_LE(os::SyncCalls() - before, 3u);
  for (int i = 0; i < 100; i += 33) EXPECT_EQ(Slurp(save_ + "many/f" + std::to_string(i) + ".txt"), std::to_string(i));
}

// An unzip killed in the middle of an entry (here by the file size limit,
// which ends the process at the write past it) leaves only whole files:
// those of the batches committed before, each with its bytes, and no
// temporary of the files it was still writing, in the folder or in the
// runner's folder beside the save area (its writer's claim aside, which the
// start-up sweep takes).
TEST_F(ZipBuiltins, AKilledUnzipLeavesOnlyWholeFilesAndNoTemporaries) {
  constexpr int kSmall = int(LoadSave_FileBatch::kMaxFiles) + 88;
  ZipMaker maker;
  auto text = [](int i) { return "file " + std::to_string(i) + std::string(size_t(100 + i % 50), 'x'); };
  for (int i = 0; i < kSmall; ++i) maker.items.push_back({"f" + std::to_string(i) + ".txt", text(i), i % 2 == 0});
  maker.items.push_back({"big.bin", std::string(size_t(256) << 10, 'b'), true});
  Put(save_ + "killed.zip", maker.Build());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const struct rlimit noCore{0, 0}, small{64 << 10, 64 << 10};
    setrlimit(RLIMIT_CORE, &noCore);
    setrlimit(RLIMIT_FSIZE, &small);
    Zip_UnzipToFolder(MappedForReading(save_ + "killed.zip"), Mapped(save_ + "out"));
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "killed while writing big.bin";
  int whole = 0;
  for (const auto& e : std::filesystem::directory_iterator(save_ + "out")) {
    const std::string name = e.path().filename();
    ASSERT_TRUE(name.size() > 5 && name[0] == 'f' && name.substr(name.size() - 4) == ".txt") << name;
    EXPECT_EQ(Slurp(e.path()), text(std::stoi(name.substr(1)))) << name;
    ++whole;
  }
  EXPECT_EQ(whole, int(LoadSave_FileBatch::kMaxFiles)) << "the first batch's files, committed";
  int temporaries = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(save_))
    temporaries += e.path().filename().string().find(".part") != std::string::npos;
  for (const auto& e : std::filesystem::directory_iterator(LoadSave_WritingFolder()))
    temporaries += e.path().extension() != ".lock";
  EXPECT_EQ(temporaries, 0);
}

// Names already taken in the folder: a plain file is replaced (by a file
// from before and by an earlier entry of the archive alike), where a link,
// a folder or a file of more than one name stays as it is, its entry
// refused with a line, and nothing reaches a link's target.
TEST_F(ZipBuiltins, TakenNamesAreReplacedOnlyWhenPlainFiles) {
  std::filesystem::create_directories(save_ + "out/folder.txt");
  std::filesystem::create_directories(game_ + "outside");
  Put(game_ + "outside/target.txt", "target");
  Put(save_ + "out/old.txt", "old");
  Put(save_ + "out/twice.txt", "twice");
  std::filesystem::create_hard_link(save_ + "out/twice.txt", save_ + "twin.txt");
  std::filesystem::create_symlink(game_ + "outside/target.txt", save_ + "out/link.txt");
  Put(save_ + "taken.zip", ZipMaker{{{"old.txt", "new", true},
                                     {"link.txt", "through the link", false},
                                     {"folder.txt", "over a folder", false},
                                     {"twice.txt", "over a twin", false},
                                     {"new.txt", "first", false},
                                     {"new.txt", "second", true}}}
                               .Build());
  EXPECT_EQ(Call("zip_unzip", {"taken.zip", "out"}), 3);
  EXPECT_EQ(Slurp(save_ + "out/old.txt"), "new");
  EXPECT_EQ(Slurp(save_ + "out/new.txt"), "second");
  EXPECT_TRUE(std::filesystem::is_symlink(save_ + "out/link.txt"));
  EXPECT_EQ(Slurp(game_ + "outside/target.txt"), "target");
  EXPECT_TRUE(std::filesystem::is_directory(save_ + "out/folder.txt"));
  EXPECT_EQ(Slurp(save_ + "out/twice.txt"), "twice");
  EXPECT_EQ(Slurp(save_ + "twin.txt"), "twice");
  const std::string console = TakeConsole();
  for (const std::string name : {"link.txt", "folder.txt", "twice.txt"})
    EXPECT_NE(console.find("not allowing save with filename '" + save_ + "out/" + name + "'"), std::string::npos)
        << name << "\n" << console;
  EXPECT_EQ(TemporaryFiles(save_), 0);
}

// Entries nested deeper than the bound are refused, each with its line, and
// count as not unpacked; those at the bound and those spread over many
// folders (more than a batch holds open) all arrive, the bytes synced once
// for each batch and the many folders' names with the file system's once,
// not a journal commit for each folder; empty folders alone likewise.
TEST_F(ZipBuiltins, DeepAndSpreadFoldersAreBoundedAndAllArrive) {
  std::string atTheBound;
  for (size_t i = 0; i < kMaxUnzipDepth; ++i) atTheBound += "d/";
  const std::string tooDeep = atTheBound + "d/";
  ZipMaker maker{{{atTheBound + "ok.txt", "ok", false},
                  {tooDeep + "no.txt", "no", false},
                  {tooDeep, "", false},
                  {"./" + atTheBound + "/../no.txt", "no", false}}};
  constexpr int kSpread = 300;
  for (int i = 0; i < kSpread; ++i)
    maker.items.push_back({"s" + std::to_string(i) + "/t/f.txt", std::to_string(i), i % 3 == 0});
  Put(save_ + "deep.zip", maker.Build());
  const uint64_t before = os::SyncCalls();
  EXPECT_EQ(Call("zip_unzip", {"deep.zip", "out"}), 1 + kSpread);
  const uint64_t syncs = os::SyncCalls() - before;
  // Each entry makes two folders: a batch holds 128, so some five batches.
  EXPECT_LE(syncs, 10u) << "a sync for each folder of names";
  EXPECT_EQ(Slurp(save_ + "out/" + atTheBound + "ok.txt"), "ok");
  EXPECT_FALSE(std::filesystem::exists(save_ + "out/" + tooDeep));
  for (int i = 0; i < kSpread; ++i) EXPECT_EQ(Slurp(save_ + "out/s" + std::to_string(i) + "/t/f.txt"), std::to_string(i));
  const std::string console = TakeConsole();
  size_t lines = 0;
  for (size_t at = console.find("folders deep; not unpacked"); at != std::string::npos;
       at = console.find("folders deep; not unpacked", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u);
  EXPECT_NE(console.find("would lie outside the folder"), std::string::npos);
  ZipMaker empty;
  for (int i = 0; i < kSpread; ++i) empty.items.push_back({"e" + std::to_string(i) + "/f/", "", false});
  Put(save_ + "empty.zip", empty.Build());
  const uint64_t beforeEmpty = os::SyncCalls();
  EXPECT_EQ(Call("zip_unzip", {"empty.zip", "out"}), kSpread);
  const uint64_t emptySyncs = os::SyncCalls() - beforeEmpty;
  EXPECT_GE(emptySyncs, 1u) << "the folders' names never synced";
  EXPECT_LE(emptySyncs, 3u);
  for (int i = 0; i < kSpread; i += 37) EXPECT_TRUE(std::filesystem::is_directory(save_ + "out/e" + std::to_string(i) + "/f"));
  EXPECT_EQ(TemporaryFiles(save_), 0);
}

// A process allowed few descriptors (a soft limit of 256, as some systems
// and sandboxes set) still unpacks every entry: the batch holds no more
// files and folders open than that leaves room for, and when the game's own
// files leave it fewer still, it commits what it holds and goes on; over
// many files in one folder, files spread over many folders, and a file at
// the depth bound.
TEST_F(ZipBuiltins, FewDescriptorsStillUnpackEveryEntry) {
  std::string deep;
  for (size_t i = 0; i + 1 < kMaxUnzipDepth; ++i) deep += "d/";
  ZipMaker maker;
  constexpr int kFlat = 700, kSpread = 300;
  for (int i = 0; i < kFlat; ++i) maker.items.push_back({"f" + std::to_string(i) + ".txt", std::to_string(i), i % 2 == 0});
  for (int i = 0; i < kSpread; ++i) maker.items.push_back({"s" + std::to_string(i) + "/f.txt", std::to_string(i), false});
  maker.items.push_back({deep + "deep.txt", "deep", false});
  Put(save_ + "many.zip", maker.Build());
  // Then the game holds all but 56: too few for the deep entry's walk, and
  // fewer than a batch would hold.
  ZipMaker flat;
  flat.items.assign(maker.items.begin(), maker.items.begin() + kFlat);
  Put(save_ + "flat.zip", flat.Build());
  for (const int held : {0, 200}) {
    SCOPED_TRACE(std::to_string(held) + " descriptors held by the game");
    std::filesystem::remove_all(save_ + "out");
    const std::string archive = save_ + (held ? "flat.zip" : "many.zip");
    const int32_t entries = held ? kFlat : kFlat + kSpread + 1;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const struct rlimit few{256, 256};
      if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(77);
      for (int i = 0; i < held; ++i)
        if (dup(2) < 0) _exit(78);
      _exit(Zip_UnzipToFolder(MappedForReading(archive), Mapped(save_ + "out")) == entries ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "every entry unpacked";
    int flatFiles = 0, spread = 0;
    for (int i = 0; i < kFlat; ++i) flatFiles += Slurp(save_ + "out/f" + std::to_string(i) + ".txt") == std::to_string(i);
    for (int i = 0; i < kSpread; ++i) spread += Slurp(save_ + "out/s" + std::to_string(i) + "/f.txt") == std::to_string(i);
    EXPECT_EQ(flatFiles, kFlat);
    EXPECT_EQ(TemporaryFiles(save_), 0);
    if (held) continue;
    EXPECT_EQ(spread, kSpread);
    EXPECT_EQ(Slurp(save_ + "out/" + deep + "deep.txt"), "deep");
  }
}

// A file system that runs out of files before bytes (here a small file
// system of 64 inodes, its bytes far beyond the reserve): the unzip stops
// at the first entry it has no room for, naming it and those after it as
// it does past the reserve (at most 64 lines and a count, not a line or
// two for each), and answers the files it wrote, each whole.
TEST_F(ZipBuiltins, AFileSystemOutOfRoomStopsTheUnzipWithItsLines) {
  constexpr int kEntries = 300;
  ZipMaker maker;
  for (int i = 0; i < kEntries; ++i) maker.items.push_back({"f" + std::to_string(i) + ".txt", std::to_string(i), i % 2 == 0});
  Put(root_ + "/many.zip", maker.Build());
  const std::string small = root_ + "/small/";
  ASSERT_TRUE(os::CreatePathDirectories(small + "x"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!MountInOwnNamespace("tmpfs", small, "size=256m,nr_inodes=64")) _exit(77);
    LoadSave_SetRoots(small + "save/", game_, game_);
    // The archive lies outside both roots, where a test's own file may.
    const int32_t count =
        Zip_UnzipToFolder(LoadSave_MappedPath::RunnerOwn(root_ + "/many.zip"), Mapped(small + "save/out"));
    int whole = 0, files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(small + "save/out")) {
      files += e.is_regular_file();
      const std::string name = e.path().filename();
      whole += name.size() > 5 && Slurp(e.path()) == name.substr(1, name.size() - 5);
    }
    std::ofstream(root_ + "/result") << count << " " << files << " " << whole << " " << TemporaryFiles(small + "save/")
                                     << "\n" << TakeConsole();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no file system can be mounted here";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::istringstream result(Slurp(root_ + "/result"));
  int count = -1, files = -1, whole = -1, temporaries = -1;
  result >> count >> files >> whole >> temporaries;
  result.ignore(1);
  const std::string console((std::istreambuf_iterator<char>(result)), {});
  EXPECT_GT(files, 0);
  EXPECT_LT(files, kEntries) << "the file system ran out of files";
  EXPECT_EQ(count, files);
  EXPECT_EQ(whole, files);
  EXPECT_LE(temporaries, 1) << "the writer's claim alone";
  EXPECT_LE(std::count(console.begin(), console.end(), '\n'), std::ptrdiff_t(kMaxUnzipRefusalLines + 2)) << console;
  EXPECT_NE(console.find("its file system has no room for more; not unpacked"), std::string::npos) << console;
  EXPECT_NE(console.find(" more entries; not unpacked"), std::string::npos) << console;
}

// Archives as Info-ZIP's zip writes them, which libzip's whole-archive
// consistency check refuses: `zip -q -r -fz -X a.zip d` of a folder holding
// a file and an empty folder (the local headers' "version needed" 4.5, the
// directory's 1.0 for the folders), and `zip -q -X - f.txt | cat > a.zip` (a
// data descriptor, the local header's CRC-32 and compressed size 0 and its
// size filled in). Both unpack as Info-ZIP's unzip and Python's zipfile
// unpack them; a damaged local header still refuses the archive, and a
// damaged or lying entry is still refused alone.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

TEST_F(ZipBuiltins, ArchivesOfInfoZipUnpackAsUnzipUnpacksThem) {
  const std::string folders = FromHex(
      "504b03042d0000000000ad668e5d00000000ffffffffffffffff02001400642f01001000000000000000000000000000"
      "00000000504b03042d0000000000ad668e5d7a7a6fedffffffffffffffff07001400642f662e74787401001000030000"
      "0000000000030000000000000068690a504b03042d0000000000ad668e5d00000000ffffffffffffffff08001400642f"
      "656d7074792f0100100000000000000000000000000000000000504b01021e030a0000000000ad668e5d000000000000"
      "0000ffffffff02000c000000000000001000ed4100000000642f010008000000000000000000504b01021e032d000000"
      "0000ad668e5d7a7a6fed03000000ffffffff07000c000000000001000000a48134000000642f662e7478740100080003"
      "00000000000000504b01021e030a0000000000ad668e5d0000000000000000ffffffff08000c000000000000001000ed"
      "4170000000642f656d7074792f010008000000000000000000504b06062c000000000000001e032d0000000000000000"
      "0003000000000000000300000000000000bf00000000000000aa00000000000000504b06070000000069010000000000"
      "0001000000504b05060000000003000300bf000000ffffffff0000");
  const std::string piped = FromHex(
      "504b0304140008000800ae668e5d00000000000000000600000005000000662e747874cb48cdc9c9e70200504b070820"
      "303a360800000006000000504b01021e03140008000800ae668e5d20303a360800000006000000050000000000000001"
      "000000a48100000000662e747874504b05060000000001000100330000003b0000000000");
  // A name in code page 437 given again in UTF-8 by an extra field, as
  // Info-ZIP writes it on Windows: unpacked under the UTF-8 name.
  const std::string recoded = FromHex(
      "504b03040a000000000000000000036486b9020000000200000005000f00822e74787475700b0001b54a9faec3a92e74"
      "7874650a504b010214000a000000000000000000036486b9020000000200000005000f00000000000000000000000000"
      "0000822e74787475700b0001b54a9faec3a92e747874504b0506000000000100010042000000340000000000");
  ASSERT_EQ(folders.size(), 459u);
  ASSERT_EQ(piped.size(), 132u);
  std::string renamedLocal = folders;
  renamedLocal[52 + 30 + 2] = 'g';  // d/f.txt's local header names d/g.txt
  std::string otherMethod = piped;
  otherMethod[8] = 0;  // the local header says stored, the directory deflated
  std::string badCrc = folders;
  badCrc[109] = 'H';  // d/f.txt's stored "hi\n"
  std::string badDeflate = piped;
  badDeflate[36] ^= 0x01;
  std::string shortStated = piped;
  shortStated[59 + 24] = 5;  // the directory states 5 bytes of the 6
  // Entries that overlap, which unzip and zipfile refuse as bombs: two
  // records of one local header, and a stored entry whose data holds the
  // next entry's local header and data (each header of its record's name
  // and method, each entry's data before the directory).
  auto pointAt = [](std::string archive, int record, uint32_t offset) {
    size_t at = archive.find("PK\1\2");
    for (int i = 0; i < record; ++i) at = archive.find("PK\1\2", at + 4);
    for (int i = 0; i < 4; ++i) archive[at + 42 + size_t(i)] = char(offset >> (8 * i));
    return archive;
  };
  const std::string zs(100, 'z');
  const std::string sameLocal = pointAt(ZipMaker{{{"a.bin", zs, true}, {"a.bin", zs, true}}}.Build(), 1, 0);
  const std::string innerLocal = ZipMaker{{{"b.bin", zs, false}}}.Build().substr(0, 30 + 5 + zs.size());
  const std::string nested = pointAt(ZipMaker{{{"a.bin", innerLocal, false}, {"b.bin", zs, false}}}.Build(), 1, 30 + 5);
  // Overlapping entries behind a second directory, in the first one's
  // comment: libzip reads the directory that passes its own strict checks,
  // here the second (the first's records need version 1.0 where their
  // local headers need 2.0), whose records both point at the first local
  // header; the first's point at one local header each.
  std::string twoDirectories = ZipMaker{{{"a.bin", zs, false}, {"a.bin", zs, false}}}.Build();
  {
    const size_t directory = twoDirectories.find("PK\1\2"), end = twoDirectories.rfind("PK\5\6");
    std::string second = pointAt(twoDirectories, 1, 0).substr(directory, end - directory);
    std::string secondEnd = twoDirectories.substr(end);
    for (int i = 0; i < 4; ++i) secondEnd[16 + size_t(i)] = char(uint32_t(end + 22) >> (8 * i));
    second += secondEnd;
    for (size_t at = directory; at < end; at = twoDirectories.find("PK\1\2", at + 4)) twoDirectories[at + 6] = 10;
    twoDirectories[end + 20] = char(second.size() & 0xFF), twoDirectories[end + 21] = char(second.size() >> 8);
    twoDirectories += second;
  }
  const std::vector<UnzipCase> cases = {
      {"-fz with an empty folder", folders, 3, {{"out/d/f.txt", "hi\n"}, {"out/d/empty", "<folder>"}}, ""},
      {"written to a pipe", piped, 1, {{"out/f.txt", "hello\n"}}, ""},
      {"a name given again in UTF-8", recoded, 1, {{"out/\xC3\xA9.txt", "e\n"}}, ""},
      {"a local header of another name", renamedLocal, 0, {{"out/d/f.txt", "<missing>"}},
       "the local header of 'd/f.txt' does not match the directory"},
      {"a local header of another method", otherMethod, 0, {{"out/f.txt", "<missing>"}},
       "the local header of 'f.txt' does not match the directory"},
      {"a stored entry's CRC-32 wrong", badCrc, 2, {{"out/d/f.txt", "<missing>"}, {"out/d/empty", "<folder>"}},
       "d/f.txt: damaged compressed data"},
      {"a deflated entry damaged", badDeflate, 0, {{"out/f.txt", "<missing>"}}, "f.txt: damaged compressed data"},
      {"an entry longer than stated", shortStated, 0, {{"out/f.txt", "<missing>"}},
       "f.txt: an entry that inflates past its declared size"},
      {"two records of one local header", sameLocal, 0, {{"out/a.bin", "<missing>"}},
       "Zip archive inconsistent (the entries 'a.bin' and 'a.bin' overlap)"},
      {"an entry inside another's data", nested, 0, {{"out/a.bin", "<missing>"}, {"out/b.bin", "<missing>"}},
       "Zip archive inconsistent (the entries 'a.bin' and 'b.bin' overlap)"},
      {"overlapping entries behind a second directory", twoDirectories, 0, {{"out/a.bin", "<missing>"}},
       "Zip archive inconsistent (the entries 'a.bin' and 'a.bin' overlap)"},
  };
  ExpectUnzipped(cases);
}

// Every unzip has a budget in bytes: by default far above what a game's
// archive holds and far below what a small archive can unpack to; a game
// may give its own as a third argument, larger or smaller. The unpacking
// stops at the first entry past it, naming it and every entry after it,
// and every byte written counts, kept or not.
TEST_F(ZipBuiltins, TheUnzipBudgetIsInBytesAndAGameCanSetIt) {
  // A few hundred KB unpacking to 1 GB: refused by the sizes the entries
  // state before a byte of them is written.
  const std::string bombs = ZipMaker{{{"first.txt", "1", false},
                                      ZerosEntry("xz.bin", ZIP_CM_XZ, 512),
                                      ZerosEntry("zstd.bin", 93, 512),
                                      {"after.txt", "a", false}}}.Build();
  ASSERT_LT(bombs.size(), size_t(512) << 10);
  const std::string mib4(size_t(4) << 20, '\0');
  ASSERT_TRUE(zip_compression_method_supported(ZIP_CM_BZIP2, 1));
  const std::string bzip2 = LibzipArchive({{"b1", mib4}, {"b2", mib4}, {"b3", mib4}}, ZIP_CM_BZIP2);
  ASSERT_FALSE(bzip2.empty());
  const std::string xz4 = ZipMaker{{ZerosEntry("x1", ZIP_CM_XZ, 4), ZerosEntry("x2", ZIP_CM_XZ, 4),
                                    {"x3.txt", "three", false}}}.Build();
  // Entries whose CRC-32 is wrong are written whole before the check fails.
  std::string damaged = ZipMaker{{{"d1", std::string(100000, 'd'), false},
                                  {"d2", std::string(100000, 'd'), false},
                                  {"d3", std::string(100000, 'd'), false},
                                  {"good.txt", "g", false}}}.Build();
  for (size_t at = damaged.find("ddd"); at != std::string::npos && at < damaged.find("good.txt");
       at = damaged.find("ddd", at + 100000))
    damaged[at + 99990] = 'D';
  const std::string small = ZipMaker{{{"empty.txt", "", false}, {"dir/", "", false}, {"a.txt", "a", false}}}.Build();
  struct Case {
    const char* what;
    std::string archive;
    std::vector<FileArg> budget;  // none for the default
    int32_t count;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> console;
  };
  const std::string budget = "the archive unpacks to more than the unzip budget of ";
  const std::vector<Case> cases = {
      {"xz and zstd past the default budget", bombs, {}, 1,
       {{"first.txt", "1"}, {"xz.bin", "<missing>"}, {"zstd.bin", "<missing>"}, {"after.txt", "<missing>"}},
       {"xz.bin: " + budget + "268435456 bytes; not unpacked", "zstd.bin: " + budget + "268435456 bytes; not unpacked",
        "after.txt: " + budget + "268435456 bytes; not unpacked"}},
      {"bzip2 past a smaller budget", bzip2, {6.0 * (1 << 20)}, 1,
       {{"b1", mib4}, {"b2", "<missing>"}, {"b3", "<missing>"}},
       {"b2: " + budget + "6291456 bytes", "b3: " + budget}},
      {"xz within a budget given", xz4, {8.0 * (1 << 20) + 5 + 5 * kUnzipEntryBlock}, 3,
       {{"x1", mib4}, {"x2", mib4}, {"x3.txt", "three"}}, {}},
      {"xz one byte short of it", xz4, {8.0 * (1 << 20) + 4 + 5 * kUnzipEntryBlock}, 2, {{"x1", mib4}, {"x2", mib4}, {"x3.txt", "<missing>"}},
       {"x3.txt: " + budget + "8409092 bytes"}},
      {"damaged entries count", damaged, {250000.0}, 0, {{"d1", "<missing>"}, {"good.txt", "<missing>"}},
       {"d1: damaged compressed data", "d2: damaged compressed data", "d3: " + budget + "250000 bytes",
        "good.txt: " + budget}},
      {"a budget of 0: nothing, empty files and folders costing a block each", small, {0.0}, 0,
       {{"empty.txt", "<missing>"}, {"a.txt", "<missing>"}},
       {"empty.txt: " + budget + "0 bytes", "dir/: " + budget, "a.txt: " + budget + "0 bytes"}},
      {"five blocks: the empty file and the folder, not a byte more", small, {5.0 * kUnzipEntryBlock}, 2,
       {{"empty.txt", ""}, {"a.txt", "<missing>"}}, {"a.txt: " + budget + "20480 bytes"}},
      {"a negative budget is 0", small, {-5.0}, 0, {{"empty.txt", "<missing>"}, {"a.txt", "<missing>"}},
       {"empty.txt: " + budget}},
      {"not a number is the default", small, {std::nan("")}, 3, {{"empty.txt", ""}, {"a.txt", "a"}}, {}},
      {"a text is the default", small, {std::string("lots")}, 3, {{"empty.txt", ""}, {"a.txt", "a"}}, {}},
      {"an infinite budget is none", xz4, {HUGE_VAL}, 3, {{"x1", mib4}, {"x3.txt", "three"}}, {}},
      {"a budget past 64 bits is none", xz4, {1e300}, 3, {{"x1", mib4}, {"x3.txt", "three"}}, {}},
      {"minus infinity is 0", small, {-HUGE_VAL}, 0, {{"a.txt", "<missing>"}}, {"empty.txt: " + budget}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Unzip(c.archive, c.budget), c.count);
    for (const auto& [name, content] : c.files) {
      const std::string found = Slurp(save_ + "out/" + name);
      EXPECT_TRUE(found == content) << name << ": " << found.size() << " bytes, not " << content.size();
    }
    const std::string console = TakeConsole();
    for (const std::string& line : c.console)
      EXPECT_NE(console.find(line), std::string::npos) << line << "\n" << console;
    if (c.console.empty()) {
      EXPECT_EQ(console, "");
    }
    EXPECT_EQ(TemporaryFiles(save_), 0);
  }
  // Past the line limit, one line counts the rest.
  ZipMaker many{{{"big", std::string(1000, 'b'), false}}};
  for (int i = 0; i < 100; ++i) many.items.push_back({"f" + std::to_string(i), "x", false});
  Put(save_ + "many.zip", many.Build());
  EXPECT_EQ(Call("zip_unzip", {"many.zip", "many", 999.0}), 0);
  const std::string console = TakeConsole();
  EXPECT_NE(console.find("f62: " + budget), std::string::npos) << console;
  EXPECT_EQ(console.find("f63: "), std::string::npos) << console;
  EXPECT_NE(console.find("UNZIP: 37 more entries; not unpacked"), std::string::npos) << console;
}

// Folders and files cost the budget what they cost the disk, a block each
// beside their bytes: under the default budget an archive of 100,000 empty
// folders (some 9 MB) makes about 65,536 of them and names the rest, where
// it made all 100,000; the folders already there cost nothing.
TEST_F(ZipBuiltins, FoldersAndEmptyFilesCountAgainstTheBudget) {
  constexpr int kFolders = 100000;
  constexpr uint64_t kBlocks = kDefaultUnzipBudget / kUnzipEntryBlock;
  ZipMaker folders;
  folders.zip64 = true;  // more entries than the plain end record counts
  for (int i = 0; i < kFolders; ++i) folders.items.push_back({"d" + std::to_string(i) + "/", "", false});
  Put(save_ + "folders.zip", folders.Build());
  // Unpacked into a folder in memory where there is one: a disk that
  // discards each freed block as it goes takes minutes to remove 65,536
  // folders.
  char place[] = "/dev/shm/ggfoldersXXXXXX";
  const bool inMemory = std::filesystem::is_directory("/dev/shm") && mkdtemp(place);
  const std::string out = inMemory ? std::string(place) + "/out" : save_ + "out";
  const double made = Zip_UnzipToFolder(MappedForReading(save_ + "folders.zip"),
                                        inMemory ? LoadSave_MappedPath::RunnerOwn(out) : Mapped(out));
  EXPECT_LE(made, double(kBlocks));
  EXPECT_GE(made, double(kBlocks) - 4);
  size_t found = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(out)) ++found;
  EXPECT_EQ(double(found), made);
  if (inMemory) std::filesystem::remove_all(place);
  const std::string console = TakeConsole();
  const std::string first = "d" + std::to_string(int(made)) + "/: the archive unpacks to more than the unzip budget";
  EXPECT_NE(console.find(first), std::string::npos) << console.substr(0, 500);
  EXPECT_NE(console.find("UNZIP: " + std::to_string(kFolders - int(made) - 64) + " more entries; not unpacked"),
            std::string::npos)
      << console.substr(console.size() > 500 ? console.size() - 500 : 0);
  // Empty files likewise, each its block; a budget of a few blocks makes a
  // few, and folders already there are free: unpacked again into the same
  // folder, the same entries cost their files' blocks only.
  ZipMaker empties;
  for (int i = 0; i < 100; ++i) empties.items.push_back({"e/f" + std::to_string(i), "", false});
  const std::vector<FileArg> tenBlocks{double(10 * kUnzipEntryBlock)};
  // "out", "e" and six files: each entry begins only with room for a block
  // for each folder on its way and for its file.
  EXPECT_EQ(Unzip(empties.Build(), tenBlocks), 6);
  TakeConsole();
  Put(save_ + "case.zip", empties.Build());
  EXPECT_EQ(Call("zip_unzip", {"case.zip", "out", double(10 * kUnzipEntryBlock)}), 8);
  EXPECT_NE(TakeConsole().find("e/f8: the archive unpacks to more than the unzip budget"), std::string::npos);
  EXPECT_EQ(TemporaryFiles(save_), 0);
}

// The unzip leaves its reserve free on the file system it writes to, the
// space being weighed against what it writes as it goes: here a file system
// with 3.5 MB beyond the reserve takes three 1 MB entries of six.
TEST_F(ZipBuiltins, TheUnzipLeavesItsReserveFree) {
  struct Unlimit {
    ~Unlimit() { os::LimitFreeBytesForTests(-1); }
  } unlimit;
  ZipMaker maker;
  for (int i = 0; i < 6; ++i)
    maker.items.push_back({"m" + std::to_string(i), std::string(size_t(1) << 20, char('a' + i)), false});
  Put(save_ + "six.zip", maker.Build());
  os::LimitFreeBytesForTests(int64_t(kUnzipFreeReserve) + (int64_t(7) << 19));
  EXPECT_EQ(Call("zip_unzip", {"six.zip", "out"}), 3);
  os::LimitFreeBytesForTests(-1);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(Slurp(save_ + "out/m" + std::to_string(i)) == std::string(size_t(1) << 20, char('a' + i))) << i;
  for (int i = 3; i < 6; ++i) EXPECT_EQ(Slurp(save_ + "out/m" + std::to_string(i)), "<missing>") << i;
  const std::string console = TakeConsole();
  for (const char* line :
       {"m3: the archive unpacks to more than the free space of its file system, less a reserve of 64 MB",
        "m5: the archive unpacks to more than the free space"})
    EXPECT_NE(console.find(line), std::string::npos) << line << "\n" << console;
  EXPECT_EQ(TemporaryFiles(save_), 0);
}

// The folders an archive makes take the disk's space as its bytes do: a
// file system 1 MB beyond the reserve (each folder a block of 4 KB in it)
// keeps its reserve against an archive of a thousand empty folders, of
// a few files each a hundred folders deep, or of many tiny files (each a
// block of its own beside its few bytes).
TEST_F(ZipBuiltins, FoldersCountAgainstTheReserve) {
  struct Unlimit {
    ~Unlimit() { os::LimitFreeBytesForTests(-1); }
  } unlimit;
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "d/";
  ZipMaker folders, files, tiny;
  for (int i = 0; i < 1000; ++i) folders.items.push_back({"f" + std::to_string(i) + "/", "", false});
  for (int i = 0; i < 400; ++i) tiny.items.push_back({"t" + std::to_string(i), std::to_string(i), i % 2 == 0});
  for (int i = 0; i < 40; ++i) files.items.push_back({std::to_string(i) + "/" + deep + "f", "x", false});
  const struct {
    const char* what;
    std::string archive;
    bool relative;  // into "out" of the current folder, which is the save area
  } cases[] = {{"empty folders", folders.Build(), false},
               {"deep files", files.Build(), false},
               {"many tiny files", tiny.Build(), false},
               {"deep files into a relative folder", files.Build(), true}};
  const std::filesystem::path was = std::filesystem::current_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(save_ + "out");
    Put(save_ + "case.zip", c.archive);
    os::LimitFreeBytesForTests(int64_t(kUnzipFreeReserve) + (int64_t(1) << 20));
    double count = 0;
    if (c.relative) {
      std::filesystem::current_path(save_);
      count = Zip_UnzipToFolder(MappedForReading(save_ + "case.zip"), LoadSave_SaveFileName("out"));
      std::filesystem::current_path(was);
    } else {
      count = Call("zip_unzip", {"case.zip", "out"});
    }
    const int save = os::OpenFolder(save_);
    const int64_t left = os::FreeBytes(save);
    os::Close(save);
    os::LimitFreeBytesForTests(-1);
    EXPECT_GT(count, 0);
    EXPECT_GE(left, int64_t(kUnzipFreeReserve)) << count << " entries unpacked";
    const std::string console = TakeConsole();
    EXPECT_NE(console.find(": the archive unpacks to more than the free space"), std::string::npos)
        << console.substr(0, 2000);
    EXPECT_EQ(TemporaryFiles(save_), 0);
  }
}

}  // namespace
