#pragma once
// A subtitle track read once into its events, drawn over pictures as a player shows it: text
// tracks (SubRip, ASS/SSA, mov_text, WebVTT) through libass with the fonts the file carries, bitmap
// tracks (PGS, DVB, VobSub) with their own palette and placement, scaled from the track's canvas
// to the picture. Safe to draw from several threads: one draw at a time.

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>

struct ass_library;
struct ass_renderer;
struct ass_track;

class SubtitleOverlay
{
public:
  ~SubtitleOverlay();
  SubtitleOverlay(const SubtitleOverlay&) = delete;
  SubtitleOverlay& operator=(const SubtitleOverlay&) = delete;

  // The subtitle track number track (from 0, among the file's subtitle tracks) of file, read in
  // whole; nullptr, with a French reason in error, when the file cannot be read or the track does
  // not exist or cannot be decoded. An external subtitle file (.srt, .ass, .vtt) is track 0 of
  // its own.
  static std::shared_ptr<SubtitleOverlay> Load(const std::string& file, int track, std::string& error);

  // Draws over image (of any QImage format a painter takes) the subtitle shown at time, in
  // microseconds of the file's time line: the events that start at or before it and end after
  // it, fitted to image's size. False when nothing was drawn.
  bool Draw(QImage& image, int64_t time);

  // A French reason why a subtitle was not drawn as it should (a font missing), the first time
  // there is one; empty afterwards and before.
  std::string TakeProblem();

  // Whether the track is of pictures rather than text.
  bool Bitmap() const { return !ass_; }

private:
  SubtitleOverlay();

  struct BitmapRect
  {
    QImage Picture; // Format_ARGB32_Premultiplied, from the track's palette
    QRect Place;    // on the track's canvas
  };
  struct BitmapEvent
  {
    int64_t Start = 0; // microseconds
    int64_t End = 0;
    std::vector<BitmapRect> Rects;
  };

  bool DrawText(QImage& image, int64_t time);
  bool DrawBitmaps(QImage& image, int64_t time);
  static void Message(int level, const char* format, va_list args, void* self);

  std::mutex drawing_;
  ass_library* library_ = nullptr;
  ass_renderer* renderer_ = nullptr;
  ass_track* ass_ = nullptr;
  int frameWidth_ = 0, frameHeight_ = 0;
  // libass's last pictures put together in one premultiplied layer (shadow, outline and text
  // blended once, not over every frame) and its place: drawn again as it is while libass says
  // nothing changed.
  QImage layer_;
  QPoint layerPlace_;
  bool layerValid_ = false;
  std::vector<BitmapEvent> bitmaps_;
  int canvasWidth_ = 0, canvasHeight_ = 0;
  std::mutex problems_;
  std::string problem_;
  bool problemTaken_ = false;
};
