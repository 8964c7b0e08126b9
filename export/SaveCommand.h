#pragma once
#include <cstdint>
#include <string>

#include "export/PictureFile.h"

// The name proposed for a saved frame: the video's name part without its extension, then
// "_00000" whose end is overwritten by SelCount in decimal (more than five digits eat into the
// underscore and then the name). Characters, not bytes, are overwritten.
std::string ProposedSaveName(const std::string& VideoFileName, int32_t SelCount);

// FileName, with the extension of the chosen filter appended when it names no picture kind
// (extension neither ".bmp", ".jpg" nor ".jpeg"): ".jpg" for entry 1, ".bmp" for entry 2,
// ".png" for entries 3 and 4 (PNG 16 bits), ".webp", ".avif" and ".jxl" for entries 5, 6 and 7,
// nothing for any other entry. A ".png" name counts as a picture kind only under entries 3 and 4,
// and a ".webp", ".avif" or ".jxl" one only under entries 5 to 7 (where a ".png" one counts too),
// so the first four entries complete names as they always have.
std::string CompleteExtension(const std::string& FileName, int FilterIndex);

// The kind of file an entry of the save dialog's filter list (and of the export's type list)
// writes: 1 JPEG, 2 BMP, 3 PNG, 4 PNG 16 bits, 5 WebP, 6 AVIF, 7 JPEG XL; None for any other.
TPictureKind FilterKind(int FilterIndex);

// The entry of the save dialog's filter list that saves 16 bits a channel ("PNG 16 bits").
constexpr int kPng16FilterIndex = 4;
