#pragma once
// Bounds-checked reads of little- and big-endian integers from a byte span: a field that does not
// lie wholly inside the span gives no value instead of a read past its end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace stillcut_bytes {

using Bytes = std::span<const uint8_t>;

// True when [offset, offset + length) lies inside the span; no arithmetic can overflow.
inline bool Fits(Bytes data, uint64_t offset, uint64_t length)
{
  return offset <= data.size() && length <= data.size() - offset;
}

// The sub-span [offset, offset + length), or an empty span when it does not fit.
inline Bytes Slice(Bytes data, uint64_t offset, uint64_t length)
{
  if (!Fits(data, offset, length))
    return {};
  return data.subspan(static_cast<size_t>(offset), static_cast<size_t>(length));
}

// An unsigned integer of `size` bytes (1 to 8) at offset.
inline std::optional<uint64_t> ReadUInt(Bytes data, uint64_t offset, unsigned size, bool bigEndian = false)
{
  if (size == 0 || size > 8 || !Fits(data, offset, size))
    return std::nullopt;
  uint64_t value = 0;
  for (unsigned i = 0; i < size; ++i) {
    const unsigned shift = 8 * (bigEndian ? size - 1 - i : i);
    value |= static_cast<uint64_t>(data[static_cast<size_t>(offset) + i]) << shift;
  }
  return value;
}

inline std::optional<uint16_t> U16(Bytes data, uint64_t offset)
{
  const auto v = ReadUInt(data, offset, 2);
  return v ? std::optional<uint16_t>(static_cast<uint16_t>(*v)) : std::nullopt;
}

inline std::optional<uint32_t> U32(Bytes data, uint64_t offset)
{
  const auto v = ReadUInt(data, offset, 4);
  return v ? std::optional<uint32_t>(static_cast<uint32_t>(*v)) : std::nullopt;
}

// Rounds up to the next multiple of four (the alignment of the version resource's nodes).
constexpr uint64_t Align4(uint64_t offset)
{
  return (offset + 3) & ~uint64_t{3};
}

} // namespace stillcut_bytes
