// How a stream's description says its pictures are shown: the turn a display matrix asks for,
// the display size of non-square pixels, the colours assumed where a stream names none.

#include <gtest/gtest.h>

#include <QImage>

#include "engine/picture/PictureMaker.h"
#include "engine/picture/StreamPicture.h"

extern "C" {
#include <libavutil/display.h>
}

namespace {

struct TurnCase
{
  // Becomes the end of the test's name, where gtest takes only letters, digits and underscores,
  // and no name twice.
  const char* name;
  double clockwise; // as FFmpeg's av_display_rotation_set takes it
  bool hflip;
  // Rotation and mirrored describe one order of work: mirror first, then turn. The matrix is built
  // the other way round, turn first and flip after, so a case with both expects another angle than
  // it sets.
  int rotation; // what the picture must be turned, clockwise
  bool mirrored;
};

class DisplayMatrixTurnTest : public ::testing::TestWithParam<TurnCase>
{
};

// Where the pixel at (x, y) of a w x h picture goes once mirrored (left to right) and turned
// clockwise.
QPoint Placed(int x, int y, int w, int h, int rotation, bool mirrored)
{
  // The mirroring comes first because the turn below reads the mirrored x; swapped, the quarter
  // turns would land elsewhere.
  if (mirrored)
    x = w - 1 - x;
  // w and h are the sizes before the turn. In a 5 x 3 picture the top left pixel (0, 0) goes to
  // (2, 0) at 90, the top right of a picture 3 wide, and to (0, 4) at 270, its bottom left.
  switch (rotation) {
  case 90: return {h - 1 - y, x};
  case 180: return {w - 1 - x, h - 1 - y};
  case 270: return {y, w - 1 - x};
  default: return {x, y};
  }
}

} // namespace

TEST_P(DisplayMatrixTurnTest, GivesTheTurnPlayersApply)
{
  const TurnCase& c = GetParam();
  int32_t matrix[9];
  // Setting the rotation writes the whole matrix, so the flip has to come after it or it would be
  // lost.
  av_display_rotation_set(matrix, c.clockwise);
  av_display_matrix_flip(matrix, c.hflip ? 1 : 0, 0);
  // Both start at values no case expects, -1 and the opposite flag, so an output the call leaves
  // unwritten fails the checks below.
  int rotation = -1;
  bool mirrored = !c.mirrored;
  ASSERT_TRUE(DisplayMatrixTurn(matrix, rotation, mirrored));
  EXPECT_EQ(rotation, c.rotation);
  EXPECT_EQ(mirrored, c.mirrored);
}

