/*
 * Turns typed text into a target, then the target into a row index; digits alone are taken as a
 * row before a time is tried.
 */
#include "app/GoTo.h"

#include "video/FrameTime.h"
#include "video/TimeText.h"

namespace {

std::string Trimmed(const std::string& text)
{
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos)
    return {};
  // For " 12 " first is 1 and the last non-blank 2, giving two characters.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

TGoToTarget ParseGoTo(const std::string& Text)
{
  std::string text = Trimmed(Text);
  if (AllDigits(text))
    return {TGoToTarget::Row, DigitsValue(text)};

  int64_t time = 0;
  if (!ParseTimeText(text, time))
    return {};
  return {TGoToTarget::Time, time};
}

int32_t GoToRowIndex(const TGoToTarget& Target, int32_t Count, const std::function<int64_t(int32_t)>& StartOf)
{
  if (Count <= 0)
    return -1;
  switch (Target.Kind) {
  case TGoToTarget::Row:
    if (Target.Value < 1)
      return 0;
    // Comparing in 64 bits first keeps the cast in range: of 300 rows, 12 gives 11 and 500 gives
    // 299.
    return Target.Value > Count ? Count - 1 : static_cast<int32_t>(Target.Value - 1);
  case TGoToTarget::Time:
    return FindFrameAt(Count, Target.Value, StartOf);
  case TGoToTarget::Invalid:
    break;
  }
  return -1;
}
