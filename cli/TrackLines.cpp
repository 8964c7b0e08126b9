/*
 * Lists a file's video tracks and subtitle tracks, then writes them as two runs of lines, each
 * numbered from 1.
 */
#include "cli/TrackLines.h"

#include <ostream>

#include "engine/subtitles/SubtitleTracks.h"

void WriteTrackLines(std::ostream& Out, const std::string& Video)
{
  const auto videos = ListVideoTracks(Video);
  const auto subtitles = ListSubtitleTracks(Video);
  // A lone video track gets its line only when there is a subtitle track beside it.
  if (videos.size() < 2 && subtitles.empty())
    return;
  for (size_t k = 0; k < videos.size(); ++k) {
    std::string text = videos[k].Codec + " " + std::to_string(videos[k].Width) + "x" + std::to_string(videos[k].Height);
    if (!videos[k].Language.empty())
      text += " " + videos[k].Language;
    if (!videos[k].Title.empty())
      text += " — " + videos[k].Title;
    Out << "Piste vidéo " << k + 1 << " : " << text << '\n';
  }
  for (size_t k = 0; k < subtitles.size(); ++k)
    Out << "Sous-titres " << k + 1 << " : " << DescribeTrack(subtitles[k]) << '\n';
}
