#pragma once
// Opening a media file the way the frame engine opens videos: the file's own bytes choose the
// demuxer, only local files are read, and demuxers that go on to read other files or addresses
// named inside it (playlists, concat lists) are refused.

#include <string>

#include "engine/FfmpegPtr.h"

struct AVDictionary;
struct AVInputFormat;

// Options that let libavformat read local files only; the caller frees them.
AVDictionary* FileOnlyOptions();

// Whether a demuxer reads what the file names rather than the file itself: a video or subtitle
// file must not make the program read what its author chooses elsewhere.
bool RefusedDemuxer(const AVInputFormat* format);

// path opened, with its stream information found unless streamInfo is false (the header alone);
// empty when it cannot be read or is refused.
FormatContextPtr OpenFileOnly(const std::string& path, bool streamInfo = true);
