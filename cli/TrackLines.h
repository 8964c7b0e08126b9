#pragma once
// The summary's lines of a video's tracks, for `--info`.

#include <iosfwd>
#include <string>

// Writes one line for each video track and each subtitle track of Video ("Piste vidéo 2 : h264
// 1920x1080", "Sous-titres 1 : fra — Dialogues (subrip)"), when it has more than one video track
// or any subtitle track; nothing otherwise, so that a plain video's summary stays as it was.
void WriteTrackLines(std::ostream& Out, const std::string& Video);
