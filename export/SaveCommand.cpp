/*
 * Works out names and kinds for saving a frame: a name proposed from the video's, the extension a
 * chosen name lacks, and the kind of file a filter entry stands for. The entry numbers 1 to 7 are
 * shared by CompleteExtension's switch and FilterKind's table, so the two must change together.
 */
#include "export/SaveCommand.h"

#include "platform/paths/Paths.h"

namespace {

// Byte length of the last Count characters of the UTF-8 text Text (all of it when shorter).
size_t TailBytes(const std::string& Text, size_t Count)
{
  size_t at = Text.size();
  for (size_t n = 0; n < Count && at > 0; ++n) {
    --at;
    // Bytes of the form 10xxxxxx continue a UTF-8 character; going back to its lead byte keeps the
    // cut from splitting it.
    while (at > 0 && (static_cast<unsigned char>(Text[at]) & 0xC0) == 0x80)
      --at;
  }
  return Text.size() - at;
}

} // namespace

std::string ProposedSaveName(const std::string& VideoFileName, int32_t SelCount)
{
  const std::string name = RemoveFileExt(ExtractFileName(VideoFileName)) + "_00000";
  // Without sign; widened first so that the most negative count has a magnitude.
  const int64_t count = SelCount;
  const std::string digits = std::to_string(count < 0 ? -count : count);
  // With clip.mp4 and 42, clip_00000 loses 2 characters and becomes clip_00042; 1234567 gives
  // cli1234567.
  return name.substr(0, name.size() - TailBytes(name, digits.size())) + digits;
}

std::string CompleteExtension(const std::string& FileName, int FilterIndex)
{
  const TPictureKind kind = PictureKindOf(FileName);
  const bool modernEntry = FilterIndex >= 5 && FilterIndex <= 7;
  const bool modernName = kind == TPictureKind::Webp || kind == TPictureKind::Avif || kind == TPictureKind::Jxl;
  // BMP and JPEG names stand under any entry: shot.jpg stays under entry 3, but shot.png under
  // entry 1 becomes shot.png.jpg.
  if (kind == TPictureKind::Bmp || kind == TPictureKind::Jpeg ||
      (kind == TPictureKind::Png && (FilterIndex == 3 || FilterIndex == kPng16FilterIndex || modernEntry)) ||
      (modernName && modernEntry))
    return FileName;
  switch (FilterIndex) {
  case 1: return FileName + ".jpg";
  case 2: return FileName + ".bmp";
  case 3:
  case kPng16FilterIndex: return FileName + ".png";
  case 5: return FileName + ".webp";
  case 6: return FileName + ".avif";
  case 7: return FileName + ".jxl";
  default: return FileName;
  }
}

TPictureKind FilterKind(int FilterIndex)
{
  static const TPictureKind kinds[] = {TPictureKind::Jpeg, TPictureKind::Bmp,  TPictureKind::Png, TPictureKind::Png16,
                                       TPictureKind::Webp, TPictureKind::Avif, TPictureKind::Jxl};
  return FilterIndex >= 1 && FilterIndex <= 7 ? kinds[FilterIndex - 1] : TPictureKind::None;
}
