/*
 * Turns typed text into a row number or a time in microseconds, turns that target into a row
 * index, and writes times back as text. ParseGoTo takes digits alone as a row; everything else has
 * to split at colons into two or three fields of digits. Sums saturate at kHuge instead of
 * overflowing, so an absurdly long number lands past the end of the video.
 */
#include "app/GoTo.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "video/FrameTime.h"

namespace {

// Large enough to lie past the end of any video, small enough that sums of it never overflow.
constexpr int64_t kHuge = std::numeric_limits<int64_t>::max() / 4;

bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

// The digits as a number, saturated at kHuge.
int64_t Number(const std::string& digits)
{
  int64_t value = 0;
  for (char c : digits) {
    // Below this bound value * 10 + 9 is at most kHuge, so the next step cannot overflow whatever
    // the digit.
    if (value > (kHuge - 9) / 10)
      return kHuge;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool AllDigits(const std::string& text)
{
  // Refusing empty text is what makes "12:", ":30" and "1:20." Invalid, since each leaves an empty
  // field or fraction.
  if (text.empty())
    return false;
  for (char c : text)
    if (!IsDigit(c))
      return false;
  return true;
}

std::string Trimmed(const std::string& text)
{
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

TGoToTarget ParseGoTo(const std::string& Text)
{
  std::string text = Trimmed(Text);
  if (AllDigits(text))
    return {TGoToTarget::Row, Number(text)};

  // The fraction of a second, after a point or the French decimal comma.
  int64_t micro = 0;
  // Cuts at the first separator; a second one, as in "1:02.5.1", stays in the fraction and fails
  // the digit test.
  const size_t point = text.find_first_of(".,");
  if (point != std::string::npos) {
    const std::string fraction = text.substr(point + 1);
    if (!AllDigits(fraction))
      return {};
    // The first decimal is worth 100000 microseconds: "5" gives 500000 and "045" gives 45000.
    // Digits after the sixth are checked but add nothing, as scale has reached 0.
    int64_t scale = 100000;
    for (size_t i = 0; i < fraction.size() && scale > 0; ++i, scale /= 10)
      micro += (fraction[i] - '0') * scale;
    text.resize(point);
  }

  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t colon = text.find(':', start);
    fields.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos)
      break;
    start = colon + 1;
  }
  // One field here means a number with a fraction but no colon, such as "5.5", which is neither a
  // row nor a time.
  if (fields.size() < 2 || fields.size() > 3)
    return {};
  // The first field has no upper limit, so "90:00" is ninety minutes.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!AllDigits(fields[i]))
      return {};
    // Minutes under hours and seconds take one or two digits and stay under 60.
    if (i > 0 && (fields[i].size() > 2 || Number(fields[i]) >= 60))
      return {};
  }
  // Each field shifts the earlier ones by 60: "1:02:05" runs 1, 62, 3725 seconds, and with ".5"
  // the time becomes 3725500000.
  int64_t seconds = 0;
  for (const std::string& field : fields)
    seconds = seconds > kHuge / 60 ? kHuge : std::min(kHuge, seconds * 60 + Number(field));
  const int64_t time = seconds >= kHuge / 1000000 ? kHuge : seconds * 1000000 + micro;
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
    // The comparison is made in 64 bits before the cast, so a number too large for int32_t gives
    // the last row instead of a truncated index.
    return Target.Value > Count ? Count - 1 : static_cast<int32_t>(Target.Value - 1);
  case TGoToTarget::Time:
    return FindFrameAt(Count, Target.Value, StartOf);
  case TGoToTarget::Invalid:
    break;
  }
  return -1;
}

std::string FrameTimeText(int64_t Microseconds)
{
  if (Microseconds < 0)
    return {};
  // A start of 33367 shows as 34 ms; typed back it is 34000, not before the frame's start, where
  // 33 ms would find the frame before.
  const int64_t ms = Microseconds / 1000 + (Microseconds % 1000 != 0 ? 1 : 0);
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  return text;
}
