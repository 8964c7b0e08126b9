#pragma once
// Opening a media file for its tracks or subtitles the way the frame engine opens videos: the
// file's own bytes choose the demuxer, only local files are read, and demuxers that go on to
// read other files or addresses named inside it (playlists, concat lists) are refused.

#include <string>

#include "platform/frames/FfmpegPtr.h"

// path opened and its stream information found; empty when it cannot be read or is refused.
FormatContextPtr OpenFileOnly(const std::string& path);
