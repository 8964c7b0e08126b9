#pragma once
// When, where and with what a video was shot, as its container says: the capture time, the place
// (ISO 6709) and the camera's make and model, which the stills then carry in their EXIF.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A moment on the clock of the place it was taken.
struct TCaptureTime
{
  // The local date and time, as microseconds from 1970-01-01 00:00:00 of that clock (no leap
  // seconds).
  int64_t LocalMicroseconds = 0;
  // Minutes east of UTC; empty when the container gives the local time without its offset.
  std::optional<int> OffsetMinutes;
};

// A place on the WGS 84 ellipsoid, degrees north and east; metres above sea level where known.
struct TCapturePlace
{
  double Latitude = 0;
  double Longitude = 0;
  std::optional<double> Altitude;
};

struct TCaptureFacts
{
  std::optional<TCaptureTime> Time;
  std::optional<TCapturePlace> Place;
  std::string Make;  // empty when the container names none
  std::string Model;
};

// An ISO 8601 date and time: "2023-06-14T18:22:05+0200", "2023-06-14 18:22:05.250+02:00",
// "2023-06-14T16:22:05.000000Z" (Z is +00:00), a time without seconds, or without offset (its
// offset then empty). False for anything else, a date alone included (a day is no moment), and for
// dates before 1971: muxers write zero times for "unknown".
bool ParseCaptureTime(const std::string& Text, TCaptureTime& Time);

// An ISO 6709 point as QuickTime and MP4 files write it: "+48.8577+002.2950+035.000/", degrees
// in the forms ±DD.D, ±DDMM.M and ±DDMMSS.S (±DDD... for the longitude), the altitude optional,
// a "CRS..." part and the closing "/" ignored. False when it is none, or out of range.
bool ParseIso6709(const std::string& Text, TCapturePlace& Place);

// The facts from a container's tags (key, value), the most precise source first: the time from
// "com.apple.quicktime.creationdate" (local time with its offset), then "date" (when it has a
// time of day), then "creation_time" (UTC); the place from "com.apple.quicktime.location.ISO6709",
// "©xyz", then "location"; make and model from QuickTime's keys, then "make" and "model", then
// Android's. Keys are compared without regard to case, as FFmpeg compares them.
TCaptureFacts CaptureFactsOf(const std::vector<std::pair<std::string, std::string>>& Tags);

// The facts of a video file, from its container's tags and then its first video stream's. Read
// only from the containers that carry them (QuickTime and MP4, Matroska and WebM, AVI, ASF) and
// only from a regular local file; a file that says nothing, or cannot be read, gives none.
TCaptureFacts ReadCaptureFacts(const std::string& FileName);

// The capture time moved on by Microseconds (a frame's time into the video), its offset kept.
TCaptureTime LaterBy(const TCaptureTime& Time, int64_t Microseconds);

// The parts of a capture time as EXIF writes them: "2023:06:14 18:22:05", the milliseconds
// "250", the offset "+02:00" (empty when unknown).
struct TExifClock
{
  std::string DateTime;
  std::string SubSeconds;
  std::string Offset;
};
TExifClock ExifClockOf(const TCaptureTime& Time);
