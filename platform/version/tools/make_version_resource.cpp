// Writes the program's own version resource (a VS_VERSIONINFO block) and its icon file at build
// time, for the build to store in the executable's named sections.
//
//   make_version_resource --version-out FILE --icon-out FILE --language 0x040C --codepage 1252
//                         [--icon PNG]... [Key=Value]...
//
// Values are UTF-8 and are stored as UTF-16; FileVersion and ProductVersion ("1.3.0.0") also set
// the numbers of the fixed part. Keys keep the order given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void PutU16(Bytes& out, uint32_t v)
{
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void PutU32(Bytes& out, uint32_t v)
{
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// Overwrites two bytes that are already in the vector; it doesn't grow it, so at + 1 must be below
// its size.
void SetU16(Bytes& out, size_t at, uint32_t v)
{
  out[at] = static_cast<uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Alignment counts from the start of the vector, so the root node has to be its first content.
void Pad4(Bytes& out)
{
  while (out.size() % 4)
    out.push_back(0);
}

// Decodes UTF-8 by the lead byte, which gives the length and the top bits; each further byte adds
// six bits. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9. A sequence that runs past the end of the
// text stops the program with code 1.
std::u16string Utf16(const std::string& text)
{
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    uint32_t cp = c;
    size_t n = 1;
    if (c >= 0xF0) {
      cp = c & 0x07;
      n = 4;
    } else if (c >= 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if (c >= 0xC0) {
      cp = c & 0x1F;
      n = 2;
    }
    if (i + n > text.size()) {
      std::fprintf(stderr, "make_version_resource: invalid UTF-8 in \"%s\"\n", text.c_str());
      std::exit(1);
    }
    for (size_t k = 1; k < n; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      // Code points above 0xFFFF take a surrogate pair: U+1F600 leaves 0xF600, whose high bits
      // 0x3D give D83D and low bits 0x200 give DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// One node: header, key, value, then the children that `fill` appends; its length is set last.
template <typename Fill>
void Node(Bytes& out, const std::string& key, uint16_t type, uint16_t valueLength, Fill fill)
{
  // Padding goes in before the start is noted, so it counts in the parent's length and not in this
  // node's.
  Pad4(out);
  const size_t start = out.size();
  // Holds the place of the length, which is known only once the value and children are written.
  PutU16(out, 0);
  PutU16(out, valueLength);
  PutU16(out, type);
  for (char16_t c : Utf16(key))
    PutU16(out, c);
  PutU16(out, 0);
  Pad4(out);
  fill(out);
  // The length runs from the header to the last byte written, nested nodes included. No padding
  // follows it here; the next node adds its own.
  SetU16(out, start, static_cast<uint32_t>(out.size() - start));
}

// "1.3.0.0" as the two 32-bit halves of the fixed part.
std::pair<uint32_t, uint32_t> VersionNumbers(const std::string& text)
{
  uint32_t part[4] = {0, 0, 0, 0};
  size_t i = 0;
  for (size_t k = 0; k < 4 && i <= text.size(); ++k) {
    // strtoul stops at the dot by itself. After a trailing dot it reads the string's terminator
    // and gives 0, which is why the loop admits i equal to the size.
    part[k] = static_cast<uint32_t>(std::strtoul(text.c_str() + i, nullptr, 10)) & 0xFFFF;
    const size_t dot = text.find('.', i);
    if (dot == std::string::npos)
      break;
    i = dot + 1;
  }
  return {(part[0] << 16) | part[1], (part[2] << 16) | part[3]};
}

Bytes ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "make_version_resource: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const Bytes& data)
{
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // A file that couldn't be opened is caught here too, since writing to a failed stream leaves it
  // failed.
  if (!out) {
    std::fprintf(stderr, "make_version_resource: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// An .ico file holding the PNG pictures as they are (Vista-style PNG entries).
Bytes IconFile(const std::vector<std::string>& pngs)
{
  // The pictures are all loaded first, because the header needs their number and each entry needs
  // its picture's size and offset.
  std::vector<Bytes> pictures;
  for (const auto& path : pngs)
    pictures.push_back(ReadFile(path));
  Bytes out;
  PutU16(out, 0);
  PutU16(out, 1);
  PutU16(out, static_cast<uint32_t>(pictures.size()));
  // Picture data starts after the 6-byte header and one 16-byte entry per picture: with two
  // pictures, at 38.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * pictures.size());
  for (const auto& png : pictures) {
    // Width and height are the big-endian words of the IHDR chunk.
    if (png.size() < 24) {
      std::fprintf(stderr, "make_version_resource: not a PNG picture\n");
      std::exit(1);
    }
    const uint32_t w = (uint32_t{png[16]} << 24) | (uint32_t{png[17]} << 16) | (uint32_t{png[18]} << 8) | png[19];
    const uint32_t h = (uint32_t{png[20]} << 24) | (uint32_t{png[21]} << 16) | (uint32_t{png[22]} << 8) | png[23];
    // The field is one byte wide, and 0 stands for 256 in it.
    out.push_back(static_cast<uint8_t>(w >= 256 ? 0 : w));
    out.push_back(static_cast<uint8_t>(h >= 256 ? 0 : h));
    out.push_back(0);
    out.push_back(0);
    PutU16(out, 1);
    PutU16(out, 32);
    PutU32(out, static_cast<uint32_t>(png.size()));
    PutU32(out, offset);
    offset += static_cast<uint32_t>(png.size());
  }
  // The order must be that of the entries, whose offsets were added up in it.
  for (const auto& png : pictures)
    out.insert(out.end(), png.begin(), png.end());
  return out;
}

} // namespace

int main(int argc, char** argv)
{
  std::string versionOut, iconOut;
  uint32_t language = 0x040C, codepage = 1252;
  std::vector<std::string> pngs;
  std::vector<std::pair<std::string, std::string>> strings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last, without its value, matches no option branch and ends as an unexpected
    // argument. Numbers are parsed with base 0, so 0x040C and 1036 name the same language.
    const bool hasValue = i + 1 < argc;
    if (arg == "--version-out" && hasValue)
      versionOut = argv[++i];
    else if (arg == "--icon-out" && hasValue)
      iconOut = argv[++i];
    else if (arg == "--icon" && hasValue)
      pngs.emplace_back(argv[++i]);
    else if (arg == "--language" && hasValue)
      language = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0)) & 0xFFFF;
    else if (arg == "--codepage" && hasValue)
      codepage = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0)) & 0xFFFF;
    else if (const size_t eq = arg.find('='); eq != std::string::npos && eq > 0)
      strings.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
    else {
      std::fprintf(stderr, "make_version_resource: unexpected argument %s\n", arg.c_str());
      return 1;
    }
  }
  if (versionOut.empty()) {
    std::fprintf(stderr, "make_version_resource: --version-out is missing\n");
    return 1;
  }

  std::pair<uint32_t, uint32_t> fileVersion{0, 0}, productVersion{0, 0};
  // When a key is given twice, the last one sets the numbers, while both stay in the string table.
  for (const auto& [key, value] : strings) {
    if (key == "FileVersion")
      fileVersion = VersionNumbers(value);
    if (key == "ProductVersion")
      productVersion = VersionNumbers(value);
  }

  // Eight hexadecimal digits and the terminating zero; both numbers were masked to 16 bits, so
  // they fit. 0x040C and 1252 give "040C04E4", the name of the string table.
  char table[9];
  std::snprintf(table, sizeof table, "%04X%04X", language, codepage);

  Bytes block;
  // The value length 52 is the 13 PutU32 calls below, before the first child. A field added or
  // removed there must change it.
  Node(block, "VS_VERSION_INFO", 0, 52, [&](Bytes& out) {
    PutU32(out, 0xFEEF04BD); // signature
    PutU32(out, 0x00010000); // structure version
    PutU32(out, fileVersion.first);
    PutU32(out, fileVersion.second);
    PutU32(out, productVersion.first);
    PutU32(out, productVersion.second);
    PutU32(out, 0x3F); // flags mask
    PutU32(out, 0);    // flags
    PutU32(out, 0x00040004); // VOS_NT_WINDOWS32
    PutU32(out, 1);          // VFT_APP
    PutU32(out, 0);          // subtype
    PutU32(out, 0);          // date, high
    PutU32(out, 0);          // date, low
    Node(out, "StringFileInfo", 1, 0, [&](Bytes& sfi) {
      Node(sfi, table, 1, 0, [&](Bytes& st) {
        for (const auto& [key, value] : strings) {
          // Converted before the node is opened, because the header needs the number of units and
          // not of UTF-8 bytes.
          const std::u16string units = Utf16(value);
          // The length counts the terminating zero, as the resource compiler writes it.
          Node(st, key, 1, static_cast<uint16_t>(units.size() + 1), [&](Bytes& s) {
            for (char16_t c : units)
              PutU16(s, c);
            PutU16(s, 0);
          });
        }
      });
    });
    Node(out, "VarFileInfo", 1, 0, [&](Bytes& vfi) {
      // Type 0 makes the length count bytes: two 16-bit numbers are 4. They must be the pair that
      // names the string table, or readers that build the table's name from them won't find it.
      Node(vfi, "Translation", 0, 4, [&](Bytes& t) {
        PutU16(t, language);
        PutU16(t, codepage);
      });
    });
  });
  // Length fields have 16 bits. Every inner node is smaller than the whole, so this one test
  // covers their lengths as well, and it comes before any file is written.
  if (block.size() > 0xFFFF) {
    std::fprintf(stderr, "make_version_resource: the resource exceeds 65535 bytes\n");
    return 1;
  }
  WriteFile(versionOut, block);
  if (!iconOut.empty())
    WriteFile(iconOut, IconFile(pngs));
  return 0;
}
