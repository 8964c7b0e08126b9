#pragma once
// The subtitle and video tracks a file holds, as the window's menus and `--info` list them, and
// the subtitle files that players pick up beside a video.

#include <string>
#include <vector>

struct TMediaTrack
{
  int Stream = -1;       // libavformat's stream number
  std::string Language;  // the file's language tag ("fra"), or empty
  std::string Title;     // the file's title of the track, or empty
  std::string Codec;     // libavcodec's codec name ("subrip", "ass", "hdmv_pgs_subtitle", "h264")
  bool Bitmap = false;   // a subtitle track of pictures (PGS, DVB, VobSub), not text
  int Width = 0;         // a video track's picture size
  int Height = 0;
};

// The subtitle tracks of file in the file's order; empty when it has none or cannot be opened.
std::vector<TMediaTrack> ListSubtitleTracks(const std::string& file);

// The video tracks of file in the file's order, cover pictures (attached pictures) aside; empty
// when it cannot be opened.
std::vector<TMediaTrack> ListVideoTracks(const std::string& file);

// The subtitle files beside video that share its name ("film.srt", "film.ass", "film.fr.srt" for
// "film.mkv"), sorted by name; only regular files with a subtitle extension.
std::vector<std::string> SidecarSubtitleFiles(const std::string& video);

// Whether name ends in a subtitle file's extension (.srt, .ass, .ssa, .vtt, in any case).
bool IsSubtitleFileName(const std::string& name);

// A track's short description for lists: "fra — Titre (subrip)", leaving out what the file does
// not name.
std::string DescribeTrack(const TMediaTrack& track);
