#pragma once
// The frame rate a video stream's record holds. The status bar reads the record's rate and scale
// as signed 32-bit numbers and divides by both, and each frame's time at a constant rate comes
// from them too: so both are kept from 1 to 2^31-1, whatever the file stores, and every text made
// from them is defined and agrees with the others.

#include <cstdint>

struct RecordRate
{
  uint32_t rate = 25; // frames per second = rate / scale; 25 where nothing says otherwise
  uint32_t scale = 1;
};

// A rate as a header states it, num / den frames per second: the two terms as they are where both
// lie from 1 to 2^31-1, else the nearest fraction whose terms do (never 0); fallback where num or
// den is 0 or below (no rate stated).
RecordRate StatedRecordRate(int64_t num, int64_t den, RecordRate fallback = {});

// A rate worked out from other facts (frames over a length, one frame's duration): as above, in
// lowest terms.
RecordRate ComputedRecordRate(int64_t num, int64_t den, RecordRate fallback = {});
