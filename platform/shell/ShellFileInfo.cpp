/*
 * Answers one flag combination by sorting the path into a file kind, whose value is the icon
 * index, and returning the shared list.
 */
#include "platform/shell/ShellFileInfo.h"

#include <cstring>
#include <string>

#include "platform/shell/SysImageList.h"

TImageListHandle* SHGetFileInfoA(const char* Path, uint32_t, SHFILEINFOA* Info, uint32_t InfoSize, uint32_t Flags)
{
  constexpr uint32_t served = SHGFI_SYSICONINDEX | SHGFI_SMALLICON;
  if ((Flags & served) != served)
    return nullptr;
  // A null or short record is left untouched, yet the list is still returned.
  if (Info && InfoSize >= sizeof(SHFILEINFOA)) {
    std::memset(Info, 0, sizeof(SHFILEINFOA));
    Info->iIcon = SysIconIndexOf(FileKindOf(Path ? std::string(Path) : std::string()));
  }
  return SysSmallImageList();
}
