/*
 * Turns a pattern into file names in two stages: Parse splits the text once into literal and field
 * items, and Apply joins those items with one file's values. ApplyForVideo and VideoKey build
 * smaller patterns from the same items and run them through Apply, so their text follows the same
 * rules. Parse has to return true before the others are used. CheckFileNames stands apart from the
 * class and works on the finished names, where duplicates show up.
 */
#include "export/NamePattern.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <unordered_set>

#include "platform/paths/Paths.h"
#include "video/TimeText.h"

const char* const DefaultNamePattern = "{nom}-{image:06}";

namespace {

// The longest name part most Linux file systems take, in bytes, the extension included; the
// export's temporary name keeps the start of the name, so this is all the name needs.
constexpr size_t kLongestName = 255;

std::string Padded(int64_t Number, int Width)
{
  std::string digits = std::to_string(Number);
  // Width is a minimum, never a cut: 42 at width 6 gives "000042", 1234 at width 3 stays "1234",
  // and width 0 pads nothing.
  if (digits.size() < static_cast<size_t>(Width))
    digits.insert(0, static_cast<size_t>(Width) - digits.size(), '0');
  return digits;
}

} // namespace

bool TNamePattern::Parse(const std::string& Text, std::string& Error)
{
  // Items are stored as they are read, so after a false return this may hold the part of the
  // pattern before the error.
  FItems.clear();
  Error.clear();
  if (Text.empty()) {
    Error = "le modèle de nom est vide";
    return false;
  }
  if (Text.find('/') != std::string::npos) {
    Error = "le modèle de nom « " + Text + " » contient « / » : il nomme un fichier, pas un dossier";
    return false;
  }
  std::string literal;
  // Ends the current run of plain text as one item; an empty run adds none. The clear is needed
  // because a moved-from string has an unspecified value.
  auto flush = [&] {
    if (!literal.empty())
      FItems.push_back({TPart::Text, std::move(literal), 0});
    literal.clear();
  };
  // Doubled braces are tested before fields, from left to right: "{{{n}}}" reads as a literal "{",
  // the field {n}, then a literal "}".
  for (size_t at = 0; at < Text.size(); ++at) {
    const char c = Text[at];
    if (c == '}') {
      if (at + 1 < Text.size() && Text[at + 1] == '}') {
        literal += '}';
        ++at;
        continue;
      }
      Error = "accolade « } » sans « { » dans le modèle de nom « " + Text + " » (« }} » pour en écrire une)";
      return false;
    }
    if (c != '{') {
      literal += c;
      continue;
    }
    if (at + 1 < Text.size() && Text[at + 1] == '{') {
      literal += '{';
      ++at;
      continue;
    }
    const size_t close = Text.find('}', at);
    if (close == std::string::npos) {
      Error = "accolade « { » non fermée dans le modèle de nom « " + Text + " »";
      return false;
    }
    const std::string field = Text.substr(at + 1, close - at - 1);
    const size_t colon = field.find(':');
    // Without a colon the count is npos, which takes the whole field as the name.
    const std::string name = field.substr(0, colon);
    TItem item;
    if (name == "nom")
      item.Part = TPart::Name;
    else if (name == "image")
      item.Part = TPart::Row;
    else if (name == "temps")
      item.Part = TPart::Time;
    else if (name == "n")
      item.Part = TPart::Count;
    else if (name == "dossier")
      item.Part = TPart::Folder;
    else {
      Error = "champ inconnu « {" + field + "} » dans le modèle de nom (champs : {nom}, {image}, {temps}, {n}, "
              "{dossier})";
      return false;
    }
    if (colon != std::string::npos) {
      const std::string width = field.substr(colon + 1);
      const bool numbered = item.Part == TPart::Row || item.Part == TPart::Count;
      // At most two characters, all digits, so the stoi below can neither throw nor meet a sign or
      // a space.
      if (!numbered || width.empty() || width.size() > 2 || width.find_first_not_of("0123456789") != std::string::npos) {
        Error = numbered ? "largeur invalide dans « {" + field + "} » : un nombre de 1 à 20 chiffres, comme {" + name + ":06}"
                         : "« {" + field + "} » n'a pas de largeur : seuls {image} et {n} en prennent une";
        return false;
      }
      item.Width = std::stoi(width);
      if (item.Width < 1 || item.Width > 20) {
        Error = "largeur invalide dans « {" + field + "} » : un nombre de 1 à 20 chiffres, comme {" + name + ":06}";
        return false;
      }
    }
    flush();
    FItems.push_back(item);
    // Leaves the index on the closing brace; the loop's own increment steps past it.
    at = close;
  }
  flush();
  return true;
}

