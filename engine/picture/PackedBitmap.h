#pragma once
// The frame engine's packed picture: the 40-byte header of a device-independent bitmap, then its
// pixels. The AVI stand-in hands frames out in this form.

#include <cstdint>

using DWORD = uint32_t;
using WORD = uint16_t;

#pragma pack(push, 1)
// The header of a packed device-independent bitmap; the pixels follow it.
struct BITMAPINFOHEADER
{
  DWORD biSize;
  int32_t biWidth;
  int32_t biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
#pragma pack(pop)

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
