/*
 * Builds the manifest as one string in memory, a header and then a row for each file. Names are
 * free text, so they go through repair to UTF-8, the formula guard and CSV quoting, in that order;
 * the other columns are appended directly. The text is returned to the caller and nothing is
 * written to disk here.
 */
#include "export/Manifest.h"

#include <string_view>

#include "export/PictureFile.h"
#include "export/PictureMetadata.h"
#include "video/TimeText.h"

const char* const ManifestHeader = "fichier,image,secondes,temps,image_cle,largeur,hauteur,sha256";

std::string CsvField(const std::string& Text)
{
  const bool quoted = Text.find_first_of(",\"\r\n") != std::string::npos ||
                      (!Text.empty() && (Text.front() == ' ' || Text.back() == ' '));
  if (!quoted)
    return Text;
  std::string field = "\"";
  for (const char c : Text) {
    if (c == '"')
      field += '"';
    field += c;
  }
  return field + '"';
}

std::string SpreadsheetText(const std::string& Text)
{
  if (!Text.empty() && std::string_view("=+-@").find(Text.front()) != std::string_view::npos)
    return '\'' + Text;
  return Text;
}

std::string SecondsText(int64_t Microseconds)
{
  if (Microseconds < 0)
    return {};
  std::string fraction = std::to_string(Microseconds % 1000000);
  // The remainder is below 1000000, so it has at most six digits, and to_string drops its leading
  // zeros: 1050000 leaves "50000", padded to give "1.050000".
  fraction.insert(0, 6 - fraction.size(), '0');
  return std::to_string(Microseconds / 1000000) + '.' + fraction;
}

std::string ManifestText(const std::vector<TManifestLine>& Lines, bool Shots)
{
  std::string text = std::string(ManifestHeader) + (Shots ? ",fin_plan" : "") + "\r\n";
  for (const TManifestLine& line : Lines) {
    text += CsvField(SpreadsheetText(ValidUtf8(line.FileName)));
    // Widened before the 1 is added, so the largest int32_t row cannot overflow.
    text += ',' + std::to_string(int64_t {line.Row} + 1);
    text += ',' + SecondsText(line.Time);
    text += ',' + FrameTimeText(line.Time);
    text += ',' + std::string(line.Key < 0 ? "" : line.Key ? "1" : "0");
    text += ',' + std::to_string(line.Width);
    text += ',' + std::to_string(line.Height);
    text += ',' + HexDigits(line.Sha256);
    if (Shots)
      text += ',' + (line.ShotLast >= 0 ? std::to_string(int64_t {line.ShotLast} + 1) : std::string());
    text += "\r\n";
  }
  return text;
}
