// The version functions over resources built by code, PE files built by code and our own program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/VersionResource.h"
#include "platform/version/ElfSections.h"
#include "platform/version/IconResource.h"
#include "platform/version/VersionBlock.h"
#include "platform/version/VersionInfo.h"
#include "support/TestMain.h"

using namespace fixtures;

namespace {

// A block as GetFileVersionInfoA lays it out, for a resource that is not in a file.
std::vector<uint8_t> BlockOf(const ByteVector& resource)
{
  // The block is sized first and filled second. The checks are EXPECT because ASSERT returns
  // without a value, which a function with a result cannot do.
  std::vector<uint8_t> block(VersionBlockSize(resource));
  EXPECT_FALSE(block.empty());
  EXPECT_TRUE(MakeVersionBlock(resource, block));
  return block;
}

// The outcome of one query. After a failed one Pointer stays null and Text empty, so Found is what
// tells a missing key from an empty value.
struct Query
{
  bool Found = false;
  std::string Text;
  uint32_t Length = 0;
  const void* Pointer = nullptr;
};

// Pointer may lead into the block, so the block must outlive the Query and must not be resized
// while it is used. Text is a copy and has no such tie.
Query Ask(std::vector<uint8_t>& block, const char* path)
{
  Query q;
  void* value = nullptr;
  q.Found = VerQueryValueA(block.data(), path, &value, &q.Length);
  if (q.Found) {
    q.Pointer = value;
    // Read as a zero-terminated string, which suits string values only. For the root and
    // Translation, which are binary, callers use Pointer and Length instead.
    q.Text = static_cast<const char*>(value);
  }
  return q;
}

// The macro is a string literal, joined to the rest at compile time, so the tests look in the
// build folder whatever the working directory is.
std::string OwnProgram()
{
  return STILLCUT_BINARY_DIR "/app/Stillcut";
}

} // namespace

TEST(VerQueryValueA, GivesEachKeyOfTheStringTableAsUtf8Text)
{
  auto block = BlockOf(BuildVersionResource(CompleteVersion()));
  struct Case
  {
    const char* Path;
    const char* Text;
  } cases[] = {
      {"\\StringFileInfo\\040C04E4\\ProductName", "Stillcut"},
      {"\\StringFileInfo\\040C04E4\\FileDescription", "Copie d'images"},
      {"\\StringFileInfo\\040C04E4\\FileVersion", "1.3.0.0"},
      {"\\StringFileInfo\\040C04E4\\LegalCopyright", "Copyright \u00A9 2026 Stillcut"},
      {"\\StringFileInfo\\040C04E4\\LegalTrademarks", "Stillcut\u2122"},
      // Keys are compared without regard to case, and doubled separators are one.
      {"\\stringfileinfo\\040c04e4\\productname", "Stillcut"},
      {"\\StringFileInfo\\\\040C04E4\\ProductVersion", "1.0"},
  };
  for (const auto& c : cases) {
    const Query q = Ask(block, c.Path);
    EXPECT_TRUE(q.Found) << c.Path;
    EXPECT_EQ(q.Text, c.Text) << c.Path;
    // Length counts bytes of UTF-8 and the final zero: the trademark sign takes three bytes, so
    // "Stillcut" with it has length 8 + 3 + 1 = 12.
    EXPECT_EQ(q.Length, std::strlen(c.Text) + 1) << c.Path;
  }
}

TEST(VerQueryValueA, FailsForWhatTheBlockDoesNotHold)
{
  auto block = BlockOf(BuildVersionResource(CompleteVersion()));
  // In turn: a table that is not there, a key that is not there, a step below a string, a name one
  // letter too long and a name one letter too short. The last two show that keys must match in
  // full, not by their beginning.
  for (const char* path : {"\\StringFileInfo\\040904B0\\ProductName", "\\StringFileInfo\\040C04E4\\Nothing",
                           "\\StringFileInfo\\040C04E4\\ProductName\\Deeper", "\\VarFileInfo\\Translations",
                           "\\StringFileInfo\\040C04E4\\ProductNam"})
    EXPECT_FALSE(Ask(block, path).Found) << path;
}

