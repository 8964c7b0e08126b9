/*
 * Converts between typed times and 64-bit microsecond counts. Both parsers check that text is all
 * digits before turning it into a number, because the digit helpers subtract '0' without checking.
 * They write their result only on success, so a rejected text leaves the caller's variable
 * unchanged. Oversized values clamp to kHuge at each stage instead of wrapping.
 */
#include "video/TimeText.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// Large enough to lie past the end of any video, small enough that sums of it never overflow.
constexpr int64_t kHuge = std::numeric_limits<int64_t>::max() / 4;

} // namespace

bool AllDigits(const std::string& text)
{
  if (text.empty())
    return false;
  for (char c : text)
    if (c < '0' || c > '9')
      return false;
  return true;
}


int64_t DigitsValue(const std::string& digits)
{
  int64_t value = 0;
  for (char c : digits) {
    // Tested before multiplying, so that value * 10 plus a digit of up to 9 cannot exceed kHuge.
    if (value > (kHuge - 9) / 10)
      return kHuge;
    value = value * 10 + (c - '0');
  }
  return value;
}

namespace {

// The digits of a fraction of a second as microseconds (digits past the sixth are dropped).
int64_t FractionMicroseconds(const std::string& Digits)
{
  int64_t micro = 0;
  int64_t scale = 100000;
  // The scale gives each digit its place: "5" is 500000 and "042" is 42000.
  for (size_t i = 0; i < Digits.size() && scale > 0; ++i, scale /= 10)
    micro += (Digits[i] - '0') * scale;
  return micro;
}

} // namespace

bool ParseTimeText(const std::string& Text, int64_t& Microseconds, bool Comma)
{
  std::string text = Text;
  // The fraction of a second, after a point or the French decimal comma.
  int64_t micro = 0;
  // Only the first separator splits the text; a second one, or a colon after it, lands in the
  // fraction and fails the digit check.
  const size_t point = text.find_first_of(Comma ? ".," : ".");
  if (point != std::string::npos) {
    const std::string fraction = text.substr(point + 1);
    if (!AllDigits(fraction))
      return false;
    micro = FractionMicroseconds(fraction);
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
  if (fields.size() < 2 || fields.size() > 3)
    return false;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!AllDigits(fields[i]))
      return false;
    // The leading field is exempt, so 90:00 is accepted as 5400 seconds.
    if (i > 0 && (fields[i].size() > 2 || DigitsValue(fields[i]) >= 60))
      return false;
  }
  int64_t seconds = 0;
  // Each field moves the earlier ones up by 60: 1:02:03 goes 1, 62, 3723.
  for (const std::string& field : fields)
    seconds = seconds > kHuge / 60 ? kHuge : std::min(kHuge, seconds * 60 + DigitsValue(field));
  Microseconds = seconds >= kHuge / 1000000 ? kHuge : seconds * 1000000 + micro;
  return true;
}

bool ParseSecondsText(const std::string& Text, int64_t& Microseconds)
{
  if (Text.size() < 2 || Text.back() != 's')
    return false;
  const std::string number = Text.substr(0, Text.size() - 1);
  const size_t point = number.find('.');
  const std::string whole = number.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : number.substr(point + 1);
  // Digits may be missing before the point but not after it: ".5s" passes, "5.s" fails.
  if ((!whole.empty() && !AllDigits(whole)) || (point != std::string::npos && !AllDigits(fraction)) ||
      (whole.empty() && fraction.empty()))
    return false;
  const int64_t seconds = whole.empty() ? 0 : DigitsValue(whole);
  Microseconds = seconds >= kHuge / 1000000 ? kHuge : seconds * 1000000 + FractionMicroseconds(fraction);
  return true;
}

std::string FrameTimeText(int64_t Microseconds)
{
  if (Microseconds < 0)
    return {};
  // Rounding comes before the split so that it carries: 59999001 becomes 60000 ms, shown as
  // 00:01:00.000.
  const int64_t ms = Microseconds / 1000 + (Microseconds % 1000 != 0 ? 1 : 0);
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  return text;
}
