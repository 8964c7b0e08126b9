#include "fileinfo/FileManager.h"

const std::array<const char*, 5> SizeUnits = {" o", " Ko", " Mo", " Go", " To"};

int32_t GetFileSizeByName(const std::string&) { return -1; }
double GetFileDate(const std::string&) { return 0; }
int32_t GetSysIconIndex(const std::string&) { return 0; }
std::string FormatSize(double) { return {}; }
