/*
 * Reads the version resource tree in place: nothing is copied, and a node is a set of offsets into
 * the block. FindVersionNode takes the root from ReadVersionRoot, then goes down one level per
 * path key, reading each child with ReadVersionNode and testing it with KeyEquals. A node's End is
 * the limit for its children, so a child whose length runs past its parent is rejected.
 */
#include "platform/version/VersionBlock.h"

#include "platform/version/Bytes.h"

#include <algorithm>
#include <string_view>

using namespace stillcut_bytes;

namespace {

constexpr std::u16string_view RootKey = u"VS_VERSION_INFO";

char16_t FoldAscii(char16_t c)
{
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool KeyEquals(std::span<const uint8_t> block, const TVersionNode& node, std::string_view key)
{
  // Equal lengths come first: they keep the loop inside the key and stop a prefix from matching.
  if (node.KeyUnits != key.size())
    return false;
  for (size_t i = 0; i < key.size(); ++i) {
    const char16_t unit = *U16(block, node.KeyOffset + 2 * i);
    // Keys are ASCII; a byte above 0x7F in the path never matches a key unit.
    const auto c = static_cast<unsigned char>(key[i]);
    if (c > 0x7F || FoldAscii(unit) != FoldAscii(static_cast<char16_t>(c)))
      return false;
  }
  return true;
}

} // namespace

std::optional<TVersionNode> ReadVersionNode(std::span<const uint8_t> block, uint64_t offset, uint64_t limit)
{
  // A limit beyond the block is cut to it, so an accepted node ends inside the block.
  limit = std::min<uint64_t>(limit, block.size());
  const auto length = U16(block, offset);
  const auto valueLength = U16(block, offset + 2);
  const auto type = U16(block, offset + 4);
  if (!length || !valueLength || !type || *length < 6 || offset + *length > limit)
    return std::nullopt;
  TVersionNode node;
  node.Offset = offset;
  node.End = offset + *length;
  node.Type = *type;
  node.KeyOffset = offset + 6;
  uint64_t at = node.KeyOffset;
  for (;; at += 2) {
    if (at + 2 > node.End)
      return std::nullopt;
    if (*U16(block, at) == 0)
      break;
  }
  node.KeyUnits = (at - node.KeyOffset) / 2;
  // For VS_VERSION_INFO at offset 0, the key starts at 6, its zero is at 36, and 38 rounds up to
  // 40. The minimum covers a node that ends before its padding does.
  node.ValueOffset = std::min(Align4(at + 2), node.End);
  // A text value's length counts UTF-16 units, a binary one's counts bytes.
  const uint64_t bytes = node.Type == 1 ? uint64_t{*valueLength} * 2 : *valueLength;
  node.ValueBytes = std::min(bytes, node.End - node.ValueOffset);
  node.ChildrenOffset = std::min(Align4(node.ValueOffset + node.ValueBytes), node.End);
  return node;
}

std::optional<TVersionNode> ReadVersionRoot(std::span<const uint8_t> block)
{
  auto root = ReadVersionNode(block, 0, block.size());
  if (!root || root->KeyUnits != RootKey.size())
    return std::nullopt;
  for (size_t i = 0; i < RootKey.size(); ++i)
    if (*U16(block, root->KeyOffset + 2 * i) != RootKey[i])
      return std::nullopt;
  return root;
}

std::optional<TVersionNode> FindVersionNode(std::span<const uint8_t> block, std::string_view path)
{
  auto node = ReadVersionRoot(block);
  while (node) {
    while (!path.empty() && path.front() == '\\')
      path.remove_prefix(1);
    if (path.empty())
      return node;
    const size_t cut = path.find('\\');
    const std::string_view key = path.substr(0, cut);
    // The rest keeps its leading backslash, which the next turn strips, so repeated and trailing
    // backslashes have no effect.
    path = cut == std::string_view::npos ? std::string_view() : path.substr(cut);

    // Children only move forward (every node is at least six bytes), so the walk ends.
    std::optional<TVersionNode> found;
    for (uint64_t at = node->ChildrenOffset; at + 6 <= node->End;) {
      const auto child = ReadVersionNode(block, at, node->End);
      // Without a valid length the next sibling can't be located, so the search of this level
      // ends.
      if (!child)
        break;
      if (KeyEquals(block, *child, key)) {
        found = child;
        break;
      }
      at = Align4(child->End);
    }
    node = found;
  }
  return std::nullopt;
}
