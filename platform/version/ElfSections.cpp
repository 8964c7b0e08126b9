/*
 * Finds a section by name in the raw bytes of an ELF file. The identification bytes give word size
 * and byte order, the file header leads to the section headers, and one of those leads to the
 * string table that holds the names. A failed check on the way ends in an empty span. The result
 * points into the caller's bytes and lasts only as long as they do.
 */
#include "platform/version/ElfSections.h"

#include "platform/version/Bytes.h"

#include <algorithm>

using namespace stillcut_bytes;

namespace elf {

namespace {

// Such a section takes no space in the file, so its offset must not be used to read data.
constexpr uint32_t SHT_NOBITS = 8;
constexpr uint16_t SHN_XINDEX = 0xFFFF;

struct Layout
{
  bool Is64;
  bool Big;
  unsigned Word() const { return Is64 ? 8 : 4; }
};

struct SectionHeader
{
  uint32_t Name = 0;
  uint32_t Type = 0;
  uint64_t Offset = 0;
  uint64_t Size = 0;
  uint32_t Link = 0;
};

std::optional<SectionHeader> ReadHeader(Bytes file, const Layout& l, uint64_t at, uint64_t entrySize)
{
  const uint64_t needed = l.Is64 ? 0x40 : 0x28;
  // Refusing short entries, zero included, also protects the division by the entry size in
  // FindSection. Once the header fits, the reads below cannot come back empty.
  if (entrySize < needed || !Fits(file, at, needed))
    return std::nullopt;
  SectionHeader h;
  h.Name = static_cast<uint32_t>(*ReadUInt(file, at, 4, l.Big));
  h.Type = static_cast<uint32_t>(*ReadUInt(file, at + 4, 4, l.Big));
  h.Offset = *ReadUInt(file, at + (l.Is64 ? 0x18 : 0x10), l.Word(), l.Big);
  h.Size = *ReadUInt(file, at + (l.Is64 ? 0x20 : 0x14), l.Word(), l.Big);
  h.Link = static_cast<uint32_t>(*ReadUInt(file, at + (l.Is64 ? 0x28 : 0x18), 4, l.Big));
  return h;
}

} // namespace

bool IsElfFile(std::span<const uint8_t> file)
{
  return Fits(file, 0, 16) && file[0] == 0x7F && file[1] == 'E' && file[2] == 'L' && file[3] == 'F';
}

std::span<const uint8_t> FindSection(std::span<const uint8_t> file, std::string_view name)
{
  if (!IsElfFile(file))
    return {};
  const uint8_t cls = file[4], data = file[5];
  if ((cls != 1 && cls != 2) || (data != 1 && data != 2))
    return {};
  const Layout l{cls == 2, data == 2};
  const auto shoff = ReadUInt(file, l.Is64 ? 0x28 : 0x20, l.Word(), l.Big);
  const auto shentsize = ReadUInt(file, l.Is64 ? 0x3A : 0x2E, 2, l.Big);
  const auto shnum = ReadUInt(file, l.Is64 ? 0x3C : 0x30, 2, l.Big);
  const auto shstrndx = ReadUInt(file, l.Is64 ? 0x3E : 0x32, 2, l.Big);
  if (!shoff || !shentsize || !shnum || !shstrndx || *shoff == 0)
    return {};

  // With many sections the real count and string table index live in section 0.
  const auto first = ReadHeader(file, l, *shoff, *shentsize);
  if (!first)
    return {};
  // A stored count of 0 means that section 0 holds the real one in its size field.
  uint64_t count = *shnum ? *shnum : first->Size;
  const uint64_t strIndex = *shstrndx == SHN_XINDEX ? first->Link : *shstrndx;
  // No more headers than the file can hold, whatever the count says.
  count = std::min<uint64_t>(count, (file.size() - *shoff) / *shentsize);
  if (strIndex >= count)
    return {};
  const auto strHeader = ReadHeader(file, l, *shoff + strIndex * *shentsize, *shentsize);
  if (!strHeader || strHeader->Type == SHT_NOBITS)
    return {};
  const Bytes strings = Slice(file, strHeader->Offset, strHeader->Size);
  if (strings.empty())
    return {};

  // Section 0 is reserved and never a match.
  for (uint64_t i = 1; i < count; ++i) {
    const auto h = ReadHeader(file, l, *shoff + i * *shentsize, *shentsize);
    if (!h)
      return {};
    // The name needs room for its closing zero as well: ".stillcut.icon" takes 15 bytes.
    if (h->Name >= strings.size() || strings.size() - h->Name < name.size() + 1)
      continue;
    const auto* text = reinterpret_cast<const char*>(strings.data() + h->Name);
    // Without the test for the closing zero, a longer name that merely begins with the wanted one
    // would match.
    if (std::string_view(text, name.size()) != name || text[name.size()] != '\0')
      continue;
    if (h->Type == SHT_NOBITS)
      return {};
    return Slice(file, h->Offset, h->Size);
  }
  return {};
}

} // namespace elf