TEST(VerQueryValueA, RootGivesTheFixedPartAndTranslationItsBytes)
{
  auto block = BlockOf(BuildVersionResource(CompleteVersion()));
  const Query root = Ask(block, "\\");
  ASSERT_TRUE(root.Found);
  // VS_FIXEDFILEINFO is 13 fields of four bytes, 52 in all, and starts with its signature.
  ASSERT_EQ(root.Length, 52u);
  uint32_t signature = 0;
  // Copied out rather than read through a cast pointer, so the test does not depend on how the
  // value is aligned in the block.
  std::memcpy(&signature, root.Pointer, 4);
  EXPECT_EQ(signature, 0xFEEF04BDu);

  const Query translation = Ask(block, "\\VarFileInfo\\Translation");
  ASSERT_TRUE(translation.Found);
  // One pair of 16-bit words, the language and then the code page. Together they spell the name of
  // the string table, 040C04E4.
  ASSERT_EQ(translation.Length, 4u);
  uint16_t pair[2];
  std::memcpy(pair, translation.Pointer, 4);
  EXPECT_EQ(pair[0], 0x040C);
  EXPECT_EQ(pair[1], 0x04E4);
}

TEST(VerQueryValueA, EmptyValuesAndValuesWithoutLength)
{
  TVersionContent content = With(CompleteVersion(), "Comments", "");
  // Silent has a text but a stated length of zero, and the stated length is what the query
  // reports. The empty Comments differs from it: its length is 1, for the final zero.
  content.Tables[0].Strings.push_back({"Silent", "ignored", uint16_t{0}});
  auto block = BlockOf(BuildVersionResource(content));
  const Query empty = Ask(block, "\\StringFileInfo\\040C04E4\\Comments");
  EXPECT_TRUE(empty.Found);
  EXPECT_EQ(empty.Text, "");
  EXPECT_EQ(empty.Length, 1u);
  const Query silent = Ask(block, "\\StringFileInfo\\040C04E4\\Silent");
  EXPECT_TRUE(silent.Found);
  EXPECT_EQ(silent.Length, 0u);
}

TEST(VerQueryValueA, EarlierTextsStayWhereTheyWereAfterLaterQueries)
{
  auto block = BlockOf(BuildVersionResource(CompleteVersion()));
  const Query first = Ask(block, "\\StringFileInfo\\040C04E4\\LegalCopyright");
  // The queries in between include one for a key that does not exist, so failures too must leave
  // earlier results alone.
  for (const char* key : {"CompanyName", "ProductName", "Comments", "LegalTrademarks", "Missing"})
    Ask(block, (std::string("\\StringFileInfo\\040C04E4\\") + key).c_str());
  const Query again = Ask(block, "\\StringFileInfo\\040C04E4\\LegalCopyright");
  // Both must hold: a repeated query gives the same address, and the bytes at the address given
  // first still read as the same text.
  EXPECT_EQ(first.Pointer, again.Pointer);
  EXPECT_EQ(std::string(static_cast<const char*>(first.Pointer)), "Copyright \u00A9 2026 Stillcut");
  // The texts live inside the block the caller owns.
  const auto* begin = block.data();
  EXPECT_GE(static_cast<const uint8_t*>(first.Pointer), begin);
  EXPECT_LT(static_cast<const uint8_t*>(first.Pointer), begin + block.size());
}

TEST(GetFileVersionInfoA, ReadsThePeFileAsWindowsDoes)
{
  // PE32 and PE32+ have optional headers of different sizes, so the resource table is found at a
  // different offset in each.
  for (bool pe32Plus : {false, true}) {
    const QString path = WriteBytes(TestTempDir(), QStringLiteral("tool.exe"),
                                    BuildPe({pe32Plus, BuildVersionResource(CompleteVersion()), qRgb(200, 30, 40)}));
    const QByteArray name = QFile::encodeName(path);
    // Starts at a value other than zero to show that the call itself sets the handle to 0.
    uint32_t handle = 77;
    const uint32_t size = GetFileVersionInfoSizeA(name.constData(), &handle);
    ASSERT_GT(size, 0u) << pe32Plus;
    EXPECT_EQ(handle, 0u);
    // The call is told size, not the ten spare bytes, so it must manage with exactly what it asked
    // for.
    std::vector<uint8_t> block(size + 10);
    ASSERT_TRUE(GetFileVersionInfoA(name.constData(), 0, size, block.data()));
    EXPECT_EQ(Ask(block, "\\StringFileInfo\\040C04E4\\ProductName").Text, "Stillcut");
    EXPECT_EQ(Ask(block, "\\StringFileInfo\\040C04E4\\InternalName").Text, "stillcut.example.org");
    // A buffer smaller than the size asked for is refused rather than overrun.
    EXPECT_FALSE(GetFileVersionInfoA(name.constData(), 0, size - 1, block.data()));

    const QImage icon = ExtractIconA(name.toStdString(), 0);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(32, 32));
    // The mask drops the alpha byte and leaves only red, green and blue to compare.
    EXPECT_EQ(icon.pixel(5, 7) & 0xFFFFFF, qRgb(200, 30, 40) & 0xFFFFFF);
    // The file was built with one icon, so index 1 is already past the end.
    EXPECT_TRUE(ExtractIconA(name.toStdString(), 1).isNull());
  }
}

