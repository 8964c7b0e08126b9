#include "cli/FrameChoice.h"

#include <cmath>
#include <cstdio>
#include <numeric>
#include <ostream>

#include "cli/RowList.h"
#include "export/ExportFrames.h"
#include "fileinfo/PictureTexts.h"
#include "video/FrameTime.h"
#include "video/TimeText.h"

namespace {

// A sensitivity from 1 to 100.
bool ReadSensitivity(const std::string& Option, const std::string& Text, int& Sensitivity, std::string& Error)
{
  if (!AllDigits(Text) || Text.size() > 3 || std::stoi(Text) < kMinSensitivity || std::stoi(Text) > kMaxSensitivity) {
    Error = "la sensibilité de " + Option + " est un nombre entier de 1 à 100, pas « " + Text + " »";
    return false;
  }
  Sensitivity = std::stoi(Text);
  return true;
}

// "10" (rows) or "10s", "0.5s" (seconds).
bool ReadEvery(const std::string& Text, TMarkRule& Rule, std::string& Error)
{
  Error = "--every demande un nombre d'images (10) ou de secondes (10s, 0.5s), pas « " + Text + " »";
  if (AllDigits(Text)) {
    if (Text.size() > 10 || std::stoll(Text) < 1 || std::stoll(Text) > INT32_MAX)
      return false;
    Rule = TMarkRule {TMarkRule::EveryRows, std::stoll(Text)};
    return true;
  }
  // Whole seconds on at most 9 digits, and at least a microsecond.
  int64_t micro = 0;
  if (!ParseSecondsText(Text, micro) || Text.substr(0, Text.find_first_of(".s")).size() > 9 || micro < 1)
    return false;
  Rule = TMarkRule {TMarkRule::EverySeconds, micro};
  return true;
}

bool Blank(char c)
{
  return c == ' ' || c == '\t';
}

// The list's items, split where a comma or blanks separate them (a comma with blanks around it is
// one separator, two commas leave an empty item between them). Tight[k]: item k is followed by a
// comma with no blank before it, where a decimal comma could stand too.
void SplitList(const std::string& Text, std::vector<std::string>& Items, std::vector<bool>& Tight)
{
  Items.assign(1, std::string());
  Tight.clear();
  size_t first = 0, end = Text.size();
  while (first < end && Blank(Text[first]))
    ++first;
  while (end > first && Blank(Text[end - 1]))
    --end;
  for (size_t at = first; at < end;) {
    const char c = Text[at];
    if (!Blank(c) && c != ',') {
      Items.back() += c;
      ++at;
      continue;
    }
    Tight.push_back(c == ',');
    bool comma = c == ',';
    for (++at; at < end && (Blank(Text[at]) || (!comma && Text[at] == ',')); ++at)
      comma = comma || Text[at] == ',';
    Items.emplace_back();
  }
  Tight.push_back(false);
}

// A bound that is a time: with a colon (1:05, 0:12.5) or in seconds (272s, 0.5s).
bool IsTimeBound(const std::string& Bound)
{
  return Bound.find(':') != std::string::npos || (Bound.size() > 1 && Bound.back() == 's');
}

// Whole seconds of at most nine digits as m:ss, or h:mm:ss from an hour on.
std::string ClockText(int64_t Seconds)
{
  char text[40];
  if (Seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(Seconds / 3600),
                  static_cast<long long>(Seconds / 60 % 60), static_cast<long long>(Seconds % 60));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(Seconds / 60),
                  static_cast<long long>(Seconds % 60));
  return text;
}

