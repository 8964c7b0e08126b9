#pragma once
// Resources of a Windows PE executable or DLL (PE32 and PE32+), read from the file's bytes the way
// the loader maps them: the resource directory of the optional header, a three-level tree (type,
// name, language) whose data entries hold addresses relative to the image.

#include <cstdint>
#include <optional>
#include <span>

namespace pe {

constexpr uint16_t RT_ICON = 3;
constexpr uint16_t RT_GROUP_ICON = 14;
constexpr uint16_t RT_VERSION = 16;

// True when the bytes start with a DOS header that points at a PE signature.
bool IsPeFile(std::span<const uint8_t> file);

// The data of resource `type`: the entry with the numeric name `id` when given, otherwise the
// `nth` entry of the type in directory order; the first language of that entry. Empty when the
// file has no such resource or any step of the way lies outside the file.
std::span<const uint8_t> FindResource(std::span<const uint8_t> file, uint16_t type,
                                      std::optional<uint16_t> id, uint32_t nth = 0);

} // namespace pe