// For the turned_then_mirrored case, follow the corner (0, 0) of a 5 x 3 picture: turned by 90 it
// is at (2, 0), and mirrored across the new width of 3 it is at (0, 0). Mirrored first it is at
// (4, 0), and a turn of 270 brings it to (0, 0) as well, hence the expected 270.
INSTANTIATE_TEST_SUITE_P(Matrices, DisplayMatrixTurnTest,
                         ::testing::Values(TurnCase{"upright", 0, false, 0, false},
                                           // A phone held upright stores a picture to be turned a quarter clockwise.
                                           TurnCase{"phone_portrait", 90, false, 90, false},
                                           TurnCase{"upside_down", 180, false, 180, false},
                                           TurnCase{"phone_portrait_reversed", -90, false, 270, false},
                                           TurnCase{"mirror", 0, true, 0, true},
                                           // Turned, then mirrored: the same as mirrored, then turned the other way.
                                           TurnCase{"turned_then_mirrored", 90, true, 270, true},
                                           TurnCase{"turned_back_then_mirrored", -90, true, 90, true},
                                           TurnCase{"mirror_upside_down", 180, true, 180, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// At 45 degrees the matrix mixes x and y in equal parts, which no choice of quarter turn and
// mirroring can express; the answer must be false, not the nearest turn.
TEST(DisplayMatrixTurn, RefusesAMatrixThatIsNoQuarterTurn)
{
  int32_t matrix[9];
  av_display_rotation_set(matrix, 45);
  int rotation = 0;
  bool mirrored = false;
  EXPECT_FALSE(DisplayMatrixTurn(matrix, rotation, mirrored));
}

TEST(TurnPicture, MovesEveryPixelWhereTheTurnPutsItAndKeepsItsValue)
{
  // Pixels of four bytes and of eight, so that a turn moving pixels by a fixed size would show.
  for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGBA64}) {
    // Unequal sides make a swapped width and height visible.
    QImage picture(5, 3, format);
    // Red grows with x and green with y, in steps wide enough to stay apart when a format keeps
    // only 8 bits (1000 of 65535 is nearly 4 of 255), so each pixel has its own colour. Alpha is
    // full because RGB32 keeps none.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        picture.setPixelColor(x, y, QColor::fromRgba64(static_cast<quint16>(1000 * x + 1), static_cast<quint16>(900 * y + 7),
                                                       static_cast<quint16>(x * y * 311), 0xffff));
    for (int rotation : {0, 90, 180, 270})
      for (bool mirrored : {false, true}) {
        SCOPED_TRACE(testing::Message() << "format " << format << ", " << rotation << (mirrored ? " mirrored" : ""));
        const QImage turned = TurnPicture(picture, rotation, mirrored);
        const bool across = rotation == 90 || rotation == 270;
        // These must hold before the pixels are read, as the places computed below would otherwise
        // lie outside the turned picture.
        ASSERT_EQ(turned.width(), across ? 3 : 5);
        ASSERT_EQ(turned.height(), across ? 5 : 3);
        EXPECT_EQ(turned.format(), format);
        for (int y = 0; y < 3; ++y)
          for (int x = 0; x < 5; ++x) {
            const QPoint to = Placed(x, y, 5, 3, rotation, mirrored);
            // The wanted value is read back from the source picture, not from the formula above,
            // so rounding to the format's depth does not count as a difference.
            EXPECT_EQ(turned.pixelColor(to).rgba64(), picture.pixelColor(x, y).rgba64()) << x << "," << y;
          }
      }
  }
}

TEST(DisplaySize, ScalesTheWidthByThePixelAspectAndKeepsTheHeight)
{
  struct Case
  {
    int w, h, num, den, displayW, displayH;
  };
  // 720 * 32 / 27 is 853.33, shown as 853. The stored size stays where the aspect has a zero term,
  // where the width would vanish (2 * 1 / 1000), and where it would grow too large (8192 * 2 =
  // 16384, 1000 * 40 = 40000).
  for (const Case& c : {Case{720, 480, 32, 27, 853, 480}, // a 16:9 DVD
                        Case{720, 480, 8, 9, 640, 480},   // a 4:3 DVD
                        Case{1440, 1080, 4, 3, 1920, 1080}, // HDV
                        Case{320, 240, 1, 1, 320, 240}, Case{320, 240, 0, 1, 320, 240},
                        Case{320, 240, 1, 0, 320, 240}, Case{2, 2, 1, 1000, 2, 2},
                        // A damaged header's aspect that would make a picture beyond any the engine takes.
                        Case{8192, 8192, 2, 1, 8192, 8192}, Case{1000, 10, 40, 1, 1000, 10}}) {
    int w = 0, h = 0;
    DisplaySize(c.w, c.h, c.num, c.den, w, h);
    EXPECT_EQ(w, c.displayW) << c.w << "x" << c.h << " at " << c.num << ":" << c.den;
    EXPECT_EQ(h, c.displayH) << c.w << "x" << c.h << " at " << c.num << ":" << c.den;
  }
}

