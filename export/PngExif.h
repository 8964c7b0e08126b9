#pragma once
#include <cstdint>
#include <vector>

// Puts an eXIf chunk holding Tiff (an EXIF TIFF structure, see ExifBlock.h) into the PNG file Png,
// right after its header chunk, where readers look for it before the pixels. False, the file
// unchanged, when Png does not start with a PNG signature and its IHDR chunk or Tiff is empty or
// larger than a chunk holds.
bool AddPngExif(std::vector<uint8_t>& Png, const std::vector<uint8_t>& Tiff);