TEST(GetFileVersionInfoSizeA, IsZeroForFilesWithoutVersionInformation)
{
  const QString dir = TestTempDir();
  // A well-formed PE file with an icon but no version resource, so the zero size comes from the
  // missing resource and not from a bad file.
  const QString bare = WriteBytes(dir, QStringLiteral("bare.exe"), BuildPe({false, std::nullopt, qRgb(1, 2, 3)}));
  const QString text = WriteBytes(dir, QStringLiteral("notes.txt"), ByteVector(500, 'a'));
  const QString empty = WriteBytes(dir, QStringLiteral("empty"), {});
  // The folder itself and a path that does not exist are asked about too: neither can be read as a
  // file, and both must give zero like the others.
  for (const QString& path : {bare, text, empty, dir, dir + QStringLiteral("/missing.exe")}) {
    uint32_t handle = 0;
    EXPECT_EQ(GetFileVersionInfoSizeA(QFile::encodeName(path).constData(), &handle), 0u) << path.toStdString();
  }
  EXPECT_TRUE(ExtractIconA(QFile::encodeName(text).toStdString(), 0).isNull());
}

// A version resource that is not a VS_VERSION_INFO node (or is cut short) is read, and then every
// query of its block fails, the root's first.
TEST(GetFileVersionInfoA, GivesABlockWithoutRootForAResourceThatIsNotVersionInformation)
{
  TVersionContent wrongRoot = CompleteVersion();
  // The last character is the digit zero in place of the letter O. The key keeps its length, so
  // only the comparison of the text can reject it.
  wrongRoot.RootKey = "VS_VERSION_INF0";
  ByteVector cut = BuildVersionResource(CompleteVersion());
  cut.resize(cut.size() / 2);
  // A wrong key, a resource cut to half its size and a single byte: the last is too short even for
  // the header of a node.
  for (const ByteVector& resource : {BuildVersionResource(wrongRoot), cut, ByteVector{1}}) {
    const QString path = WriteBytes(TestTempDir(), QStringLiteral("wrong.exe"), BuildPe({false, resource, std::nullopt}));
    const QByteArray name = QFile::encodeName(path);
    uint32_t handle = 0;
    const uint32_t size = GetFileVersionInfoSizeA(name.constData(), &handle);
    // The size is not zero because a resource is present; what it contains only matters once the
    // block is queried.
    ASSERT_GT(size, 0u);
    // Filled with 0xAA so that bytes the call leaves unwritten do not pass for zeros.
    std::vector<uint8_t> block(size + 10, 0xAA);
    ASSERT_TRUE(GetFileVersionInfoA(name.constData(), 0, size, block.data()));
    EXPECT_FALSE(Ask(block, "\\").Found);
    EXPECT_FALSE(Ask(block, "\\VarFileInfo\\Translation").Found);
    EXPECT_FALSE(Ask(block, "\\StringFileInfo\\040C04E4\\ProductName").Found);
  }
}

