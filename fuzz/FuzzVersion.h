#pragma once
// What every version fuzz target does with a found resource: lays it out as a block and asks it
// for everything the About component asks for.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "platform/version/VersionInfo.h"

inline void QueryEverything(std::span<const uint8_t> resource)
{
  const uint32_t size = VersionBlockSize(resource);
  if (size == 0)
    return;
  std::vector<uint8_t> block(size);
  if (!MakeVersionBlock(resource, block))
    __builtin_trap();
  void* value = nullptr;
  uint32_t length = 0;
  VerQueryValueA(block.data(), "\\", &value, &length);
  std::string table = "040C04E4";
  if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
    const auto* t = static_cast<const uint8_t*>(value);
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", t[1], t[0], t[3], t[2]);
    table = text;
  }
  for (const char* key : {"CompanyName", "ProductName", "FileDescription", "ProductVersion", "FileVersion",
                          "LegalCopyright", "Comments", "InternalName", "OriginalFilename", "LegalTrademarks"}) {
    const std::string path = "\\StringFileInfo\\" + table + "\\" + key;
    if (VerQueryValueA(block.data(), path.c_str(), &value, &length) && length > 0) {
      // A text or binary value, it lies wholly inside the block.
      const auto* bytes = static_cast<const uint8_t*>(value);
      if (bytes < block.data() || bytes + length > block.data() + block.size())
        __builtin_trap();
    }
  }
}
