#include "about/VersionLines.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/version/VersionInfo.h"

const std::array<const char*, 10> VersionKeys = {
    "CompanyName",   "ProductName", "FileDescription", "ProductVersion",   "FileVersion",
    "LegalCopyright", "Comments",   "InternalName",    "OriginalFilename", "LegalTrademarks"};

int VersionLineOfKey(int keyPosition)
{
  // ProductVersion and FileVersion share the version line; the keys after them move up by one.
  return keyPosition <= 3 ? keyPosition : keyPosition - 1;
}

namespace {

// The value's text as the value buffer holds it: up to its zero, no more than the given length in
// bytes, and no more than the buffer's 256 characters. The text is UTF-8 (the block's converter
// writes nothing else), so a character is counted at its first byte and never split.
std::string ValueText(const char* value, uint32_t length)
{
  constexpr size_t BufferChars = 256;
  size_t n = 0;
  size_t characters = 0;
  while (n < length && value[n] != '\0') {
    if ((static_cast<unsigned char>(value[n]) & 0xC0) != 0x80 && ++characters > BufferChars)
      break;
    ++n;
  }
  return std::string(value, n);
}

} // namespace

TVersionLines ReadVersionLines(const std::string& FileName)
{
  TVersionLines result;
  uint32_t handle = 0;
  const uint32_t size = GetFileVersionInfoSizeA(FileName.c_str(), &handle);
  if (size == 0)
    return result;

  result.Result = TVersionRead::Stop;
  std::vector<uint8_t> block(size_t{size} + 10);
  // A block that could not be read is as unusable as one without a root.
  if (!GetFileVersionInfoA(FileName.c_str(), 0, size, block.data()))
    return result;
  void* value = nullptr;
  uint32_t length = 0;
  if (!VerQueryValueA(block.data(), "\\", &value, &length))
    return result;
  // Less than one whole entry gives no language and code page: as good as no table.
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4)
    return result;
  uint16_t translation[2];
  std::memcpy(translation, value, sizeof translation);

  char table[9];
  std::snprintf(table, sizeof table, "%04X%04X", translation[0], translation[1]);
  for (int key = 0; key < static_cast<int>(VersionKeys.size()); ++key) {
    const std::string path = std::string("\\StringFileInfo\\") + table + "\\" + VersionKeys[key];
    if (!VerQueryValueA(block.data(), path.c_str(), &value, &length) || length == 0)
      continue;
    const std::string text = ValueText(static_cast<const char*>(value), length);
    std::string& line = result.Lines[VersionLineOfKey(key)];
    if (key == 3)
      line = "Version " + text;
    else if (key == 4)
      line += " (Build " + text + ")";
    else
      line = text;
  }
  result.Result = TVersionRead::Read;
  return result;
}
