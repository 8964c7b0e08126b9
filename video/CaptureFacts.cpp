/*
 * Turns the tags a video file carries in its container into a capture time, place, make and model,
 * and a capture time into the text fields of an Exif clock. ReadCaptureFacts opens the file and
 * collects its tags, and CaptureFactsOf picks among them by key and hands the texts to the two
 * parsers. The parsers share a cursor that the small readers move forward, and write their result
 * only once the whole text is accepted. Times stay on the local clock throughout, with the UTC
 * offset carried beside them, so LaterBy and ExifClockOf never convert between zones.
 */
#include "video/CaptureFacts.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <initializer_list>

#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

namespace {

using std::chrono::days;
using std::chrono::microseconds;

constexpr int64_t kMicrosecondsPerMinute = 60'000'000;
// The product, 86,400,000,000, does not fit in 32 bits, so the constants and the sums built on
// them stay int64_t.
constexpr int64_t kMicrosecondsPerDay = 1440 * kMicrosecondsPerMinute;

// Reads exactly Count decimal digits at Text[At] into Value.
bool ReadDigits(const std::string& Text, size_t& At, size_t Count, int& Value)
{
  // On failure At stays where it was, but Value may already hold the digits read before the bad
  // one.
  if (At + Count > Text.size())
    return false;
  Value = 0;
  for (size_t i = 0; i < Count; ++i) {
    const char c = Text[At + i];
    if (c < '0' || c > '9')
      return false;
    Value = Value * 10 + (c - '0');
  }
  At += Count;
  return true;
}

// Steps over C if it is the next character and otherwise leaves At alone, so callers can chain
// alternatives and optional separators.
bool Take(const std::string& Text, size_t& At, char C)
{
  if (At < Text.size() && Text[At] == C) {
    ++At;
    return true;
  }
  return false;
}

// "+0200", "+02:00", "+02", "Z"; At past it. False for a malformed or impossible offset.
bool ReadOffset(const std::string& Text, size_t& At, int& Minutes)
{
  if (Take(Text, At, 'Z')) {
    Minutes = 0;
    return true;
  }
  // The sign is noted before Take steps over it, and applies to hours and minutes together:
  // "-0330" gives -(3 * 60 + 30) = -210.
  const bool negative = At < Text.size() && Text[At] == '-';
  if (!Take(Text, At, '+') && !Take(Text, At, '-'))
    return false;
  int hours = 0;
  int minutes = 0;
  if (!ReadDigits(Text, At, 2, hours))
    return false;
  const bool colon = Take(Text, At, ':');
  const bool more = At < Text.size() && Text[At] >= '0' && Text[At] <= '9';
  // Minutes may be left out altogether, but once a colon or a digit follows the hours, two digits
  // must be there: "+02:" and "+023" both fail.
  if ((colon || more) && !ReadDigits(Text, At, 2, minutes))
    return false;
  if (hours > 14 || minutes > 59)
    return false;
  Minutes = (negative ? -1 : 1) * (hours * 60 + minutes);
  return true;
}

// Width is a minimum: a longer number is kept whole, not cut.
std::string Padded(int64_t Value, size_t Width)
{
  std::string text = std::to_string(Value);
  if (text.size() < Width)
    text.insert(0, Width - text.size(), '0');
  return text;
}

// One coordinate of an ISO 6709 point at Text[At]: a sign, then degrees, degrees and minutes, or
// degrees, minutes and seconds, by the number of whole digits (DegreeDigits for the first form).
bool ReadCoordinate(const std::string& Text, size_t& At, size_t DegreeDigits, double& Degrees)
{
  if (At >= Text.size() || (Text[At] != '+' && Text[At] != '-'))
    return false;
  const bool negative = Text[At] == '-';
  // The number starts after the sign because std::from_chars accepts no leading plus.
  const size_t start = ++At;
  while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9')
    ++At;
  // Only digits before the point choose the form, so the fraction belongs to the smallest unit
  // given. With two degree digits, "+4830.5" has four whole digits and reads as 48 degrees 30.5
  // minutes, about 48.5083.
  const size_t whole = At - start;
  if (Take(Text, At, '.'))
    while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9')
      ++At;
  double number = 0;
  if (std::from_chars(Text.data() + start, Text.data() + At, number).ec != std::errc())
    return false;
  if (whole == DegreeDigits) {
    Degrees = number;
  } else if (whole == DegreeDigits + 2) {
    const double minutes = std::fmod(number, 100.0);
    if (minutes >= 60)
      return false;
    Degrees = std::floor(number / 100) + minutes / 60;
  } else if (whole == DegreeDigits + 4) {
    // With three degree digits, "-0733000" is 733000: seconds 00, minutes 30, degrees 73, and so
    // -73.5 once the sign is applied.
    const double seconds = std::fmod(number, 100.0);
    const double minutes = std::fmod(std::floor(number / 100), 100.0);
    if (seconds >= 60 || minutes >= 60)
      return false;
    Degrees = std::floor(number / 10000) + minutes / 60 + seconds / 3600;
  } else {
    return false;
  }
  if (negative)
    Degrees = -Degrees;
  return true;
}

// The value of the first of Keys that Tags holds (in Tags' order for one key), or nullptr.
const std::string* FirstTag(const std::vector<std::pair<std::string, std::string>>& Tags,
                            std::initializer_list<const char*> Keys)
{
  // The order of Keys outranks the order of Tags. Names match without regard to ASCII case, and an
  // empty value is passed over, so a later duplicate can still supply one. The result points into
  // Tags and lasts only while that vector is unchanged.
  for (const char* key : Keys)
    for (const auto& [name, value] : Tags)
      if (av_strcasecmp(name.c_str(), key) == 0 && !value.empty())
        return &value;
  return nullptr;
}

void AppendTags(const AVDictionary* Dictionary, std::vector<std::pair<std::string, std::string>>& Tags)
{
  const AVDictionaryEntry* entry = nullptr;
  // An empty key with the ignore-suffix flag matches every entry, and passing the last entry back
  // moves on to the next.
  while ((entry = av_dict_get(Dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)))
    Tags.emplace_back(entry->key, entry->value ? entry->value : "");
}

} // namespace

