#pragma once
// The tree of Microsoft's version resource (VS_VERSIONINFO): nodes of a length, a value length, a
// type (0 binary, 1 text), a UTF-16 key and a value, each node and value aligned on four bytes
// from the block's start, children following the value up to the node's end.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

struct TVersionNode
{
  uint64_t Offset = 0;      // of the node in the block
  uint64_t End = 0;         // one past the node's last byte
  uint16_t Type = 0;        // 1 for a text value, 0 for a binary one
  uint64_t KeyOffset = 0;   // first UTF-16 unit of the key
  uint64_t KeyUnits = 0;    // key length in units, without its terminating zero
  uint64_t ValueOffset = 0; // first byte of the value
  uint64_t ValueBytes = 0;  // value length in bytes, cut at the node's end
  uint64_t ChildrenOffset = 0;
};

// The node that starts at `offset`, when its header, key and length fit inside `limit` bytes of
// the block.
std::optional<TVersionNode> ReadVersionNode(std::span<const uint8_t> block, uint64_t offset, uint64_t limit);

// The root node when the block holds a VS_VERSION_INFO node that fits in it.
std::optional<TVersionNode> ReadVersionRoot(std::span<const uint8_t> block);

// The node reached from the root by a backslash-separated path of keys ("\" is the root itself,
// "\StringFileInfo\040C04E4\ProductName" a string), keys compared without regard to ASCII case.
std::optional<TVersionNode> FindVersionNode(std::span<const uint8_t> block, std::string_view path);
