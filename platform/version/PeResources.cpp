#include "platform/version/PeResources.h"

#include "platform/version/Bytes.h"

#include <algorithm>

using namespace stillcut_bytes;

namespace pe {

namespace {

struct Section
{
  uint32_t VirtualAddress;
  uint32_t VirtualSize;
  uint32_t SizeOfRawData;
  uint32_t PointerToRawData;
};

struct Image
{
  Bytes File;
  uint64_t SectionTable = 0;
  uint16_t SectionCount = 0;
  uint32_t ResourceRva = 0;
  uint32_t ResourceSize = 0;
};

std::optional<Image> ReadHeaders(Bytes file)
{
  if (!Fits(file, 0, 0x40) || file[0] != 'M' || file[1] != 'Z')
    return std::nullopt;
  const uint64_t pe = *U32(file, 0x3C);
  if (!Fits(file, pe, 24) || file[pe] != 'P' || file[pe + 1] != 'E' || file[pe + 2] != 0 || file[pe + 3] != 0)
    return std::nullopt;
  Image image;
  image.File = file;
  image.SectionCount = *U16(file, pe + 6);
  const uint16_t optionalSize = *U16(file, pe + 20);
  const uint64_t optional = pe + 24;
  if (!Fits(file, optional, optionalSize))
    return std::nullopt;
  const auto magic = U16(file, optional);
  uint64_t countAt = 0;
  if (magic == 0x10B)
    countAt = 92;
  else if (magic == 0x20B)
    countAt = 108;
  else
    return std::nullopt;
  // The resource table is the third data directory; the header must be long enough to hold it.
  const uint64_t resourceDir = countAt + 4 + 2 * 8;
  const auto count = U32(file, optional + countAt);
  if (!count || *count < 3 || resourceDir + 8 > optionalSize)
    return std::nullopt;
  image.ResourceRva = *U32(file, optional + resourceDir);
  image.ResourceSize = *U32(file, optional + resourceDir + 4);
  image.SectionTable = optional + optionalSize;
  if (!Fits(file, image.SectionTable, uint64_t{image.SectionCount} * 40))
    return std::nullopt;
  return image;
}

// The file bytes that hold [rva, rva + length) of the mapped image, or empty when some of them
// are not in the file.
Bytes MapRva(const Image& image, uint32_t rva, uint32_t length)
{
  for (uint16_t i = 0; i < image.SectionCount; ++i) {
    const uint64_t at = image.SectionTable + uint64_t{i} * 40;
    const Section s{*U32(image.File, at + 12), *U32(image.File, at + 8), *U32(image.File, at + 16),
                    *U32(image.File, at + 20)};
    const uint64_t mapped = s.VirtualSize ? s.VirtualSize : s.SizeOfRawData;
    if (rva < s.VirtualAddress || uint64_t{rva} - s.VirtualAddress >= mapped)
      continue;
    const uint64_t into = uint64_t{rva} - s.VirtualAddress;
    if (into + length > s.SizeOfRawData || into + length > mapped)
      return {};
    return Slice(image.File, uint64_t{s.PointerToRawData} + into, length);
  }
  return {};
}

// One level of the resource tree: the directory at `offset` of the resource section.
struct Directory
{
  Bytes Tree;
  uint64_t Offset;
  uint32_t Count;
};

std::optional<Directory> ReadDirectory(Bytes tree, uint64_t offset)
{
  const auto named = U16(tree, offset + 12);
  const auto ids = U16(tree, offset + 14);
  if (!named || !ids)
    return std::nullopt;
  // Entries that do not fit are not counted: a lying count cannot make us look past the section.
  const uint64_t room = (tree.size() - (offset + 16)) / 8;
  const uint64_t count = std::min<uint64_t>(uint64_t{*named} + *ids, room);
  return Directory{tree, offset, static_cast<uint32_t>(count)};
}

struct Entry
{
  uint32_t Name;
  uint32_t Target;
  bool HasId() const { return (Name & 0x80000000u) == 0; }
  bool IsDirectory() const { return (Target & 0x80000000u) != 0; }
  uint64_t TargetOffset() const { return Target & 0x7FFFFFFFu; }
};

Entry EntryAt(const Directory& dir, uint32_t index)
{
  const uint64_t at = dir.Offset + 16 + uint64_t{index} * 8;
  return {*U32(dir.Tree, at), *U32(dir.Tree, at + 4)};
}

// The entry of the directory with the numeric name `id`, or the nth entry without an id.
std::optional<Entry> PickEntry(const Directory& dir, std::optional<uint16_t> id, uint32_t nth)
{
  if (id) {
    for (uint32_t i = 0; i < dir.Count; ++i) {
      const Entry e = EntryAt(dir, i);
      if (e.HasId() && e.Name == *id)
        return e;
    }
    return std::nullopt;
  }
  if (nth >= dir.Count)
    return std::nullopt;
  return EntryAt(dir, nth);
}

} // namespace

bool IsPeFile(std::span<const uint8_t> file)
{
  return ReadHeaders(file).has_value();
}

std::span<const uint8_t> FindResource(std::span<const uint8_t> file, uint16_t type,
                                      std::optional<uint16_t> id, uint32_t nth)
{
  const auto image = ReadHeaders(file);
  if (!image || image->ResourceRva == 0 || image->ResourceSize < 16)
    return {};
  const Bytes tree = MapRva(*image, image->ResourceRva, image->ResourceSize);
  if (tree.empty())
    return {};

  // The tree has exactly three levels; a directory entry where data is due (or the reverse) ends
  // the search, so a tree that points back into itself cannot send us round in circles.
  const auto types = ReadDirectory(tree, 0);
  if (!types)
    return {};
  const auto typeEntry = PickEntry(*types, type, 0);
  if (!typeEntry || !typeEntry->IsDirectory())
    return {};
  const auto names = ReadDirectory(tree, typeEntry->TargetOffset());
  if (!names)
    return {};
  const auto nameEntry = PickEntry(*names, id, nth);
  if (!nameEntry || !nameEntry->IsDirectory())
    return {};
  const auto languages = ReadDirectory(tree, nameEntry->TargetOffset());
  if (!languages)
    return {};
  const auto languageEntry = PickEntry(*languages, std::nullopt, 0);
  if (!languageEntry || languageEntry->IsDirectory())
    return {};
  const auto dataRva = U32(tree, languageEntry->TargetOffset());
  const auto dataSize = U32(tree, languageEntry->TargetOffset() + 4);
  if (!dataRva || !dataSize || *dataSize == 0)
    return {};
  return MapRva(*image, *dataRva, *dataSize);
}

} // namespace pe
