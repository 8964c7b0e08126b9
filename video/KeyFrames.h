#pragma once
// The key frames of a stream, the frames a decode can start from, as its index knows them, at
// the rows where their pictures are shown.

#include <cstdint>
#include <vector>

#include "video/VideoStream.h"

// Every key frame of the stream, ascending; empty for an empty handle.
std::vector<int32_t> GetKeyFrames(TVideoStream Stream);

// The key frame at or before Row among Keys (ascending), the first one when there is none before;
// -1 when Keys is empty.
int32_t KeyFrameAtOrBefore(const std::vector<int32_t>& Keys, int32_t Row);
