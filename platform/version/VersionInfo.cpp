#include "platform/version/VersionInfo.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/version/Bytes.h"
#include "platform/version/ElfSections.h"
#include "platform/version/MappedFile.h"
#include "platform/version/PeResources.h"
#include "platform/version/VersionBlock.h"

using namespace stillcut_bytes;

namespace {

constexpr uint16_t VS_VERSION_INFO = 1;
// The block of a resource that is not version information: its length field, zero, and padding.
constexpr uint64_t UnusableBlockSize = 4;

uint64_t TextAreaOffset(uint64_t resourceLength)
{
  return Align4(resourceLength);
}

uint64_t BlockSize(uint64_t resourceLength)
{
  return TextAreaOffset(resourceLength) + 2 * resourceLength + 4;
}

// Appends the UTF-8 form of the UTF-16 units; a lone surrogate becomes U+FFFD. Writes at most
// three bytes per unit.
size_t Utf16ToUtf8(std::span<const uint8_t> units, uint8_t* out)
{
  size_t n = 0;
  auto put = [&](uint32_t cp) {
    if (cp < 0x80) {
      out[n++] = static_cast<uint8_t>(cp);
    } else if (cp < 0x800) {
      out[n++] = static_cast<uint8_t>(0xC0 | (cp >> 6));
      out[n++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out[n++] = static_cast<uint8_t>(0xE0 | (cp >> 12));
      out[n++] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
      out[n++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    } else {
      out[n++] = static_cast<uint8_t>(0xF0 | (cp >> 18));
      out[n++] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
      out[n++] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
      out[n++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    }
  };
  const size_t count = units.size() / 2;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t u = *U16(units, 2 * i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
      const uint32_t low = *U16(units, 2 * (i + 1));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        put(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    put((u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
  }
  return n;
}

} // namespace

std::span<const uint8_t> FindVersionResource(std::span<const uint8_t> file)
{
  if (pe::IsPeFile(file)) {
    // Windows asks for the resource named VS_VERSION_INFO; take the first one when it is not there.
    const auto resource = pe::FindResource(file, pe::RT_VERSION, VS_VERSION_INFO);
    return resource.empty() ? pe::FindResource(file, pe::RT_VERSION, std::nullopt, 0) : resource;
  }
  if (elf::IsElfFile(file))
    return elf::FindSection(file, elf::VersionSection);
  return {};
}

uint32_t VersionBlockSize(std::span<const uint8_t> resource)
{
  if (resource.empty())
    return 0;
  const auto root = ReadVersionRoot(resource);
  return static_cast<uint32_t>(root ? BlockSize(root->End) : UnusableBlockSize);
}

bool MakeVersionBlock(std::span<const uint8_t> resource, std::span<uint8_t> block)
{
  const uint32_t size = VersionBlockSize(resource);
  if (size == 0 || block.size() < size)
    return false;
  std::fill(block.begin(), block.begin() + size, uint8_t{0});
  // A resource without a VS_VERSION_INFO root leaves a block of length 0, in which every query
  // fails, the root's first.
  if (const auto root = ReadVersionRoot(resource))
    std::memcpy(block.data(), resource.data(), static_cast<size_t>(root->End));
  return true;
}

uint32_t GetFileVersionInfoSizeA(const char* FileName, uint32_t* Handle)
{
  if (Handle)
    *Handle = 0;
  if (!FileName)
    return 0;
  const TMappedFile file(FileName);
  return VersionBlockSize(FindVersionResource(file.Bytes()));
}

bool GetFileVersionInfoA(const char* FileName, uint32_t, uint32_t Len, void* Data)
{
  if (!FileName || !Data)
    return false;
  const TMappedFile file(FileName);
  return MakeVersionBlock(FindVersionResource(file.Bytes()), {static_cast<uint8_t*>(Data), Len});
}

bool VerQueryValueA(void* Block, const char* SubBlock, void** Buffer, uint32_t* Len)
{
  if (!Block || !SubBlock || !Buffer || !Len)
    return false;
  auto* bytes = static_cast<uint8_t*>(Block);
  // The block's first field is the resource's length; the rest of the layout follows from it.
  const uint64_t resourceLength = uint64_t{bytes[0]} | (uint64_t{bytes[1]} << 8);
  const std::span<const uint8_t> resource(bytes, static_cast<size_t>(resourceLength));
  const auto node = FindVersionNode(resource, SubBlock);
  if (!node)
    return false;
  if (node->Type != 1) {
    *Buffer = bytes + node->ValueOffset;
    *Len = static_cast<uint32_t>(node->ValueBytes);
    return true;
  }
  // The text ends at its first zero unit or at its given length, whichever comes first.
  auto units = resource.subspan(static_cast<size_t>(node->ValueOffset), static_cast<size_t>(node->ValueBytes & ~uint64_t{1}));
  for (size_t i = 0; i + 1 < units.size(); i += 2)
    if (units[i] == 0 && units[i + 1] == 0) {
      units = units.first(i);
      break;
    }
  uint8_t* text = bytes + TextAreaOffset(resourceLength) + 2 * node->ValueOffset;
  const size_t written = Utf16ToUtf8(units, text);
  text[written] = 0;
  *Buffer = text;
  *Len = node->ValueBytes == 0 ? 0 : static_cast<uint32_t>(written + 1);
  return true;
}
