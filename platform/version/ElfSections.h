#pragma once
// Named sections of a Linux ELF file (32 or 64 bit, either byte order), found through the section
// header table and its string table.

#include <cstdint>
#include <span>
#include <string_view>

namespace elf {

// The sections in which our build stores the program's own version resource and icon file.
constexpr std::string_view VersionSection = ".stillcut.version";
constexpr std::string_view IconSection = ".stillcut.icon";

// True when the bytes start with the ELF identification.
bool IsElfFile(std::span<const uint8_t> file);

// The file bytes of the section called `name`; empty when there is none, when it occupies no file
// space, or when any header involved lies outside the file.
std::span<const uint8_t> FindSection(std::span<const uint8_t> file, std::string_view name);

} // namespace elf