// Why a bound with a colon is no time, where minutes or seconds past 59 are the cause, with the
// same time written as it reads ("0:272": 4:32 or 272s); empty for any other cause.
std::string PastFiftyNineReason(const std::string& Bound)
{
  const size_t point = Bound.find('.');
  const std::string clock = Bound.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : Bound.substr(point);
  if (point != std::string::npos && !AllDigits(fraction.substr(1)))
    return {};
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t colon = clock.find(':', start);
    fields.push_back(clock.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos)
      break;
    start = colon + 1;
  }
  if (fields.size() < 2 || fields.size() > 3)
    return {};
  const char* late = nullptr;
  int64_t seconds = 0;
  for (size_t k = 0; k < fields.size(); ++k) {
    if (!AllDigits(fields[k]) || fields[k].size() > 9)
      return {};
    if (k > 0 && !late && (fields[k].size() > 2 || DigitsValue(fields[k]) >= 60))
      late = k + 1 == fields.size() ? "les secondes" : "les minutes";
    seconds = seconds * 60 + DigitsValue(fields[k]);
  }
  if (!late || seconds > 999999999)
    return {};
  return std::string(late) + " vont de 00 à 59 ; écrivez " + ClockText(seconds) + fraction + " ou " +
         std::to_string(seconds) + fraction + "s";
}

// A bound that IsTimeBound as microseconds; false with the French reason.
bool ReadTimeBound(const std::string& Bound, int64_t& Time, std::string& Error)
{
  if (Bound.find(':') == std::string::npos) {
    if (ParseSecondsText(Bound, Time))
      return true;
    Error = "« " + Bound + " » n'est pas un instant de la vidéo (272s, 0.5s, 1:05, 0:12.5)";
    return false;
  }
  if (ParseTimeText(Bound, Time, false))
    return true;
  const std::string late = PastFiftyNineReason(Bound);
  Error = "« " + Bound + " » n'est pas un instant de la vidéo " +
          (late.empty() ? std::string("(1:05, 0:12.5, 1:02:03.25)") : ": " + late);
  return false;
}

// Where a tight comma joins two items that a decimal comma would make one time (4:32,5 could be
// 4:32.5; 272,5s could be 272.5s): the French reason, which says how to write either; else empty.
std::string AmbiguousComma(const std::string& Before, const std::string& After)
{
  const bool wholeClock = Before.find(':') != std::string::npos && Before.find('.') == std::string::npos;
  int64_t unused = 0;
  if (wholeClock && AllDigits(After) && ParseTimeText(Before, unused, false))
    return "« " + Before + "," + After + " » est ambigu : écrivez " + Before + "." + After + " pour un instant, ou " +
           Before + " " + After + " pour l'instant " + Before + " puis l'image " + After;
  const std::string seconds = After.empty() ? std::string() : After.substr(0, After.size() - 1);
  if (AllDigits(Before) && After.size() > 1 && After.back() == 's' && AllDigits(seconds))
    return "« " + Before + "," + After + " » est ambigu : écrivez " + Before + "." + After + " pour un instant, ou " +
           Before + " " + After + " pour l'image " + Before + " puis l'instant " + After;
  return {};
}

// The list with its items separated by commas and each time bound replaced by what Replace
// makes of it (End: the bound ends a range); false with Error when a comma is ambiguous, a time
// is none, or Replace refuses one.
bool ReplaceTimes(const std::string& Text,
                  const std::function<bool(const std::string& Bound, int64_t Time, bool End, std::string& Row)>& Replace,
                  std::string& Out, std::string& Error)
{
  std::vector<std::string> items;
  std::vector<bool> tight;
  SplitList(Text, items, tight);
  std::vector<std::vector<std::string>> bounds;
  for (const std::string& item : items) {
    const size_t dash = item.find('-');
    bounds.push_back({item.substr(0, dash)});
    if (dash != std::string::npos)
      bounds.back().push_back(item.substr(dash + 1));
  }
  // The form first: an ambiguous comma is refused before any of its times is read.
  for (size_t k = 0; k + 1 < items.size(); ++k)
    if (tight[k]) {
      Error = AmbiguousComma(bounds[k].back(), bounds[k + 1].front());
      if (!Error.empty())
        return false;
    }
  Out.clear();
  for (size_t k = 0; k < items.size(); ++k) {
    std::string made;
    for (size_t b = 0; b < bounds[k].size(); ++b) {
      std::string bound = bounds[k][b];
      if (IsTimeBound(bound)) {
        int64_t time = 0;
        if (!ReadTimeBound(bound, time, Error) || !Replace(bound, time, b > 0, bound))
          return false;
      }
      made += (b > 0 ? "-" : "") + bound;
    }
    Out += (k > 0 ? "," : "") + made;
  }
  return true;
}

} // namespace

