#pragma once
// Facts about a file by its name, and the short French size text.

#include <array>
#include <cstdint>
#include <string>

// The unit texts of FormatSize, by unit index (octets, then powers of 1024).
extern const std::array<const char*, 5> SizeUnits;

// Size in bytes of the entry the name names (any kind), the low 32 bits taken signed; -1 when none.
int32_t GetFileSizeByName(const std::string& FileName);
// Local last-write time of the entry, at two-second resolution, as a date-time value; 0 when none.
double GetFileDate(const std::string& FileName);
// Index of the file's small icon in the shell's list of small file icons.
int32_t GetSysIconIndex(const std::string& FileName);
// The size text of a byte count: "0,98 Ko", "117,7 Mo", ... with the user's decimal separator.
std::string FormatSize(double Size);
