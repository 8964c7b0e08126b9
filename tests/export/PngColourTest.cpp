// What PNG files say of their colours: the cICP chunk for pictures marked with colours an sRGB
// screen does not show as they are (BT.2020, PQ, HLG), sRGB for the pictures made for the screen
// and for marks that are sRGB's, nothing for deep pictures nobody marked. Read back by Python's
// struct and zlib, which check the CRCs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/PictureFile.h"
#include "export/PngWriter.h"
#include "fixtures/PngChunks.h"
#include "fixtures/TestPictures.h"
#include "engine/picture/PictureColour.h"
#include "support/TestMain.h"

namespace {

QImage Deep(int width, int height)
{
  return MakeTestFrame(width, height, 3).convertToFormat(QImage::Format_RGBA64);
}

QImage Marked(QImage picture, int primaries, int transfer)
{
  SetPictureColour(picture, TPictureColour{primaries, transfer});
  return picture;
}

// The colour chunks of the file, each as its type and data, and the type of the chunk that
// follows the header.
struct ColourChunks
{
  std::vector<std::pair<std::string, std::vector<uint8_t>>> found;
  std::string afterHeader;
};

ColourChunks Read(const QString& path)
{
  std::vector<TPngChunk> chunks;
  std::string error;
  EXPECT_TRUE(ReadPngChunks(path, chunks, error)) << error;
  ColourChunks c;
  for (const TPngChunk& chunk : chunks)
    if (chunk.Type == "cICP" || chunk.Type == "sRGB" || chunk.Type == "iCCP" || chunk.Type == "gAMA")
      c.found.emplace_back(chunk.Type, chunk.Data);
  if (chunks.size() > 1)
    c.afterHeader = chunks[1].Type;
  return c;
}

using Chunks = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

struct ColourCase
{
  const char* what;
  QImage picture;
  Chunks expected;
};

TEST(PngColour, FilesSayWhatTheirPicturesColoursAre)
{
  if (!PythonAvailable())
    GTEST_SKIP() << "no python3 to read the files";
  const QImage opaque = MakeTestFrame(37, 21, 5);
  const Chunks srgb = {{"sRGB", {0}}};
  const ColourCase cases[] = {
    {"8 bits, made for the screen", opaque, srgb},
    {"8 bits with alpha", opaque.convertToFormat(QImage::Format_ARGB32), srgb},
    {"16 bits, unmarked", Deep(37, 21), {}},
    {"16 bits of BT.2020 PQ", Marked(Deep(37, 21), 9, 16), {{"cICP", {9, 16, 0, 1}}}},
    {"16 bits of BT.2020 HLG", Marked(Deep(37, 21), 9, 18), {{"cICP", {9, 18, 0, 1}}}},
    {"16 bits of BT.2020 SDR", Marked(Deep(37, 21), 9, 14), {{"cICP", {9, 14, 0, 1}}}},
    {"16 bits of BT.709", Marked(Deep(37, 21), 1, 1), srgb},
    {"16 bits of SD BT.601", Marked(Deep(37, 21), 6, 6), srgb},
    {"a mark cleared again", Marked(Marked(opaque, 9, 16), 2, 2), srgb},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes;
    std::string failure;
    ASSERT_TRUE(EncodePng(c.picture, bytes, failure, {{"Comment", "texte"}})) << failure;
    const QString path = TestTempDir() + "/colour.png";
    WriteFileBytes(path, bytes);
    const ColourChunks read = Read(path);
    EXPECT_EQ(read.found, c.expected);
    // Right after the header, ahead of the texts and the pixels, as PNG asks.
    if (!c.expected.empty())
      EXPECT_EQ(read.afterHeader, c.expected.front().first);
  }
}

TEST(PngColour, ASmallerPictureKeepsItsColours)
{
  if (!PythonAvailable())
    GTEST_SKIP() << "no python3 to read the files";
  for (const bool deep : {true, false}) {
    SCOPED_TRACE(deep ? "16 bits" : "8 bits");
    const QImage big = Marked(deep ? Deep(64, 48) : MakeTestFrame(64, 48, 1), 9, 16);
    TWriteOptions options;
    options.MaxSize = TMaxSize{32, 0};
    const std::string path = (TestTempDir() + "/smaller.png").toStdString();
    std::string failure;
    TWrittenFile written;
    ASSERT_TRUE(WritePictureFile(path, big, options, failure, &written)) << failure;
    EXPECT_EQ(written.Width, 32);
    EXPECT_EQ(Read(QString::fromStdString(path)).found, (Chunks{{"cICP", {9, 16, 0, 1}}}));
  }
}

} // namespace
