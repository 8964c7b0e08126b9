#pragma once
// Times as people type and read them: m:ss or h:mm:ss with a fraction of a second, seconds as
// 272s, and hh:mm:ss.mmm, the one text every part of the program writes a frame's start in.

#include <cstdint>
#include <string>

// Reads m:ss or h:mm:ss with an optional fraction after a point (or, with Comma, a comma too) as
// microseconds; minutes under hours and seconds take one or two digits and stay under 60. False
// for anything else; no blanks are allowed. Times past any video saturate at a huge value.
bool ParseTimeText(const std::string& Text, int64_t& Microseconds, bool Comma = true);

// Reads seconds with an optional fraction after a point and an "s" after them (272s, 272.5s,
// .5s) as microseconds. False for anything else; times past any video saturate as above.
bool ParseSecondsText(const std::string& Text, int64_t& Microseconds);

// A frame start in microseconds as hh:mm:ss.mmm (00:12:34.000), the milliseconds rounded up so
// that going to the text shown finds the same frame; empty for a negative time. The window, the
// command line, file names, the manifest and the files' provenance all write this text.
std::string FrameTimeText(int64_t Microseconds);

// Whether text is one or more digits 0-9 and nothing else.
bool AllDigits(const std::string& text);
// The digits as a number, saturated at a value past any video's rows and times.
int64_t DigitsValue(const std::string& digits);