int ReadChoiceOption(const std::vector<std::string>& Args, size_t& At, TChoiceOptions& Choice, std::string& Error)
{
  const std::string& arg = Args[At];
  const auto setRule = [&](const TMarkRule& rule) {
    if (Choice.Rule) {
      Error = "une seule règle à la fois : --every, --scenes ou --distinct";
      return -1;
    }
    Choice.Rule = rule;
    return 1;
  };
  if (arg == "--list") {
    Choice.List = true;
    return 1;
  }
  if (arg == "--json") {
    Choice.Json = true;
    return 1;
  }
  if (arg == "--every") {
    if (At + 1 >= Args.size()) {
      Error = "l'option --every demande une valeur";
      return -1;
    }
    TMarkRule rule;
    if (!ReadEvery(Args[++At], rule, Error))
      return -1;
    return setRule(rule);
  }
  for (const auto& [name, kind] : {std::pair {std::string("--scenes"), TMarkRule::Scenes},
                                   std::pair {std::string("--distinct"), TMarkRule::Distinct}}) {
    TMarkRule rule {kind};
    if (arg.rfind(name + "=", 0) == 0) {
      if (!ReadSensitivity(name, arg.substr(name.size() + 1), rule.Sensitivity, Error))
        return -1;
      return setRule(rule);
    }
    if (arg == name) {
      // A number right after is its sensitivity, unless it is the last argument: then it can only
      // be the video.
      if (At + 2 < Args.size() && AllDigits(Args[At + 1])) {
        if (!ReadSensitivity(name, Args[At + 1], rule.Sensitivity, Error))
          return -1;
        ++At;
      }
      return setRule(rule);
    }
  }
  return 0;
}

bool ChoiceOptionsAgree(const std::vector<std::string>& Args, bool Info, const TChoiceOptions& Choice,
                        std::string& Error)
{
  if (Choice.Json && !Info) {
    Error = "--json ne va qu'avec --info";
    return false;
  }
  if (Info && (Choice.Rule || Choice.List)) {
    Error = "--info ne choisit aucune image : il ne se combine pas avec --every, --scenes, --distinct ou --list";
    return false;
  }
  if (Choice.List) {
    for (size_t i = 0; i < Args.size() && Args[i] != "--"; ++i) {
      for (const char* writing :
           {"-t", "-o", "-y", "--nom", "-q", "--sans-perte", "--taille", "--sans-meta", "--manifeste"})
        if (Args[i] == writing) {
          Error = "--list n'écrit aucun fichier : il ne se combine pas avec -t, -o, -y, --nom, -q, --sans-perte, "
                  "--taille, --sans-meta ou --manifeste";
          return false;
        }
      if (Args[i] == "-f" || Args[i] == "--every")
        ++i; // their value is no option
    }
  }
  return true;
}

bool FrameListIsWellFormed(const std::string& Text, std::string& Error)
{
  std::string rows;
  // Any time stands for a row here; a range's end for one that no start lies after.
  const auto anyRow = [](const std::string&, int64_t, bool end, std::string& row) {
    row = end ? "2147483647" : "1";
    return true;
  };
  if (!ReplaceTimes(Text, anyRow, rows, Error))
    return false;
  return RowListIsWellFormed(rows, Error);
}

