#pragma once
// When each frame of a stream starts: the one place the window and the go-to command learn a
// frame's time, so that a container with its own time stamps can answer here too.

#include <cstdint>
#include <functional>

#include "video/VideoStream.h"

// Start of frame Index at Rate / Scale frames per second, in microseconds rounded up, so that a
// time in whole microseconds is not before the frame exactly when it is not before this value;
// -1 when Rate or Scale is 0, Index is negative or the time does not fit in 64 bits.
int64_t FrameStartMicroseconds(uint32_t Rate, uint32_t Scale, int64_t Index);

// Start time of frame Index (from 0) of the stream, in microseconds rounded up as above, from the
// frame's own time stamp where the stream's frames are not one constant step apart; -1 for an
// empty handle, a stream that is not video, an unreadable record or an index outside the stream.
int64_t GetVideoFrameTime(TVideoStream Stream, int32_t Index);

// The whole length of the stream, from the start of its first frame to the end of its last, in
// microseconds rounded up as above (at a variable rate, the last frame lasts as long as the one
// before it); -1 where GetVideoFrameTime of frame 0 would be.
int64_t GetVideoDuration(TVideoStream Stream);

// Of Count frames whose start times StartOf gives in rising order, the last that starts not after
// Time (microseconds); 0 when Time is before the first; -1 when Count is 0 or a time is unknown.
int32_t FindFrameAt(int32_t Count, int64_t Time, const std::function<int64_t(int32_t)>& StartOf);
