#pragma once
// Facts about a file by its name, and the short French size text.

#include <array>
#include <cstdint>
#include <string>

// The unit texts of FormatSize, by unit index (octets, then powers of 1024).
extern const std::array<const char*, 5> SizeUnits;

// Size in bytes of the entry the name names (any kind), in full; -1 when none.
// A relative name is taken against the current directory; a symbolic link gives its target's size
// (its own when the target is missing).
int64_t GetFileSizeByName(const std::string& FileName);
// Local last-write time of the entry, at two-second resolution, as a date-time value; 0 when none.
// Symbolic links as for GetFileSizeByName.
double GetFileDate(const std::string& FileName);
// The entry's local last-write time in ISO 8601, to the second, with the local time's offset from
// UTC: "2004-03-05T14:07:09+01:00". Empty when there is none. Symbolic links as above.
std::string GetFileDateIso8601(const std::string& FileName);
// Index of the file's small icon in the shell's list of small file icons.
int32_t GetSysIconIndex(const std::string& FileName);
// The size text of a byte count: "0,98 Ko", "117,7 Mo", ... with the user's decimal separator.
// Below 1000 bytes the whole count and " o" ("512 o", "-1 o"); from 10^13 up the whole count of
// tera-octets and " To".
std::string FormatSize(double Size);
// The same with another text for the byte unit (the About window's "    o").
std::string FormatSize(double Size, const std::string& ByteUnit);

// The value in fixed-point notation with the given count of decimals, rounded half away from zero
// on its exact binary value, with the user's decimal and thousands separators. Not finite: "".
std::string FormatFixed(double Value, int Decimals);