TEST(GetFileVersionInfoA, ReadsOurOwnProgram)
{
  const std::string program = OwnProgram();
  // The program is a separate build target, so its absence stops the test here with a hint instead
  // of a puzzling zero size below.
  ASSERT_TRUE(QFile::exists(QString::fromStdString(program))) << "build the Stillcut target first";
  uint32_t handle = 0;
  const uint32_t size = GetFileVersionInfoSizeA(program.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<uint8_t> block(size + 10);
  ASSERT_TRUE(GetFileVersionInfoA(program.c_str(), 0, size, block.data()));
  const Query translation = Ask(block, "\\VarFileInfo\\Translation");
  ASSERT_EQ(translation.Length, 4u);
  uint16_t pair[2];
  std::memcpy(pair, translation.Pointer, 4);
  EXPECT_EQ(pair[0], 0x040C);
  // 1252 is 0x04E4, the second half of the table name used in the queries below.
  EXPECT_EQ(pair[1], 1252);
  struct Case
  {
    const char* Key;
    const char* Text;
  } cases[] = {{"ProductName", "Stillcut"},     {"FileDescription", "Copie d'images"},
               {"ProductVersion", "1.0"},       {"FileVersion", "1.3.0.0"},
               {"Comments", ""},                {"OriginalFilename", ""},
               {"LegalTrademarks", ""},         {"CompanyName", "Stillcut"}};
  for (const auto& c : cases) {
    const Query q = Ask(block, (std::string("\\StringFileInfo\\040C04E4\\") + c.Key).c_str());
    EXPECT_TRUE(q.Found) << c.Key;
    EXPECT_EQ(q.Text, c.Text) << c.Key;
  }
  // InternalName must hold a bare host: some text, with no scheme before it and no path after it.
  const std::string host = Ask(block, "\\StringFileInfo\\040C04E4\\InternalName").Text;
  EXPECT_FALSE(host.empty());
  EXPECT_EQ(host.find("://"), std::string::npos);
  EXPECT_EQ(host.find('/'), std::string::npos);
  // Only the word is looked for, so the year and the owner can change without breaking the test.
  EXPECT_NE(Ask(block, "\\StringFileInfo\\040C04E4\\LegalCopyright").Text.find("Copyright"), std::string::npos);

  const QImage icon = ExtractIconA(program, 0);
  EXPECT_EQ(icon.size(), QSize(32, 32));
}

// Every way a file can lie about itself ends in "no version information" and "no icon", never in
// a read outside the file.
TEST(VersionReaders, SurviveCorruptPeFiles)
{
  const ByteVector good = BuildPe({false, BuildVersionResource(CompleteVersion()), qRgb(9, 9, 9)});
  const TPeLayout layout = PeLayout(false);
  // Writes v with its lowest byte first, as PE files store numbers: 0x80000000 becomes 00 00 00
  // 80. The bytes come in by value, so good stays intact, and nested calls add their changes to
  // one copy.
  auto patch32 = [](ByteVector bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return bytes;
  };
  // A resource directory is a header of 16 bytes and then entries of 8, with the target in the
  // second half of each. The targets of the first three entries are therefore at 20, 28 and 36,
  // and the two 16-bit entry counts at 12 and 14.
  const uint32_t rsrc = layout.ResourceStart;
  // In an entry's target the top bit marks a subdirectory and the rest is its offset, so
  // 0x80000000 leads back to the root at offset 0. In a section header the size of the data is at
  // 16 and its place in the file at 20. The 96 added to the optional header is where the data
  // directories of a PE32 file begin; PE32+ would need another value, which is why good and layout
  // are both made with false.
  struct Case
  {
    const char* What;
    ByteVector Bytes;
    bool Missing; // whether the lie hides the resource, or only adds noise around it
  } cases[] = {
      {"PE header beyond the file", patch32(good, 0x3C, 0xFFFFFFF0u), true},
      {"resource table beyond every section", patch32(good, layout.OptionalHeader + 96 + 16, 0x7FFFF000u), true},
      {"resource table larger than its section", patch32(good, layout.OptionalHeader + 96 + 20, 0x7FFFFFFFu), true},
      {"section data beyond the file", patch32(good, layout.SectionTable + 20, 0xFFFFFE00u), true},
      {"section larger than the file", patch32(good, layout.SectionTable + 16, 0xFFFFFFFFu), false},
      {"huge entry counts", patch32(good, rsrc + 12, 0xFFFFFFFFu), false},
      {"every type pointing back at the root",
       patch32(patch32(patch32(good, rsrc + 20, 0x80000000u), rsrc + 28, 0x80000000u), rsrc + 36, 0x80000000u), true},
      {"version type pointing outside the section", patch32(good, rsrc + 36, 0xFFFFFFF0u), true},
      {"more sections than the file holds", [&] {
         // The section count is a 16-bit field 6 bytes into the PE header, so this claims 65535
         // sections.
         ByteVector b = good;
         b[layout.PeHeader + 6] = 0xFF;
         b[layout.PeHeader + 7] = 0xFF;
         return b;
       }(), true},
  };
  const QString dir = TestTempDir();
  for (const auto& c : cases) {
    const QString path = WriteBytes(dir, QStringLiteral("bad.exe"), c.Bytes);
    uint32_t handle = 0;
    const uint32_t size = GetFileVersionInfoSizeA(QFile::encodeName(path).constData(), &handle);
    // Where the lie does not have to hide the resource, either answer is accepted. The icon is
    // asked for in every case without a check on the result: the call only has to return.
    if (c.Missing)
      EXPECT_EQ(size, 0u) << c.What;
    (void)ExtractIconA(QFile::encodeName(path).toStdString(), 0);
  }
  // Every truncation of a good file, read from memory the size of the truncation.
  for (size_t n = 0; n < good.size(); n += 7) {
    // Starts with an empty file. Steps of 7 (0, 7, 14, 21) put the cuts at odd and even offsets
    // alike, not just on field boundaries.
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
    const auto resource = FindVersionResource(cut);
    // The result is a view into cut, not a copy, so when something is found both its ends must lie
    // within that vector.
    EXPECT_TRUE(resource.empty() || (resource.data() >= cut.data() && resource.data() + resource.size() <= cut.data() + cut.size()));
    (void)ReadFileIcon(cut, 0);
  }
}

TEST(VersionReaders, FindNoRootInTruncatedOrLyingResources)
{
  const ByteVector resource = BuildVersionResource(CompleteVersion());
  // Every length from 0 to one byte short of the whole is tried; a single missing byte is enough
  // to lose the root.
  for (size_t n = 0; n < resource.size(); ++n) {
    const std::vector<uint8_t> cut(resource.begin(), resource.begin() + static_cast<ptrdiff_t>(n));
    EXPECT_FALSE(ReadVersionRoot(cut)) << n;
  }
  // A child whose length runs past its parent ends the parent's children there.
  ByteVector lying = resource;
  // Read from the intact resource to learn where the first child starts. The offset counts from
  // the start of the resource, so it also fits the copy.
  const auto root = ReadVersionRoot(resource);
  ASSERT_TRUE(root);
  // A node begins with its 16-bit length, so these two bytes make the first child claim 65535
  // bytes.
  lying[root->ChildrenOffset] = 0xFF;
  lying[root->ChildrenOffset + 1] = 0xFF;
  // The root is untouched, so a block can still be made; the damage shows only when a query goes
  // down to the children.
  auto block = BlockOf(lying);
  EXPECT_FALSE(Ask(block, "\\StringFileInfo\\040C04E4\\ProductName").Found);
}

TEST(ElfSections, FindsOurSectionsAndNothingElse)
{
  QFile program(QString::fromStdString(OwnProgram()));
  ASSERT_TRUE(program.open(QIODevice::ReadOnly));
  const QByteArray bytes = program.readAll();
  // The span only points into bytes, which must stay alive and unchanged while the sections are
  // looked up.
  const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
  EXPECT_FALSE(elf::FindSection(file, elf::VersionSection).empty());
  EXPECT_FALSE(elf::FindSection(file, elf::IconSection).empty());
  // This name and the next are beginnings of the real section name, so a match by prefix would
  // wrongly find something.
  EXPECT_TRUE(elf::FindSection(file, ".stillcut").empty());
  EXPECT_TRUE(elf::FindSection(file, ".stillcut.versio").empty());
  // Cut inside the section headers, the file has no sections at all.
  EXPECT_TRUE(elf::FindSection(file.first(file.size() - 8), elf::VersionSection).empty());
}

TEST(ElfSections, ReadTheVersionAndIconOfSmallElfFilesOfEveryKind)
{
  // The icon comes from the build folder, where it must have been generated before this test runs.
  QFile ico(QStringLiteral(STILLCUT_BINARY_DIR "/generated/stillcut.icon.ico"));
  ASSERT_TRUE(ico.open(QIODevice::ReadOnly));
  const QByteArray icoBytes = ico.readAll();
  const ByteVector icon(icoBytes.begin(), icoBytes.end());
  const ByteVector version = BuildVersionResource(CompleteVersion());
  for (bool is64 : {true, false})
    for (bool big : {false, true}) {
      // The same version and icon bytes go into all four files; only the word size and byte order
      // asked of BuildElf differ. The .text section comes first, so the reader has to go by name
      // and not take the first section.
      const ByteVector elf = BuildElf({{".text", ByteVector(16, 0x90)}, {".stillcut.version", version}, {".stillcut.icon", icon}}, is64, big);
      const QString path = WriteBytes(TestTempDir(), QStringLiteral("small"), elf);
      const QByteArray name = QFile::encodeName(path);
      uint32_t handle = 0;
      const uint32_t size = GetFileVersionInfoSizeA(name.constData(), &handle);
      ASSERT_GT(size, 0u) << is64 << big;
      // Exactly the size reported, with no spare room.
      std::vector<uint8_t> block(size);
      ASSERT_TRUE(GetFileVersionInfoA(name.constData(), 0, size, block.data()));
      EXPECT_EQ(Ask(block, "\\StringFileInfo\\040C04E4\\FileDescription").Text, "Copie d'images");
      EXPECT_EQ(ExtractIconA(name.toStdString(), 0).size(), QSize(32, 32)) << is64 << big;
      // Only the first icon: an ELF file holds one.
      EXPECT_TRUE(ExtractIconA(name.toStdString(), 1).isNull());
    }
  // Without the sections: no version information and no icon.
  const QString bare = WriteBytes(TestTempDir(), QStringLiteral("bare"), BuildElf({{".text", ByteVector(16, 0x90)}}));
  uint32_t handle = 0;
  EXPECT_EQ(GetFileVersionInfoSizeA(QFile::encodeName(bare).constData(), &handle), 0u);
  EXPECT_TRUE(ExtractIconA(QFile::encodeName(bare).toStdString(), 0).isNull());
}

// Writes the seed corpora of the fuzz targets (run by hand, with STILLCUT_FUZZ_SEEDS set to the
// fuzz/corpus folder of the source tree).
TEST(FuzzSeeds, DISABLED_Write)
{
  const QString root = qEnvironmentVariable("STILLCUT_FUZZ_SEEDS");
  // With an empty root the paths below would start at the top of the file system, so the test
  // stops before it creates anything.
  ASSERT_FALSE(root.isEmpty());
  QFile ico(QStringLiteral(STILLCUT_BINARY_DIR "/generated/stillcut.icon.ico"));
  QFile own(QStringLiteral(STILLCUT_BINARY_DIR "/generated/stillcut.version.bin"));
  ASSERT_TRUE(ico.open(QIODevice::ReadOnly) && own.open(QIODevice::ReadOnly));
  const QByteArray icoBytes = ico.readAll(), ownBytes = own.readAll();
  const ByteVector icon(icoBytes.begin(), icoBytes.end()), ownVersion(ownBytes.begin(), ownBytes.end());
  const ByteVector version = BuildVersionResource(CompleteVersion());
  // This variant has another table name and two language pairs, so its Translation value is 8
  // bytes long instead of 4.
  TVersionContent other = CompleteVersion("040904B0");
  other.Translation = Translation({{0x0409, 0x04B0}, {0x040C, 0x04E4}});

  // The folders have to exist before files are put in them. mkpath creates missing parents as well
  // and accepts folders that are already there, so the seeds can be written again.
  for (const QString& name : {QStringLiteral("fuzz_version_pe"), QStringLiteral("fuzz_version_elf"), QStringLiteral("fuzz_version_block")})
    QDir().mkpath(root + QLatin1Char('/') + name);
  const QString pe = root + QStringLiteral("/fuzz_version_pe");
  // These seeds cover both PE layouts, and a file without a version resource.
  WriteBytes(pe, QStringLiteral("pe32"), BuildPe({false, version, qRgb(10, 20, 30)}));
  WriteBytes(pe, QStringLiteral("pe32plus"), BuildPe({true, BuildVersionResource(other), qRgb(10, 20, 30)}));
  WriteBytes(pe, QStringLiteral("pe32-icon-only"), BuildPe({false, std::nullopt, qRgb(1, 2, 3)}));
  const QString elf = root + QStringLiteral("/fuzz_version_elf");
  WriteBytes(elf, QStringLiteral("elf64"), BuildElf({{".stillcut.version", ownVersion}, {".stillcut.icon", icon}}));
  // The two flags ask for 32 bits and big-endian order, the opposite of the seed before it on both
  // counts.
  WriteBytes(elf, QStringLiteral("elf32-big"), BuildElf({{".stillcut.version", version}}, false, true));
  const QString block = root + QStringLiteral("/fuzz_version_block");
  // These seeds are bare resources with no PE or ELF file around them, the same form that BlockOf
  // takes.
  WriteBytes(block, QStringLiteral("own"), ownVersion);
  WriteBytes(block, QStringLiteral("complete"), version);
  WriteBytes(block, QStringLiteral("two-tables"), BuildVersionResource(other));
}
