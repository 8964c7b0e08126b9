#pragma once
#include <string>

// The path that "Stillcut FILE" names, made absolute from the current folder. A file name on Linux
// is bytes in no particular encoding: they are kept as given, so that a name that is not UTF-8
// still names its file. A trailing slash is dropped, so that the name part of a folder is its own
// name. Empty for an empty argument.
std::string CommandLineFileName(const std::string& Argument);
