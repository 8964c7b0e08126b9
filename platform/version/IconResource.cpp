/*
 * Picks one picture from a file's icon and turns it into an image. Both .ico files and PE icon
 * groups go through ReadDirectory and Choose; they differ in how the chosen entry leads to its
 * data, by file offset or by resource id. MakeImage copies that data out, and DecodeIconImage
 * hands it to the PNG or ICO decoder. A failure at one step passes on as an empty result, which
 * ExtractIconA returns as a null image.
 */
#include "platform/version/IconResource.h"

#include <cstdlib>
#include <cstring>

#include "platform/version/Bytes.h"
#include "platform/version/ElfSections.h"
#include "platform/version/MappedFile.h"
#include "platform/version/PeResources.h"

using namespace stillcut_bytes;

namespace {

// No real icon picture comes near this; a larger one is a lie of the file.
constexpr uint64_t MaxIconBytes = 4 * 1024 * 1024;

struct DirectoryEntry
{
  int Width, Height;
  uint8_t ColorCount;
  uint16_t Planes, BitCount;
  uint32_t Bytes;
  uint32_t Where; // file offset (.ico) or icon resource id (PE group)
};

// The group's entries, one at a time: `entrySize` is 16 in .ico files, 14 in PE icon groups.
std::vector<DirectoryEntry> ReadDirectory(Bytes dir, unsigned entrySize)
{
  std::vector<DirectoryEntry> entries;
  const auto reserved = U16(dir, 0);
  const auto type = U16(dir, 2);
  const auto count = U16(dir, 4);
  // A type field that could not be read also compares unequal to 1, so data too short for the
  // header ends here.
  if (!reserved || *reserved != 0 || type != 1 || !count)
    return entries;
  for (uint32_t i = 0; i < *count; ++i) {
    // Entries follow the 6 header bytes: entry 2 starts at 38 in an .ico file and at 34 in a PE
    // group.
    const uint64_t at = 6 + uint64_t{i} * entrySize;
    // A count larger than the data keeps the entries that fit and drops the rest.
    if (!Fits(dir, at, entrySize))
      break;
    DirectoryEntry e{};
    e.Width = dir[at] ? dir[at] : 256;
    e.Height = dir[at + 1] ? dir[at + 1] : 256;
    e.ColorCount = dir[at + 2];
    e.Planes = *U16(dir, at + 4);
    e.BitCount = *U16(dir, at + 6);
    e.Bytes = *U32(dir, at + 8);
    // Both layouts agree in their first 12 bytes; then comes a four-byte offset or a two-byte id.
    e.Where = entrySize == 16 ? *U32(dir, at + 12) : *U16(dir, at + 12);
    entries.push_back(e);
  }
  return entries;
}

// The entry closest to 32 x 32, the deeper colour first among equals.
const DirectoryEntry* Choose(const std::vector<DirectoryEntry>& entries)
{
  // The result points into the caller's vector, so that vector must outlive it; with no entries it
  // is null.
  const DirectoryEntry* best = nullptr;
  auto distance = [](const DirectoryEntry& e) { return std::abs(e.Width - 32) + std::abs(e.Height - 32); };
  // For example, 16 x 16 and 48 x 48 are both 32 away, so the one with more bits per pixel wins.
  // On a full tie the earlier entry stays.
  for (const auto& e : entries)
    if (!best || distance(e) < distance(*best) || (distance(e) == distance(*best) && e.BitCount > best->BitCount))
      best = &e;
  return best;
}

std::optional<TIconImage> MakeImage(const DirectoryEntry& e, Bytes data)
{
  // Data that was not found or did not fit arrives here as an empty span.
  if (data.empty() || data.size() > MaxIconBytes)
    return std::nullopt;
  TIconImage image;
  image.Width = e.Width;
  image.Height = e.Height;
  image.ColorCount = e.ColorCount;
  image.Planes = e.Planes;
  image.BitCount = e.BitCount;
  // The copy lets the picture outlive the mapped file it came from.
  image.Data.assign(data.begin(), data.end());
  return image;
}

// Writes the low byte first, as .ico files need: 0x1234 becomes 34 12.
void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
  PutU16(out, static_cast<uint16_t>(v));
  PutU16(out, static_cast<uint16_t>(v >> 16));
}

} // namespace

std::optional<TIconImage> ReadIcoFile(std::span<const uint8_t> ico)
{
  const auto entries = ReadDirectory(ico, 16);
  const DirectoryEntry* e = Choose(entries);
  if (!e)
    return std::nullopt;
  return MakeImage(*e, Slice(ico, e->Where, e->Bytes));
}

std::optional<TIconImage> ReadFileIcon(std::span<const uint8_t> file, unsigned index)
{
  if (pe::IsPeFile(file)) {
    // Without an id the index counts the groups in directory order; the group only lists pictures,
    // whose data are separate resources fetched by id below.
    const Bytes group = pe::FindResource(file, pe::RT_GROUP_ICON, std::nullopt, index);
    const auto entries = ReadDirectory(group, 14);
    const DirectoryEntry* e = Choose(entries);
    if (!e || e->Where > 0xFFFF)
      return std::nullopt;
    return MakeImage(*e, pe::FindResource(file, pe::RT_ICON, static_cast<uint16_t>(e->Where)));
  }
  if (elf::IsElfFile(file) && index == 0)
    return ReadIcoFile(elf::FindSection(file, elf::IconSection));
  return std::nullopt;
}

QImage DecodeIconImage(const TIconImage& icon)
{
  static const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const auto size = static_cast<int>(icon.Data.size());
  if (icon.Data.size() >= sizeof png && std::memcmp(icon.Data.data(), png, sizeof png) == 0)
    return QImage::fromData(icon.Data.data(), size, "PNG");
  // A DIB picture is decoded as a one-picture .ico file.
  std::vector<uint8_t> ico;
  PutU16(ico, 0);
  PutU16(ico, 1);
  PutU16(ico, 1);
  // A side of 256 does not fit in a byte and is stored as 0, the reverse of what ReadDirectory
  // does.
  ico.push_back(static_cast<uint8_t>(icon.Width >= 256 ? 0 : icon.Width));
  ico.push_back(static_cast<uint8_t>(icon.Height >= 256 ? 0 : icon.Height));
  ico.push_back(icon.ColorCount);
  ico.push_back(0);
  PutU16(ico, icon.Planes);
  PutU16(ico, icon.BitCount);
  PutU32(ico, static_cast<uint32_t>(icon.Data.size()));
  // The data starts at byte 22, right behind the header and the single entry.
  PutU32(ico, 6 + 16);
  ico.insert(ico.end(), icon.Data.begin(), icon.Data.end());
  return QImage::fromData(ico.data(), static_cast<int>(ico.size()), "ICO");
}

QImage ExtractIconA(const std::string& FileName, unsigned IconIndex)
{
  const TMappedFile file(FileName);
  // A file that could not be mapped gives empty bytes, which match neither format.
  const auto icon = ReadFileIcon(file.Bytes(), IconIndex);
  if (!icon)
    return {};
  const QImage image = DecodeIconImage(*icon);
  // Windows hands out icons at the system's icon size, 32 x 32.
  if (image.isNull() || image.size() == QSize(32, 32))
    return image;
  return image.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