// Needs a date and at least hours and minutes; seconds, fraction and offset are optional. Time is
// left untouched on failure, which lets CaptureFactsOf use one variable for several attempts.
bool ParseCaptureTime(const std::string& Text, TCaptureTime& Time)
{
  size_t at = 0;
  while (at < Text.size() && Text[at] == ' ')
    ++at;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ReadDigits(Text, at, 4, year) || !Take(Text, at, '-') || !ReadDigits(Text, at, 2, month) ||
      !Take(Text, at, '-') || !ReadDigits(Text, at, 2, day))
    return false;
  if (!Take(Text, at, 'T') && !Take(Text, at, ' '))
    return false;
  if (!ReadDigits(Text, at, 2, hour) || !Take(Text, at, ':') || !ReadDigits(Text, at, 2, minute))
    return false;
  int64_t fraction = 0; // microseconds
  if (Take(Text, at, ':')) {
    if (!ReadDigits(Text, at, 2, second))
      return false;
    if (Take(Text, at, '.') || Take(Text, at, ',')) {
      // The first digit is worth 100,000 microseconds, so ".5" gives 500,000. After six digits
      // scale is 0 and further digits are read but add nothing.
      int64_t scale = 100000;
      const size_t first = at;
      for (; at < Text.size() && Text[at] >= '0' && Text[at] <= '9'; ++at, scale /= 10)
        fraction += (Text[at] - '0') * scale;
      if (at == first)
        return false;
    }
  }
  TCaptureTime parsed;
  // An offset must follow the clock directly. After a space only more spaces may come, so
  // "12:00:00 +02:00" is refused by the end check below.
  if (at < Text.size() && Text[at] != ' ') {
    int offset = 0;
    if (!ReadOffset(Text, at, offset))
      return false;
    parsed.OffsetMinutes = offset;
  }
  while (at < Text.size() && Text[at] == ' ')
    ++at;
  if (at != Text.size())
    return false;
  const std::chrono::year_month_day date {std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                          std::chrono::day(static_cast<unsigned>(day))};
  // A leap second is kept on the clock as the last second of its minute.
  if (!date.ok() || year < 1971 || hour > 23 || minute > 59 || second > 60)
    return false;
  second = std::min(second, 59);
  const int64_t dayNumber = std::chrono::sys_days(date).time_since_epoch().count();
  // Counts the local clock from 1970-01-01 as if it were UTC; the offset is not subtracted.
  // 1971-01-01 00:01 gives 365 days plus one minute, 31,536,060,000,000.
  parsed.LocalMicroseconds = dayNumber * kMicrosecondsPerDay +
                             (int64_t {hour} * 60 + minute) * kMicrosecondsPerMinute + int64_t {second} * 1'000'000 +
                             fraction;
  Time = parsed;
  return true;
}

