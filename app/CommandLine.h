#pragma once
#include <string>

// The path that "Stillcut FILE" names, made absolute from the current folder. A file name on Linux
// is bytes in no particular encoding: they are kept as given, so that a name that is not UTF-8
// still names its file. A trailing slash is dropped, so that the name part of a folder is its own
// name. Empty for an empty argument.
std::string CommandLineFileName(const std::string& Argument);

// The argument of "Stillcut [--] [FILE]" that names the file, as given: the first one, or the one
// after a leading "--" (so that "Stillcut -- -y.mp4" opens -y.mp4); empty when there is none.
// Every argument is the program's own, none the toolkit's: a file named like one of Qt's options
// (-platform, -style) is a file like any other.
std::string FileArgument(int Count, const char* const* Arguments);