bool ResolveFrameList(const std::string& Text, int32_t Count, const std::function<int64_t(int32_t)>& StartOf,
                      int64_t Duration, std::vector<int32_t>& Rows, std::string& Error)
{
  // The length as the window shows it: a time typed from that text is not past the end.
  const int64_t shownLength = Duration < 0 ? -1 : (Duration + 999) / 1000 * 1000;
  std::string rows;
  const auto replace = [&](const std::string& bound, int64_t at, bool end, std::string& row) {
    if (Count <= 0) {
      Error = "la vidéo n'a aucune image";
      return false;
    }
    // A start past the end shows nothing; an end at or past it ends at the last frame.
    if (!end && shownLength >= 0 && at > shownLength) {
      Error = "l'instant « " + bound + " » est après la fin de la vidéo (" + FrameTimeText(Duration) + ")";
      return false;
    }
    const int32_t found = shownLength < 0 ? -1 : FindFrameAt(Count, at, StartOf);
    if (found < 0) {
      Error = "les instants des images de la vidéo sont inconnus";
      return false;
    }
    row = std::to_string(int64_t {found} + 1);
    return true;
  };
  if (!ReplaceTimes(Text, replace, rows, Error))
    return false;
  if (!ParseRowList(rows, Count, Rows, Error)) {
    // The rows the times became mean little to whoever typed the times.
    if (rows != Text && Error.rfind("intervalle à l'envers", 0) == 0)
      Error = "intervalle à l'envers dans « " + Text + " »";
    return false;
  }
  return true;
}

namespace {

// A JSON string: the text's UTF-8 as it is, quotes, backslashes and control characters escaped;
// a byte that is not UTF-8 (a name in Latin-1) is written as the character of that code.
std::string JsonString(const std::string& Text)
{
  std::string out = "\"";
  const auto hex = [&out](unsigned code) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
    out += buffer;
  };
  for (size_t i = 0; i < Text.size(); ++i) {
    const auto c = static_cast<unsigned char>(Text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      hex(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // A whole UTF-8 sequence is kept; anything else is one Latin-1 character.
      const size_t length = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
      bool whole = length > 0 && i + length <= Text.size();
      for (size_t k = 1; whole && k < length; ++k)
        whole = (static_cast<unsigned char>(Text[i + k]) & 0xc0) == 0x80;
      if (whole) {
        out.append(Text, i, length);
        i += length - 1;
      } else {
        hex(c);
      }
    }
  }
  return out + "\"";
}

} // namespace

void WriteInfoJson(std::ostream& Out, const std::vector<std::string>& Texts, int64_t Frames, uint32_t Rate,
                   uint32_t Scale, int64_t DurationMicroseconds, const TStreamPicture* Picture, const TInfoFile* File)
{
  static const char* const names[] = {"nom", "date", "taille", "format", "images", "img_sec", "duree"};
  Out << '{';
  for (size_t k = 0; k < 7; ++k)
    Out << JsonString(names[k]) << ':' << JsonString(k < Texts.size() ? Texts[k] : std::string()) << ',';
  const uint32_t divisor = Rate > 0 && Scale > 0 ? std::gcd(Rate, Scale) : 1;
  const std::string rate = std::to_string(Rate / divisor) + "/" + std::to_string(Scale / divisor);
  Out << "\"nombre_images\":" << Frames << ",\"cadence\":" << JsonString(Rate > 0 && Scale > 0 ? rate : "0/1")
      << ",\"duree_secondes\":";
  if (DurationMicroseconds >= 0) {
    char seconds[40];
    std::snprintf(seconds, sizeof seconds, "%lld.%06lld", static_cast<long long>(DurationMicroseconds / 1000000),
                  static_cast<long long>(DurationMicroseconds % 1000000));
    Out << seconds;
  } else {
    Out << "null";
  }
  if (Picture)
    Out << ",\"affichage\":" << JsonString(DisplaySizeText(*Picture)) << ",\"rotation\":" << Picture->Rotation
        << ",\"miroir\":" << (Picture->Mirrored ? "true" : "false") << ",\"couleurs\":"
        << JsonString(ColourDescription(*Picture)) << ",\"entrelacement\":" << JsonString(FieldOrderText(*Picture));
  if (File) {
    Out << ",\"date_iso8601\":" << (File->Date.empty() ? std::string("null") : JsonString(File->Date))
        << ",\"taille_octets\":";
    if (File->Size >= 0)
      Out << File->Size;
    else
      Out << "null";
  }
  Out << "}\n";
}

std::string ListLine(int32_t Row, int64_t StartMicroseconds)
{
  return std::to_string(int64_t {Row} + 1) + '\t' + FrameTimeText(StartMicroseconds);
}
