#pragma once
// The shell's file information call, as far as the program uses it: a file's index in the
// system's list of small file icons, and that list.

#include <cstdint>

class TImageListHandle;

constexpr uint32_t SHGFI_SMALLICON = 0x1;
constexpr uint32_t SHGFI_SYSICONINDEX = 0x4000;

struct SHFILEINFOA
{
  void* hIcon;
  int32_t iIcon;
  uint32_t dwAttributes;
  char szDisplayName[260];
  char szTypeName[80];
};

// With SHGFI_SYSICONINDEX | SHGFI_SMALLICON: sets Info->iIcon to the icon index of the file the
// path names (the path as given; the empty path too) and returns the system's small-icon list.
// Other flag sets are not served: the result is null. The rest of the record is zeroed.
TImageListHandle* SHGetFileInfoA(const char* Path, uint32_t FileAttributes, SHFILEINFOA* Info,
                                 uint32_t InfoSize, uint32_t Flags);
