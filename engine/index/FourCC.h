#pragma once
// Four-character codes as AVI files store them: the first character in the lowest byte.

#include <cstdint>

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
  return static_cast<uint32_t>(static_cast<unsigned char>(a)) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(d)) << 24);
}