bool ParseIso6709(const std::string& Text, TCapturePlace& Place)
{
  size_t at = 0;
  TCapturePlace place;
  // Longitude takes three degree digits where latitude takes two, so "+48.85+002.29/" is read but
  // "+48.85+2.29/" is refused.
  if (!ReadCoordinate(Text, at, 2, place.Latitude) || !ReadCoordinate(Text, at, 3, place.Longitude))
    return false;
  if (std::fabs(place.Latitude) > 90 || std::fabs(place.Longitude) > 180)
    return false;
  // A third signed number is the altitude, which is optional; without one, place.Altitude keeps
  // its initial value.
  if (at < Text.size() && (Text[at] == '+' || Text[at] == '-')) {
    const bool negative = Text[at] == '-';
    ++at;
    const size_t digits = at;
    while (at < Text.size() && ((Text[at] >= '0' && Text[at] <= '9') || Text[at] == '.'))
      ++at;
    double metres = 0;
    if (at == digits || std::from_chars(Text.data() + digits, Text.data() + at, metres).ec != std::errc())
      return false;
    place.Altitude = negative ? -metres : metres;
  }
  // What may follow: the reference system ("CRSWGS_84") and the closing solidus.
  if (at < Text.size() && Text[at] != '/' && Text.compare(at, 3, "CRS") != 0)
    return false;
  Place = place;
  return true;
}

TCaptureFacts CaptureFactsOf(const std::vector<std::pair<std::string, std::string>>& Tags)
{
  TCaptureFacts facts;
  TCaptureTime time;
  // A tag that is present but does not parse falls through to the next source, as a missing one
  // does.
  if (const std::string* local = FirstTag(Tags, {"com.apple.quicktime.creationdate"});
      local && ParseCaptureTime(*local, time))
    facts.Time = time;
  else if (const std::string* date = FirstTag(Tags, {"date"}); date && ParseCaptureTime(*date, time))
    facts.Time = time;
  else if (const std::string* utc = FirstTag(Tags, {"creation_time"}); utc && ParseCaptureTime(*utc, time)) {
    // Written in UTC whatever it says; muxers leave the Z out at times.
    if (!time.OffsetMinutes)
      time.OffsetMinutes = 0;
    facts.Time = time;
  }
  // Keys are tried one at a time, so a malformed point under one does not hide a good one under
  // the next.
  for (const char* key : {"com.apple.quicktime.location.ISO6709", "\xC2\xA9xyz", "location", "location-eng"}) {
    TCapturePlace place;
    if (const std::string* point = FirstTag(Tags, {key}); point && ParseIso6709(*point, place)) {
      facts.Place = place;
      break;
    }
  }
  if (const std::string* make = FirstTag(Tags, {"com.apple.quicktime.make", "make", "com.android.manufacturer"}))
    facts.Make = *make;
  if (const std::string* model = FirstTag(Tags, {"com.apple.quicktime.model", "model", "com.android.model"}))
    facts.Model = *model;
  return facts;
}

