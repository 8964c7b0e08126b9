#include "fileinfo/FileManager.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/locale/DateTime.h"
#include "platform/locale/RegionalSettings.h"
#include "platform/shell/ShellFileInfo.h"

const std::array<const char*, 5> SizeUnits = {" o", " Ko", " Mo", " Go", " To"};

namespace {

// The name as an absolute path: a relative name is taken against the current directory; the empty
// name stays empty.
std::string AbsolutePath(const std::string& name)
{
  if (name.empty() || name.front() == '/')
    return name;
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE || buffer.size() > (1u << 20))
      return {};
    buffer.resize(buffer.size() * 2);
  }
  std::string path(buffer.data());
  if (path.empty() || path.back() != '/')
    path += '/';
  return path + name;
}

// The entry the name names, of any kind. A symbolic link stands for its target, so that a link to
// a video shows the video's facts; a dangling link is still an entry and gives its own.
bool FindEntry(const std::string& name, struct stat& entry)
{
  const std::string path = AbsolutePath(name);
  if (path.empty())
    return false;
  return stat(path.c_str(), &entry) == 0 || lstat(path.c_str(), &entry) == 0;
}

// Exact ten to the power n, n from 0 to 13.
double PowerOfTen(int n)
{
  double result = 1;
  for (int i = 0; i < n; ++i)
    result *= 10;
  return result;
}

// How many decimals the exact expansion of a finite value has: as many as its lowest set bit
// lies places below the units (at most 1074).
int ExactDecimals(double value)
{
  if (value == 0)
    return 0;
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);
  auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  exponent -= 53;
  while ((mantissa & 1) == 0) {
    mantissa >>= 1;
    ++exponent;
  }
  return exponent < 0 ? -exponent : 0;
}

std::string Grouped(const std::string& digits, const std::string& separator)
{
  if (separator.empty() || digits.size() <= 3)
    return digits;
  std::string result;
  const size_t head = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  result += digits.substr(0, head);
  for (size_t i = head; i < digits.size(); i += 3)
    result += separator + digits.substr(i, 3);
  return result;
}

} // namespace

int64_t GetFileSizeByName(const std::string& FileName)
{
  struct stat entry {};
  if (!FindEntry(FileName, entry))
    return -1;
  return static_cast<int64_t>(entry.st_size);
}

double GetFileDate(const std::string& FileName)
{
  struct stat entry {};
  if (!FindEntry(FileName, entry))
    return 0;
  const time_t written = entry.st_mtim.tv_sec;
  std::tm local {};
  if (!localtime_r(&written, &local))
    return 0;
  // The packed date format of the design keeps seconds in steps of two.
  local.tm_sec &= ~1;
  return DateTimeFromTm(local);
}

std::string GetFileDateIso8601(const std::string& FileName)
{
  struct stat entry {};
  if (!FindEntry(FileName, entry))
    return {};
  const time_t written = entry.st_mtim.tv_sec;
  std::tm local {};
  char text[64];
  if (!localtime_r(&written, &local) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0)
    return {};
  // strftime writes the offset as +hhmm; ISO 8601's extended form, that of the date, is +hh:mm.
  std::string iso(text);
  if (iso.size() >= 5)
    iso.insert(iso.size() - 2, 1, ':');
  return iso;
}

int32_t GetSysIconIndex(const std::string& FileName)
{
  SHFILEINFOA info {};
  SHGetFileInfoA(FileName.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  return info.iIcon;
}

std::string FormatFixed(double Value, int Decimals)
{
  if (!std::isfinite(Value))
    return {};
  Decimals = Decimals < 0 ? 0 : Decimals > 1000 ? 1000 : Decimals;
  const bool negative = std::signbit(Value) && Value != 0;
  // Every finite double has a finite decimal expansion, which to_chars writes exactly when asked
  // for all of its decimals; the digit after the last one shown then decides the rounding alone.
  // Unlike printf, to_chars ignores the process's locale, whose decimal point may be a comma:
  // the user's separators are put in below, from the regional settings.
  std::vector<char> buffer(1500);
  const int precision = std::max(ExactDecimals(Value), Decimals + 1);
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(Value),
                                          std::chars_format::fixed, precision);
  if (error != std::errc())
    return {};
  const std::string exact(buffer.data(), end);
  const size_t point = exact.find('.');
  if (point == std::string::npos)
    return {};
  std::string digits = exact.substr(0, point) + exact.substr(point + 1, static_cast<size_t>(Decimals));
  const bool up = exact[point + 1 + static_cast<size_t>(Decimals)] >= '5';
  if (up) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9')
      digits[--i] = '0';
    if (i == 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[i - 1];
  }
  const size_t whole = digits.size() - static_cast<size_t>(Decimals);
  const TRegionalSettings& settings = RegionalSettings();
  std::string text = Grouped(digits.substr(0, whole), settings.ThousandSeparator);
  if (Decimals > 0)
    text += settings.DecimalSeparator + digits.substr(whole);
  if (negative && digits.find_first_not_of('0') != std::string::npos)
    text.insert(text.begin(), '-');
  return text;
}

std::string FormatSize(double Size)
{
  return FormatSize(Size, SizeUnits[0]);
}

std::string FormatSize(double Size, const std::string& ByteUnit)
{
  // Below 1000 bytes the unit would be the octet with no divisor: the count itself is shown.
  if (!(Size >= 1000))
    return FormatFixed(Size, 0) + ByteUnit;
  int i = 0;
  while (i <= 12 && !(Size < PowerOfTen(i + 1)))
    ++i;
  const double terabyte = 1024.0 * 1024.0 * 1024.0 * 1024.0;
  if (i > 12)
    return FormatFixed(Size / terabyte, 0) + SizeUnits[4];
  const int k = i / 3;
  const int m = i % 3;
  const double divisor = std::ldexp(1.0, 10 * k);
  return FormatFixed(Size / divisor, m == 2 ? 1 : 2) + SizeUnits[static_cast<size_t>(k)];
}
