// Arbitrary bytes as a Linux executable: the version resource and icon file of our sections.
#include <cstddef>
#include <cstdint>

#include "FuzzVersion.h"
#include "platform/version/ElfSections.h"
#include "platform/version/IconResource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::span<const uint8_t> file(data, size);
  QueryEverything(FindVersionResource(file));
  (void)ReadIcoFile(elf::FindSection(file, elf::IconSection));
  (void)elf::FindSection(file, ".shstrtab");
  return 0;
}
