// exiv2 0.27 writes a PNG's EXIF only as the old "Raw profile type exif" text; the eXIf chunk of
// the PNG specification (Extensions 1.5.0, now part of the third edition) is a few bytes, so it is
// written here.
#include "export/PngExif.h"

#include <cstring>

#include <libdeflate.h>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kHeaderChunkEnd = 8 + 4 + 4 + 13 + 4; // signature; IHDR's length, type, data, CRC

void PutBig32(uint8_t* To, uint32_t Value)
{
  To[0] = static_cast<uint8_t>(Value >> 24);
  To[1] = static_cast<uint8_t>(Value >> 16);
  To[2] = static_cast<uint8_t>(Value >> 8);
  To[3] = static_cast<uint8_t>(Value);
}

} // namespace

bool AddPngExif(std::vector<uint8_t>& Png, const std::vector<uint8_t>& Tiff)
{
  if (Png.size() < kHeaderChunkEnd || std::memcmp(Png.data(), kSignature, 8) != 0 ||
      std::memcmp(Png.data() + 12, "IHDR", 4) != 0 || Tiff.empty() || Tiff.size() > 0x7FFFFFFFu)
    return false;
  // Length, type, data, and the CRC of type and data.
  std::vector<uint8_t> chunk(4 + 4 + Tiff.size() + 4);
  PutBig32(chunk.data(), static_cast<uint32_t>(Tiff.size()));
  std::memcpy(chunk.data() + 4, "eXIf", 4);
  std::memcpy(chunk.data() + 8, Tiff.data(), Tiff.size());
  PutBig32(chunk.data() + 8 + Tiff.size(), libdeflate_crc32(0, chunk.data() + 4, 4 + Tiff.size()));
  Png.insert(Png.begin() + kHeaderChunkEnd, chunk.begin(), chunk.end());
  return true;
}
