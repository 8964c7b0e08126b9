#pragma once
// The options of stillcut-export that shape how shots and moments are chosen: --plan-min (the
// shortest shot, with --scenes) and --nette (the sharpest frame near each moment).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/FrameChoice.h"

struct TShotOptions
{
  // --plan-min: the shortest shot, in microseconds or (MinShotInRows) rows.
  std::optional<int64_t> MinShot;
  bool MinShotInRows = false;
  // --nette [N]: the rows either side, kSharpestByDefault when N is not given.
  std::optional<int32_t> Sharpest;
};

// Reads the option at Args[At] when it is one of these, moving At past its value: 1 when taken,
// 0 when it is none of them, -1 with the French reason in Error for a bad or missing value.
// --nette takes the next argument as N when it is a whole number and a video follows it.
int ReadShotOption(const std::vector<std::string>& Args, size_t& At, TShotOptions& Shots, std::string& Error);

// Whether these options fit the others: --plan-min goes with --scenes, neither with --info.
bool ShotOptionsAgree(const TShotOptions& Shots, bool Info, const TChoiceOptions& Choice, std::string& Error);

// The rule with these options in it.
TMarkRule WithShotOptions(TMarkRule Rule, const TShotOptions& Shots);
