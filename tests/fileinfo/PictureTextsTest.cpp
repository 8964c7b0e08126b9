// The size panel as the pictures are shown (turned, at their display aspect, interlaced or not)
// and the lines that describe a stream's pictures: texts of their inputs alone.
#include <gtest/gtest.h>

#include "fileinfo/PictureTexts.h"
#include "fileinfo/StatusTexts.h"
#include "fixtures/FakeAviService.h"
#include "support/ProcessLocale.h"

namespace {

// The display size is passed as shown, after the turn: a 320x180 picture turned by 90 is given 180
// and 320. Mirrored keeps the default of its type.
TStreamPicture Picture(int storedWidth, int storedHeight, int displayWidth, int displayHeight, int rotation = 0,
                       TFieldOrder fields = TFieldOrder::Progressive)
{
  TStreamPicture picture;
  picture.StoredWidth = storedWidth;
  picture.StoredHeight = storedHeight;
  picture.DisplayWidth = displayWidth;
  picture.DisplayHeight = displayHeight;
  picture.Rotation = rotation;
  picture.Fields = fields;
  return picture;
}

// A turn of 90 or 270 swaps the stored sides first, and the display size is then compared with the
// result. So 720x480 turned by 90 reads 480x720, and its display size of 480x853 follows in
// brackets, while a phone's 180x320 matches and is not repeated.
TEST(PictureTexts, SizePanelTurnsTheStoredSizeAddsTheDisplaySizeWhenItDiffersAndMarksInterlacing)
{
  struct SizeCase
  {
    const char* what;
    // The size put in the stream's record, which here agrees with the stored size of the picture.
    int width, height;
    TStreamPicture picture;
    const char* text;
  };
  const SizeCase cases[] = {
    {"square pixels, upright", 320, 240, Picture(320, 240, 320, 240), "320x240 24 bits"},
    {"a phone's portrait video", 320, 180, Picture(320, 180, 180, 320, 90), "180x320 24 bits"},
    {"turned the other way", 320, 180, Picture(320, 180, 180, 320, 270), "180x320 24 bits"},
    {"upside down", 320, 180, Picture(320, 180, 320, 180, 180), "320x180 24 bits"},
    {"16:9 DVD", 720, 480, Picture(720, 480, 853, 480), "720x480 (853x480) 24 bits"},
    {"HDV", 1440, 1080, Picture(1440, 1080, 1920, 1080), "1440x1080 (1920x1080) 24 bits"},
    {"non-square pixels, turned", 720, 480, Picture(720, 480, 480, 853, 90), "480x720 (480x853) 24 bits"},
    {"interlaced, top field first", 720, 576, Picture(720, 576, 720, 576, 0, TFieldOrder::TopFirst),
     "720x576 24 bits entrelacé"},
    {"interlaced DVD, bottom field first", 720, 480, Picture(720, 480, 853, 480, 0, TFieldOrder::BottomFirst),
     "720x480 (853x480) 24 bits entrelacé"},
    // A description without a display size names none.
    {"display size unknown", 320, 240, Picture(320, 240, 0, 0), "320x240 24 bits"},
  };
  ForEachTextLocale([&cases] {
    for (const SizeCase& c : cases) {
      SCOPED_TRACE(c.what);
      const AVISTREAMINFOA info = FakeVideoInfo(c.width, c.height, 250);
      // The description is passed by pointer because it is optional; the next check passes null
      // and expects the same text as the call without it.
      EXPECT_EQ(FrameSizePanelText(info, &c.picture), c.text);
      // Without a description, the text the record alone gives.
      EXPECT_EQ(FrameSizePanelText(info, nullptr), FrameSizePanelText(info));
    }
  });
}

// The bits come from the record alone, as its image size times 8 over width times height, whatever
// the description says.
TEST(PictureTexts, SizePanelKeepsTheRecordsArithmetic)
{
  const TStreamPicture turned = Picture(320, 240, 240, 320, 90);
  // The record's width of 0 still makes the division throw, although the description has a usable
  // size.
  EXPECT_THROW(FrameSizePanelText(VideoRecord(0, 240, 230400, 250, 25, 1), &turned), EDivByZero);
  // 0x10000000 times 8 is 2 to the 31st, which wraps to -2147483648 in 32 signed bits. The 1x1 is
  // the record's size, not the description's 320x240; only the bracketed size comes from the
  // description.
  EXPECT_EQ(FrameSizePanelText(VideoRecord(1, 1, 0x10000000u, 250, 25, 1), &turned), "1x1 (240x320) -2147483648 bits");
}

TEST(PictureTexts, DisplaySizeRotationAndFieldOrderLines)
{
  ForEachTextLocale([] {
    // One picture is changed step by step below, so each check also relies on the fields set
    // before it.
    TStreamPicture picture = Picture(720, 480, 853, 480);
    EXPECT_EQ(DisplaySizeText(picture), "853x480");
    EXPECT_EQ(RotationText(picture), "rotation : 0°");
    EXPECT_EQ(FieldOrderText(picture), "progressif");
    picture.Rotation = 90;
    EXPECT_EQ(RotationText(picture), "rotation : 90°");
    picture.Rotation = 270;
    // Set only now, so the rotation lines above also show that an unmirrored picture gets no
    // suffix.
    picture.Mirrored = true;
    EXPECT_EQ(RotationText(picture), "rotation : 270°, miroir");
    picture.Fields = TFieldOrder::TopFirst;
    EXPECT_EQ(FieldOrderText(picture), "entrelacé (trame haute d'abord)");
    picture.Fields = TFieldOrder::BottomFirst;
    EXPECT_EQ(FieldOrderText(picture), "entrelacé (trame basse d'abord)");
  });
}

} // namespace
