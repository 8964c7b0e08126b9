#include "cli/FrameChoice.h"

#include <cmath>
#include <cstdio>
#include <numeric>
#include <ostream>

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
  if (Text.size() < 2 || Text.back() != 's')
    return false;
  const std::string number = Text.substr(0, Text.size() - 1);
  const size_t point = number.find('.');
  const std::string whole = number.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : number.substr(point + 1);
  if ((!whole.empty() && !AllDigits(whole)) || (point != std::string::npos && !AllDigits(fraction)) ||
      (whole.empty() && fraction.empty()) || whole.size() > 9)
    return false;
  int64_t micro = whole.empty() ? 0 : std::stoll(whole) * 1000000;
  int64_t scale = 100000;
  for (size_t i = 0; i < fraction.size() && scale > 0; ++i, scale /= 10)
    micro += (fraction[i] - '0') * scale;
  if (micro < 1)
    return false;
  Rule = TMarkRule {TMarkRule::EverySeconds, micro};
  return true;
}

// The list's bounds with a colon, each replaced by what Replace makes of it; false with Error
// when Replace refuses one.
bool ReplaceTimes(const std::string& Text, const std::function<bool(const std::string&, std::string&)>& Replace,
                  std::string& Out, std::string& Error)
{
  Out.clear();
  size_t at = 0;
  while (true) {
    const size_t comma = Text.find(',', at);
    const std::string item = Text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    const size_t dash = item.find('-');
    std::vector<std::string> bounds = {item.substr(0, dash)};
    if (dash != std::string::npos)
      bounds.push_back(item.substr(dash + 1));
    std::string made;
    for (size_t b = 0; b < bounds.size(); ++b) {
      std::string bound = bounds[b];
      if (bound.find(':') != std::string::npos) {
        int64_t time = 0;
        if (!ParseTimeText(bound, time, false)) {
          Error = "« " + bound + " » n'est pas un instant de la vidéo (1:05, 0:12.5, 1:02:03.25)";
          return false;
        }
        if (!Replace(bound, bound))
          return false;
      }
      made += (b > 0 ? "-" : "") + bound;
    }
    // A range whose bounds had to be turned around is caught here, where its times still show.
    Out += (Out.empty() && at == 0 ? "" : ",") + made;
    if (comma == std::string::npos)
      break;
    at = comma + 1;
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
  if (!ReplaceTimes(Text, [](const std::string&, std::string& bound) { bound = "1"; return true; }, rows, Error))
    return false;
  return RowListIsWellFormed(rows, Error);
}

bool ResolveFrameList(const std::string& Text, int32_t Count, const std::function<int64_t(int32_t)>& StartOf,
                      int64_t Duration, std::vector<int32_t>& Rows, std::string& Error)
{
  if (Text.find(':') == std::string::npos)
    return ParseRowList(Text, Count, Rows, Error);
  std::string rows;
  const auto replace = [&](const std::string& time, std::string& bound) {
    int64_t at = 0;
    ParseTimeText(time, at, false);
    if (Count <= 0 || Duration < 0 || at >= Duration) {
      Error = Count <= 0 ? "la vidéo n'a aucune image"
                         : "l'instant « " + time + " » est après la fin de la vidéo (" + FrameTimeText(Duration) + ")";
      return false;
    }
    const int32_t row = FindFrameAt(Count, at, StartOf);
    if (row < 0) {
      Error = "les instants des images de la vidéo sont inconnus";
      return false;
    }
    bound = std::to_string(int64_t {row} + 1);
    return true;
  };
  if (!ReplaceTimes(Text, replace, rows, Error))
    return false;
  if (!ParseRowList(rows, Count, Rows, Error)) {
    // The rows the times became mean little to whoever typed the times.
    if (Error.rfind("intervalle à l'envers", 0) == 0)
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
                   uint32_t Scale, int64_t DurationMicroseconds, const TStreamPicture* Picture)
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
  Out << "}\n";
}

std::string ListLine(int32_t Row, int64_t StartMicroseconds)
{
  return std::to_string(int64_t {Row} + 1) + '\t' + FrameTimeText(StartMicroseconds);
}
