#pragma once
// A file's icon, as Windows' ExtractIconA finds it: the icon groups of a PE file's resources, or
// the icon file that our build stores in a section of the program's ELF executable.

#include <QImage>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One picture of an icon: its directory entry and its data (a DIB as in .ico files, or a PNG).
struct TIconImage
{
  int Width = 0; // 256 where the directory byte is 0
  int Height = 0;
  uint8_t ColorCount = 0;
  uint16_t Planes = 0;
  uint16_t BitCount = 0;
  std::vector<uint8_t> Data;
};

// The picture of icon `index` that suits a 32 x 32 display best: the index-th icon group of a PE
// file, or (index 0 only) the icon file of our ELF section. None for any other file, or when any
// part of the way lies outside the file.
std::optional<TIconImage> ReadFileIcon(std::span<const uint8_t> file, unsigned index);

// The picture of an .ico file's bytes that suits a 32 x 32 display best.
std::optional<TIconImage> ReadIcoFile(std::span<const uint8_t> ico);

// The picture as an image; a null image when its data does not decode.
QImage DecodeIconImage(const TIconImage& icon);

// The file's icon number IconIndex at the system's icon size, 32 x 32; a null image when it has none.
QImage ExtractIconA(const std::string& FileName, unsigned IconIndex);
