/*
 * Turns two command-line options into settings, then into part of a rule for choosing frames.
 * ReadShotOption fills TShotOptions one argument at a time, ShotOptionsAgree checks the result
 * against the other options, and WithShotOptions copies it into a TMarkRule. Both settings are
 * optionals, so an option given as 0 still counts as given in the last two steps.
 */
#include "cli/ShotOptions.h"

#include "video/TimeText.h"

namespace {

// "12" (rows) or "0.5s", "2s" (seconds, to the microsecond); 0 is no shortest shot.
bool ReadLength(const std::string& Text, int64_t& Length, bool& Rows)
{
  if (AllDigits(Text)) {
    // Nine digits at most keep stoll far from overflow and the count within int32_t.
    if (Text.size() > 9)
      return false;
    Length = std::stoll(Text);
    Rows = true;
    return true;
  }
  if (Text.size() < 2 || Text.back() != 's')
    return false;
  const std::string number = Text.substr(0, Text.size() - 1);
  const size_t point = number.find('.');
  const std::string whole = number.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : number.substr(point + 1);
  // One side of the point may be absent, as in ".5s", but not both. Six digits at most before it
  // keep the length under 10^12 microseconds.
  if ((!whole.empty() && !AllDigits(whole)) || (point != std::string::npos && !AllDigits(fraction)) ||
      (whole.empty() && fraction.empty()) || whole.size() > 6)
    return false;
  Length = whole.empty() ? 0 : std::stoll(whole) * 1000000;
  // Each digit weighs a tenth of the one before: "0.25s" adds 2 * 100000 and 5 * 10000, giving
  // 250000. The scale reaches 0 after six digits, so later ones are dropped.
  int64_t scale = 100000;
  for (size_t i = 0; i < fraction.size() && scale > 0; ++i, scale /= 10)
    Length += (fraction[i] - '0') * scale;
  Rows = false;
  return true;
}

} // namespace

int ReadShotOption(const std::vector<std::string>& Args, size_t& At, TShotOptions& Shots, std::string& Error)
{
  const std::string& arg = Args[At];
  if (arg == "--plan-min") {
    if (At + 1 >= Args.size()) {
      Error = "l'option --plan-min demande une valeur";
      return -1;
    }
    const std::string& value = Args[++At];
    int64_t length = 0;
    bool rows = false;
    if (!ReadLength(value, length, rows)) {
      Error = "--plan-min demande une durée en secondes (0.5s, 2s) ou en images (12), pas « " + value + " »";
      return -1;
    }
    Shots.MinShot = length;
    Shots.MinShotInRows = rows;
    return 1;
  }
  if (arg == "--nette" || arg.rfind("--nette=", 0) == 0) {
    std::string value;
    if (arg != "--nette")
      value = arg.substr(8);
    else if (At + 2 < Args.size() && AllDigits(Args[At + 1]))
      value = Args[++At]; // a number right after, unless it is the last argument: the video
    // Only the bare option gets the default; "--nette=" with nothing after it goes on to the digit
    // check.
    if (arg == "--nette" && value.empty()) {
      Shots.Sharpest = kSharpestByDefault;
      return 1;
    }
    if (!AllDigits(value) || value.size() > 6) {
      Error = "--nette demande un nombre d'images de part et d'autre (8), pas « " + value + " »";
      return -1;
    }
    Shots.Sharpest = static_cast<int32_t>(std::stol(value));
    return 1;
  }
  return 0;
}

bool ShotOptionsAgree(const TShotOptions& Shots, bool Info, const TChoiceOptions& Choice, std::string& Error)
{
  if (Info && (Shots.MinShot || Shots.Sharpest)) {
    Error = "--info ne choisit aucune image : il ne se combine pas avec --plan-min ou --nette";
    return false;
  }
  // Tests presence, not value: --plan-min 0 without --scenes is refused too.
  if (Shots.MinShot && (!Choice.Rule || Choice.Rule->Kind != TMarkRule::Scenes)) {
    Error = "--plan-min est la durée la plus courte d'un plan : il ne va qu'avec --scenes";
    return false;
  }
  return true;
}

TMarkRule WithShotOptions(TMarkRule Rule, const TShotOptions& Shots)
{
  if (Shots.MinShot) {
    Rule.MinShot = *Shots.MinShot;
    Rule.MinShotInRows = Shots.MinShotInRows;
  }
  if (Shots.Sharpest)
    Rule.Sharpest = *Shots.Sharpest;
  return Rule;
}
