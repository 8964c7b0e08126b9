/*
 * Lists a media file's tracks of one kind from its stream headers, and finds subtitle files lying
 * beside a video by comparing names. Both public listings go through ListTracks, differing only in
 * the stream type; the sidecar search rests on IsSubtitleFileName and never opens the files it
 * finds.
 */
#include "engine/subtitles/SubtitleTracks.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "engine/FfmpegPtr.h"
#include "engine/FileOnlyOpen.h"

namespace {

std::string Tag(const AVDictionary* metadata, const char* key)
{
  const AVDictionaryEntry* e = av_dict_get(metadata, key, nullptr, 0);
  return e && e->value ? std::string(e->value) : std::string();
}

std::vector<TMediaTrack> ListTracks(const std::string& file, AVMediaType type)
{
  std::vector<TMediaTrack> tracks;
  const FormatContextPtr format = OpenFileOnly(file);
  if (!format)
    return tracks;
  for (unsigned k = 0; k < format->nb_streams; ++k) {
    const AVStream* s = format->streams[k];
    if (s->codecpar->codec_type != type)
      continue;
    // Cover art is stored as a video stream with this disposition, and would otherwise be listed
    // as a film track.
    if (type == AVMEDIA_TYPE_VIDEO && (s->disposition & AV_DISPOSITION_ATTACHED_PIC))
      continue;
    TMediaTrack t;
    // This is the number among all streams, whereas SubtitleOverlay::Load counts subtitle tracks
    // only: after one video and one audio stream, the second subtitle track has Stream 3 but is
    // track 1 there.
    t.Stream = static_cast<int>(k);
    t.Language = Tag(s->metadata, "language");
    // "und" is the standard code for an undetermined language, so it counts as no tag.
    if (t.Language == "und")
      t.Language.clear();
    t.Title = Tag(s->metadata, "title");
    t.Codec = avcodec_get_name(s->codecpar->codec_id);
    const AVCodecDescriptor* d = avcodec_descriptor_get(s->codecpar->codec_id);
    t.Bitmap = d && (d->props & AV_CODEC_PROP_BITMAP_SUB);
    t.Width = s->codecpar->width;
    t.Height = s->codecpar->height;
    tracks.push_back(std::move(t));
  }
  return tracks;
}

// The cast matters: std::tolower is undefined for negative char values, which bytes of accented
// names can be.
std::string Lower(std::string s)
{
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

} // namespace

std::vector<TMediaTrack> ListSubtitleTracks(const std::string& file) { return ListTracks(file, AVMEDIA_TYPE_SUBTITLE); }

std::vector<TMediaTrack> ListVideoTracks(const std::string& file) { return ListTracks(file, AVMEDIA_TYPE_VIDEO); }

bool IsSubtitleFileName(const std::string& name)
{
  const std::string ext = Lower(std::filesystem::path(name).extension().string());
  return ext == ".srt" || ext == ".ass" || ext == ".ssa" || ext == ".vtt";
}

std::vector<std::string> SidecarSubtitleFiles(const std::string& video)
{
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  const fs::path path(video);
  const std::string stem = path.stem().string();
  if (stem.empty())
    return found;
  // A bare file name has no parent, so the current folder is searched and results begin with it.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec)
    return found;
  for (const fs::directory_entry& entry : it) {
    std::error_code kind;
    if (!entry.is_regular_file(kind))
      continue;
    const std::string name = entry.path().filename().string();
    if (!IsSubtitleFileName(name))
      continue;
    const std::string ext = entry.path().extension().string();
    // "film.srt", or "film.<anything>.srt" such as a language: the name up to the extension is the
    // video's name, or starts with it and a dot.
    const std::string base = name.substr(0, name.size() - ext.size());
    // For stem "film", "film.fr" passes; "film2" has no dot after the stem, and "film." has
    // nothing after its dot. The stem's case must match.
    if (base == stem || (base.size() > stem.size() + 1 && base.compare(0, stem.size(), stem) == 0 && base[stem.size()] == '.'))
      found.push_back((folder / name).string());
  }
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

// Separators are added only after existing text: title "Titre" and codec "subrip" without a
// language give "Titre (subrip)".
std::string DescribeTrack(const TMediaTrack& track)
{
  std::string text = track.Language;
  if (!track.Title.empty())
    text += (text.empty() ? "" : " — ") + track.Title;
  if (!track.Codec.empty())
    text += (text.empty() ? "" : " ") + ("(" + track.Codec + ")");
  return text;
}
