/*
 * Sizes a file with stat, which follows symbolic links to their target.
 */
#include "engine/VideoFile.h"

#include <sys/stat.h>

int64_t RegularFileSize(const std::string& path)
{
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return -1;
  return static_cast<int64_t>(st.st_size);
}