TCaptureFacts ReadCaptureFacts(const std::string& FileName)
{
  // A pipe or a device would hold the reader up, or be read for what it is not.
  struct stat facts {};
  if (::stat(FileName.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
    return {};
  AVFormatContext* fmt = avformat_alloc_context();
  if (!fmt)
    return {};
  // Only containers whose header holds these tags; none of them opens other files or addresses.
  fmt->format_whitelist = av_strdup("mov,matroska,avi,asf");
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  // "file:" keeps a colon in the name from being read as another protocol.
  const std::string url = "file:" + FileName;
  const int opened = avformat_open_input(&fmt, url.c_str(), nullptr, &options);
  // Opening replaces the dictionary with the options it did not use, so it is freed here whether
  // or not the open succeeded.
  av_dict_free(&options);
  if (opened < 0)
    return {}; // fmt is freed on failure
  std::vector<std::pair<std::string, std::string>> tags;
  try {
    // The container's tags go in before the stream's, so for the same key FirstTag prefers the
    // container's value.
    AppendTags(fmt->metadata, tags);
    // Only the first real video stream adds its tags; cover art is also stored as a video stream
    // and is skipped.
    for (unsigned k = 0; k < fmt->nb_streams; ++k)
      if (fmt->streams[k]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
          !(fmt->streams[k]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        AppendTags(fmt->streams[k]->metadata, tags);
        break;
      }
  } catch (...) {
    // Growing the vector can throw, and the context is a plain pointer that nothing else would
    // close.
    avformat_close_input(&fmt);
    return {};
  }
  avformat_close_input(&fmt);
  return CaptureFactsOf(tags);
}

// Moves the clock but keeps the offset, even across a daylight saving change; a passing of
// midnight shows up in ExifClockOf's date.
TCaptureTime LaterBy(const TCaptureTime& Time, int64_t Microseconds)
{
  TCaptureTime later = Time;
  later.LocalMicroseconds += Microseconds;
  return later;
}

TExifClock ExifClockOf(const TCaptureTime& Time)
{
  const std::chrono::sys_time<microseconds> moment {microseconds(Time.LocalMicroseconds)};
  // Rounding down, not towards zero, keeps inDay from 0 up to just under a day even for a moment
  // before 1970.
  const std::chrono::sys_days day = std::chrono::floor<days>(moment);
  const std::chrono::year_month_day date {day};
  const int64_t inDay = (moment - day).count();
  // An inDay of 45,296,789,000 is 45,296 seconds, shown as 12:34:56, with "789" as the subseconds.
  const int64_t seconds = inDay / 1'000'000;
  TExifClock clock;
  clock.DateTime = Padded(static_cast<int>(date.year()), 4) + ':' + Padded(static_cast<unsigned>(date.month()), 2) +
                   ':' + Padded(static_cast<unsigned>(date.day()), 2) + ' ' + Padded(seconds / 3600, 2) + ':' +
                   Padded(seconds / 60 % 60, 2) + ':' + Padded(seconds % 60, 2);
  // Cut to milliseconds, not rounded: 999,999 microseconds give "999" and never carry into the
  // seconds already written.
  clock.SubSeconds = Padded(inDay % 1'000'000 / 1000, 3);
  if (Time.OffsetMinutes) {
    const int offset = *Time.OffsetMinutes;
    // Splitting the magnitude keeps the minus sign out of both parts: -90 becomes "-01:30".
    const int magnitude = offset < 0 ? -offset : offset;
    clock.Offset = std::string(offset < 0 ? "-" : "+") + Padded(magnitude / 60, 2) + ':' + Padded(magnitude % 60, 2);
  }
  return clock;
}