std::string TNamePattern::Apply(const TNameFields& Fields) const
{
  std::string name;
  for (const TItem& item : FItems) {
    switch (item.Part) {
    case TPart::Text: name += item.Text; break;
    case TPart::Name: name += RemoveFileExt(ExtractFileName(Fields.Video)); break;
    case TPart::Row: name += Padded(int64_t {Fields.Row} + 1, item.Width); break;
    case TPart::Time: name += FileNameTime(Fields.Time); break;
    case TPart::Count: name += Padded(int64_t {Fields.Count} + 1, item.Width); break;
    // The lookup from Video runs for each name when Folder is empty and can reach the file system,
    // so a caller with many files may fill Folder once.
    case TPart::Folder: name += Fields.Folder.empty() ? VideoFolderName(Fields.Video) : Fields.Folder; break;
    }
  }
  return name;
}

std::string TNamePattern::ApplyForVideo(const TNameFields& Fields, const std::string& Word) const
{
  const auto frameField = [](const TItem& item) {
    return item.Part == TPart::Row || item.Part == TPart::Time || item.Part == TPart::Count;
  };
  // first equal to the item count means that no frame field was found.
  size_t first = FItems.size(), last = 0;
  for (size_t k = 0; k < FItems.size(); ++k)
    if (frameField(FItems[k])) {
      first = std::min(first, k);
      last = k;
    }
  TNamePattern kept;
  if (first == FItems.size()) {
    kept.FItems = FItems;
    kept.FItems.push_back({TPart::Text, "-" + Word, 0});
  } else {
    // Everything from the first frame field to the last goes, the text between them included:
    // "{nom}-{image}_{n}x" with "planche" gives "clip-planchex".
    kept.FItems.assign(FItems.begin(), FItems.begin() + static_cast<std::ptrdiff_t>(first));
    kept.FItems.push_back({TPart::Text, Word, 0});
    kept.FItems.insert(kept.FItems.end(), FItems.begin() + static_cast<std::ptrdiff_t>(last) + 1, FItems.end());
  }
  return kept.Apply(Fields);
}

std::string TNamePattern::VideoKey(const TNameFields& Fields) const
{
  // '/' is in no name part, so it keeps the parts apart.
  std::string key;
  // A pattern of one item run through Apply gives exactly the text a file name would hold:
  // "{nom}-{dossier}" gives "clip/rushes/" for rushes/clip.mp4. A pattern with neither field gives
  // an empty key for every video.
  TNamePattern one;
  for (const TItem& item : FItems)
    if (item.Part == TPart::Name || item.Part == TPart::Folder) {
      one.FItems.assign(1, item);
      key += one.Apply(Fields) + '/';
    }
  return key;
}

std::string VideoFolderName(const std::string& Video)
{
  std::string folder = ExtractFilePath(Video);
  // The size test keeps the root "/" from being stripped to an empty path, which would mean the
  // current folder below.
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  std::string name = ExtractFileName(folder);
  if (!folder.empty() && name != "." && name != ".." && !name.empty())
    return name;
  // "clip.avi", "./clip.avi", "../clip.avi": the folder's own name, as the system knows it.
  char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
  // realpath fails, for instance, when the folder does not exist. On success it allocated the
  // result itself, so the name is copied out before free releases it.
  if (!real)
    return {};
  name = ExtractFileName(real);
  std::free(real);
  return name;
}

bool TNamePattern::UsesTime() const
{
  for (const TItem& item : FItems)
    if (item.Part == TPart::Time)
      return true;
  return false;
}

std::string FileNameTime(int64_t Microseconds)
{
  // Every unknown time gives this same text, so two such frames under "{temps}" alone collide and
  // CheckFileNames refuses them.
  if (Microseconds < 0)
    return "xx-xx-xx.xxx";
  // The time every other text shows, its colons made dashes.
  std::string text = FrameTimeText(Microseconds);
  for (char& c : text)
    if (c == ':')
      c = '-';
  return text;
}

bool CheckFileNames(const std::vector<std::string>& Names, std::string& Error)
{
  Error.clear();
  std::unordered_set<std::string> seen;
  seen.reserve(Names.size());
  for (const std::string& name : Names) {
    if (name == "." || name == ".." || name.empty()) {
      Error = "le modèle de nom donne « " + name + " », qui n'est pas un nom de fichier";
      return false;
    }
    // The size is in bytes, not characters: an "é" in UTF-8 counts for two.
    if (name.size() > kLongestName) {
      Error = "le modèle de nom donne un nom de " + std::to_string(name.size()) + " octets, plus que les " +
              std::to_string(kLongestName) + " qu'un dossier accepte : « " + name.substr(0, 40) + "… »";
      return false;
    }
    // insert reports false when the name is already in the set. Names are compared byte by byte,
    // so "A" and "a" count as different.
    if (!seen.insert(name).second) {
      Error = "le modèle de nom donne le même nom « " + name + " » à deux images : ajoutez {image}, {n} ou {temps}";
      return false;
    }
  }
  return true;
}
