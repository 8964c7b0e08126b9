#pragma once
// A look at the Info elements of a Matroska or WebM file before libavformat is trusted with it.
// libavformat takes the TimecodeScale of every Info it parses, a second one met after a seek
// included, and divides by it: a scale of 0 ends the program with a division by zero. The
// file's EBML structure is walked from its own bytes: the EBML header, the first Segment's
// top-level elements (Clusters skipped by their size, an element of unknown size ending the
// walk), the elements its SeekHeads point to, and each Info's TimecodeScale. Every read
// stays inside the file, and the walk looks at a bounded number of elements.

#include <cstdint>
#include <string>

// True when an Info element of the Matroska or WebM file at path (fileSize bytes) gives a
// TimecodeScale of 0; false otherwise, and when the file cannot be read.
bool MatroskaInfoHasZeroTimecodeScale(const std::string& path, int64_t fileSize);