TEST(EffectiveColours, UntaggedHdIsBt709AndUntaggedSdBt601AsPlayersAssume)
{
  EXPECT_EQ(EffectiveMatrix(AVCOL_SPC_UNSPECIFIED, 1280, 720), AVCOL_SPC_BT709);
  // Either side alone is enough: 1025 is one past the widest SD width, and 577 below is one past
  // the tallest SD height. 1024 x 576 is still SD.
  EXPECT_EQ(EffectiveMatrix(AVCOL_SPC_UNSPECIFIED, 1025, 480), AVCOL_SPC_BT709);
  EXPECT_EQ(EffectiveMatrix(AVCOL_SPC_UNSPECIFIED, 720, 577), AVCOL_SPC_BT709);
  EXPECT_EQ(EffectiveMatrix(AVCOL_SPC_UNSPECIFIED, 1024, 576), AVCOL_SPC_SMPTE170M);
  // The reserved value names no matrix, so it is treated like an unspecified one.
  EXPECT_EQ(EffectiveMatrix(AVCOL_SPC_RESERVED, 720, 480), AVCOL_SPC_SMPTE170M);
  // A named matrix stands, whatever the size.
  EXPECT_EQ(EffectiveMatrix(AVCOL_SPC_BT470BG, 1920, 1080), AVCOL_SPC_BT470BG);
  EXPECT_EQ(EffectiveMatrix(AVCOL_SPC_BT709, 320, 240), AVCOL_SPC_BT709);
  EXPECT_EQ(EffectivePrimaries(AVCOL_PRI_UNSPECIFIED, 1920, 1080), AVCOL_PRI_BT709);
  EXPECT_EQ(EffectivePrimaries(AVCOL_PRI_UNSPECIFIED, 720, 576), AVCOL_PRI_SMPTE170M);
  EXPECT_EQ(EffectivePrimaries(AVCOL_PRI_BT2020, 720, 576), AVCOL_PRI_BT2020);
}

TEST(ColourDescription, NamesThePrimariesTheHdrTransferAndTheBits)
{
  struct Case
  {
    AVColorPrimaries primaries;
    AVColorTransferCharacteristic transfer;
    int width, bits;
    const char* text;
  };
  for (const Case& c : {Case{AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084, 3840, 10, "BT.2020 PQ 10 bits"},
                        Case{AVCOL_PRI_BT2020, AVCOL_TRC_ARIB_STD_B67, 1920, 10, "BT.2020 HLG 10 bits"},
                        Case{AVCOL_PRI_BT2020, AVCOL_TRC_BT2020_10, 1920, 10, "BT.2020 10 bits"},
                        Case{AVCOL_PRI_UNSPECIFIED, AVCOL_TRC_UNSPECIFIED, 1920, 8, "BT.709 8 bits"},
                        Case{AVCOL_PRI_UNSPECIFIED, AVCOL_TRC_UNSPECIFIED, 720, 8, "BT.601 8 bits"},
                        Case{AVCOL_PRI_BT709, AVCOL_TRC_BT709, 720, 12, "BT.709 12 bits"}}) {
    TStreamPicture p;
    p.StoredWidth = c.width;
    // A 16:9 height, since untagged primaries are guessed from the stored size: 1920 gives 1080
    // and so BT.709, 720 gives 405 and so BT.601.
    p.StoredHeight = c.width * 9 / 16;
    p.Colour.Primaries = c.primaries;
    p.Colour.Transfer = c.transfer;
    p.Bits = c.bits;
    // Only PQ and HLG add a word between primaries and bits; the BT.2020 10-bit transfer adds
    // none.
    EXPECT_EQ(ColourDescription(p), c.text);
  }
}

TEST(CarriesAlpha, CountsTransparencyOnlyWhereTheFourthChannelIsOne)
{
  EXPECT_TRUE(CarriesAlpha(AV_PIX_FMT_ARGB, AV_CODEC_ID_QTRLE));
  EXPECT_TRUE(CarriesAlpha(AV_PIX_FMT_RGBA, AV_CODEC_ID_PNG));
  EXPECT_TRUE(CarriesAlpha(AV_PIX_FMT_YUVA444P10LE, AV_CODEC_ID_PRORES));
  EXPECT_FALSE(CarriesAlpha(AV_PIX_FMT_YUV420P, AV_CODEC_ID_H264));
  // The fourth byte of a 32-bit bitmap in an AVI file means nothing; a palette is no transparency.
  EXPECT_FALSE(CarriesAlpha(AV_PIX_FMT_BGRA, AV_CODEC_ID_RAWVIDEO));
  EXPECT_FALSE(CarriesAlpha(AV_PIX_FMT_RGB32, AV_CODEC_ID_HUFFYUV));
  EXPECT_FALSE(CarriesAlpha(AV_PIX_FMT_PAL8, AV_CODEC_ID_RAWVIDEO));
  // The same codec carries alpha with ARGB above, so here it is the palette format that decides.
  EXPECT_FALSE(CarriesAlpha(AV_PIX_FMT_PAL8, AV_CODEC_ID_QTRLE));
}
