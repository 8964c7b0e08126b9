#pragma once
#include <cstddef>
#include <string>

// Gives the file FileName exactly the Size bytes at Data. The bytes go to a new file in the same
// folder first, which then takes the place of FileName in one rename: a failure leaves an existing
// file as it was and no partial file behind. An existing file that the user may not write is not
// replaced. Safe to call from several threads at once. Throws TWriteError with the system's reason.
void ReplaceFileContents(const std::string& FileName, const void* Data, size_t Size);
