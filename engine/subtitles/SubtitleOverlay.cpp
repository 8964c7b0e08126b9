/*
 * Decodes one subtitle track in full with libavcodec, then draws from memory whatever is due at a
 * given time. Load settles the route: a text track gets a libass library, renderer and track that
 * take the decoded lines, while a bitmap track leaves ass_ null and fills bitmaps_; Draw chooses
 * between DrawText and DrawBitmaps by that pointer. Times come in as microseconds and are turned
 * into milliseconds for libass. Drawing holds drawing_, because the renderer and the cached layer
 * may change with each call; font complaints arrive through Message under a lock of their own and
 * wait for TakeProblem.
 */
#include "engine/subtitles/SubtitleOverlay.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include <QPainter>

extern "C" {
#include <ass/ass.h>
}

#include "engine/FfmpegPtr.h"
#include "engine/FileOnlyOpen.h"

namespace {

// Floor division: a time before zero falls in the millisecond before.
int64_t Milliseconds(int64_t microseconds)
{
  // Plain division rounds toward zero and would put -1 in millisecond 0; here -1 and -1000 both
  // give -1, and -1001 gives -2.
  return microseconds >= 0 ? microseconds / 1000 : -((-microseconds + 999) / 1000);
}

// Goes by the codec id first, then by a case-sensitive search of the attachment's MIME type, so
// "application/x-truetype-font" passes even when the codec id says nothing.
bool IsFont(const AVStream* s)
{
  if (s->codecpar->codec_id == AV_CODEC_ID_TTF || s->codecpar->codec_id == AV_CODEC_ID_OTF)
    return true;
  const AVDictionaryEntry* mime = av_dict_get(s->metadata, "mimetype", nullptr, 0);
  return mime && mime->value && (std::strstr(mime->value, "font") || std::strstr(mime->value, "truetype") ||
                                 std::strstr(mime->value, "opentype"));
}

// Frees the decoded rectangles at the end of each packet's turn, whichever way the loop is left.
// The zeroed struct makes the release harmless when decoding filled in nothing.
struct SubtitleOwner
{
  AVSubtitle sub{};
  ~SubtitleOwner() { avsubtitle_free(&sub); }
};

// An indexed bitmap and its palette (native 0xAARRGGBB) as a premultiplied picture.
QImage PaletteImage(const AVSubtitleRect& r)
{
  QImage image(r.w, r.h, QImage::Format_ARGB32);
  if (image.isNull() || !r.data[0] || !r.data[1])
    return {};
  const auto* palette = reinterpret_cast<const uint32_t*>(r.data[1]);
  // Pixels hold palette indices; one at or past the palette's count becomes transparent instead of
  // reading beyond its end.
  const int colours = std::clamp(r.nb_colors, 0, 256);
  for (int y = 0; y < r.h; ++y) {
    const uint8_t* in = r.data[0] + static_cast<ptrdiff_t>(y) * r.linesize[0];
    auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < r.w; ++x)
      out[x] = in[x] < colours ? palette[in[x]] : 0;
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

SubtitleOverlay::SubtitleOverlay() = default;

// The track and the renderer were made from the library, so it goes last. The pointers are null
// for a bitmap track or where Load gave up early.
SubtitleOverlay::~SubtitleOverlay()
{
  if (ass_)
    ass_free_track(ass_);
  if (renderer_)
    ass_renderer_done(renderer_);
  if (library_)
    ass_library_done(library_);
}

// libass calls this during Load and also inside a draw, when drawing_ is already held, so the text
// has its own mutex. Only the first font complaint is kept, and none after TakeProblem has handed
// one out.
void SubtitleOverlay::Message(int level, const char* format, va_list args, void* self)
{
  // Only a face that cannot be found matters to the user: the rest is libass's own chatter.
  if (level > 2)
    return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  const std::string message(text);
  if (message.find("font") == std::string::npos && message.find("Font") == std::string::npos &&
      message.find("glyph") == std::string::npos)
    return;
  auto* overlay = static_cast<SubtitleOverlay*>(self);
  std::lock_guard lock(overlay->problems_);
  if (overlay->problem_.empty() && !overlay->problemTaken_)
  {
    // libass names the face asked for as "(family, weight, slant)".
    std::string family;
    // From "(Arial, 400, 0)" this takes "Arial"; without a bracket and a comma after it, the
    // message names no family.
    const size_t open = message.find('(');
    const size_t comma = open == std::string::npos ? open : message.find(',', open);
    if (comma != std::string::npos)
      family = message.substr(open + 1, comma - open - 1);
    overlay->problem_ = "Sous-titres : une police est introuvable" + (family.empty() ? "" : " (« " + family + " »)") +
                        ", du texte peut manquer.";
  }
}

std::string SubtitleOverlay::TakeProblem()
{
  std::lock_guard lock(problems_);
  if (problemTaken_ || problem_.empty())
    return {};
  problemTaken_ = true;
  return std::move(problem_);
}

std::shared_ptr<SubtitleOverlay> SubtitleOverlay::Load(const std::string& file, int track, std::string& error)
{
  error.clear();
  const FormatContextPtr format = OpenFileOnly(file);
  if (!format) {
    error = "Sous-titres : le fichier ne peut être lu.";
    return nullptr;
  }
  int stream = -1;
  // Turns the position among subtitle streams into the file's stream number: with video, audio and
  // two subtitle streams, track 1 is stream 3. A negative track matches nothing.
  for (unsigned k = 0, seen = 0; k < format->nb_streams; ++k) {
    if (format->streams[k]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
      continue;
    if (static_cast<int>(seen++) == track) {
      stream = static_cast<int>(k);
      break;
    }
  }
  if (track < 0 || stream < 0) {
    error = "Sous-titres : le fichier n'a pas de piste de sous-titres " + std::to_string(track + 1) + ".";
    return nullptr;
  }
  AVStream* s = format->streams[stream];
  const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
  CodecContextPtr decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
  if (!decoder || avcodec_parameters_to_context(decoder.get(), s->codecpar) < 0) {
    error = std::string("Sous-titres : la piste (") + avcodec_get_name(s->codecpar->codec_id) + ") ne peut être décodée.";
    return nullptr;
  }
  // libavcodec needs the stream's time base to give sub.pts in microseconds.
  decoder->pkt_timebase = s->time_base;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    error = std::string("Sous-titres : la piste (") + avcodec_get_name(s->codecpar->codec_id) + ") ne peut être décodée.";
    return nullptr;
  }
  // Spares the demuxer the other streams' packets. The attached fonts are still available below,
  // as they lie in extradata and not in packets.
  for (unsigned k = 0; k < format->nb_streams; ++k)
    if (static_cast<int>(k) != stream)
      format->streams[k]->discard = AVDISCARD_ALL;

  std::shared_ptr<SubtitleOverlay> overlay(new SubtitleOverlay());
  const AVCodecDescriptor* described = avcodec_descriptor_get(s->codecpar->codec_id);
  const bool bitmap = described && (described->props & AV_CODEC_PROP_BITMAP_SUB);
  if (!bitmap) {
    overlay->library_ = ass_library_init();
    if (!overlay->library_) {
      error = "Sous-titres : libass ne peut démarrer.";
      return nullptr;
    }
    // The raw pointer stays good for as long as libass can use it: the overlay's own destructor
    // closes the library.
    ass_set_message_cb(overlay->library_, &SubtitleOverlay::Message, overlay.get());
    // The fonts a Matroska file carries for its styles, as players load them.
    for (unsigned k = 0; k < format->nb_streams; ++k) {
      const AVStream* a = format->streams[k];
      if (a->codecpar->codec_type != AVMEDIA_TYPE_ATTACHMENT || !IsFont(a) || !a->codecpar->extradata)
        continue;
      const AVDictionaryEntry* name = av_dict_get(a->metadata, "filename", nullptr, 0);
      ass_add_font(overlay->library_, name && name->value ? name->value : "font",
                   reinterpret_cast<const char*>(a->codecpar->extradata), a->codecpar->extradata_size);
    }
    overlay->renderer_ = ass_renderer_init(overlay->library_);
    overlay->ass_ = ass_new_track(overlay->library_);
    if (!overlay->renderer_ || !overlay->ass_) {
      error = "Sous-titres : libass ne peut démarrer.";
      return nullptr;
    }
    // No default font or family is given: a face the file does not carry is looked for among the
    // system's fonts.
    ass_set_fonts(overlay->renderer_, nullptr, nullptr, ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    // The header holds the styles that the events refer to, so it must reach the track before the
    // first chunk.
    if (decoder->subtitle_header && decoder->subtitle_header_size > 0)
      ass_process_codec_private(overlay->ass_, reinterpret_cast<char*>(decoder->subtitle_header),
                                decoder->subtitle_header_size);
  }

  PacketPtr packet(av_packet_alloc());
  if (!packet)
    throw std::bad_alloc();
  int decoded = 0, failed = 0;
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    if (packet->stream_index != stream) {
      av_packet_unref(packet.get());
      continue;
    }
    SubtitleOwner owner;
    int got = 0;
    // Both values are taken before av_packet_unref, which resets the packet's fields.
    const int64_t packetTime =
        packet->pts != AV_NOPTS_VALUE ? av_rescale_q(packet->pts, s->time_base, AV_TIME_BASE_Q) : AV_NOPTS_VALUE;
    const int64_t packetLength = packet->duration > 0 ? av_rescale_q(packet->duration, s->time_base, AV_TIME_BASE_Q) : 0;
    if (avcodec_decode_subtitle2(decoder.get(), &owner.sub, &got, packet.get()) < 0) {
      ++failed;
      av_packet_unref(packet.get());
      continue;
    }
    av_packet_unref(packet.get());
    if (!got)
      continue;
    ++decoded;
    AVSubtitle& sub = owner.sub;
    // The decoder's own time comes first, then the packet's; an event with neither cannot be
    // placed and is dropped.
    const int64_t pts = sub.pts != AV_NOPTS_VALUE ? sub.pts : packetTime;
    if (pts == AV_NOPTS_VALUE)
      continue;
    if (overlay->ass_) {
      const int64_t start = Milliseconds(pts) + sub.start_display_time;
      int64_t duration = sub.end_display_time;
      // Where the decoder gives no end, the packet's length serves: 2,500,000 microseconds become
      // 2500 milliseconds.
      if (duration == 0 || sub.end_display_time == UINT32_MAX)
        duration = packetLength > 0 ? packetLength / 1000 : 0;
      // A chunk's text carries no times of its own, which is why start and duration are passed
      // beside it.
      for (unsigned i = 0; i < sub.num_rects; ++i) {
        const AVSubtitleRect* r = sub.rects[i];
        if (r->ass)
          ass_process_chunk(overlay->ass_, r->ass, static_cast<int>(std::strlen(r->ass)), start, duration);
      }
      continue;
    }
    // A picture stays until its own end or the next picture, whichever comes first; a packet with
    // no pictures (PGS's clearing) only ends the one before.
    BitmapEvent event;
    event.Start = pts + static_cast<int64_t>(sub.start_display_time) * 1000;
    // Display times are milliseconds after pts: with pts 10,000,000 and an end of 4000, End is
    // 14,000,000. Without a usable end the event stays open until a later one cuts it.
    event.End = sub.end_display_time > sub.start_display_time && sub.end_display_time != UINT32_MAX
                    ? pts + static_cast<int64_t>(sub.end_display_time) * 1000
                    : INT64_MAX;
    // An event open since 10 s is cut to 13 s when the next starts there. One with the same start
    // ends up with Start equal to End and is never drawn.
    for (BitmapEvent& before : overlay->bitmaps_)
      if (before.End > event.Start && before.Start <= event.Start)
        before.End = event.Start;
    for (unsigned i = 0; i < sub.num_rects; ++i) {
      const AVSubtitleRect* r = sub.rects[i];
      if (r->type != SUBTITLE_BITMAP || r->w <= 0 || r->h <= 0)
        continue;
      QImage picture = PaletteImage(*r);
      if (!picture.isNull())
        event.Rects.push_back({std::move(picture), QRect(r->x, r->y, r->w, r->h)});
    }
    // An event without pictures has done its work by cutting the earlier ones, so it is not kept.
    if (!event.Rects.empty())
      overlay->bitmaps_.push_back(std::move(event));
  }
  // Damaged packets are tolerated as long as one decodes. A track with no packets at all still
  // loads, and draws nothing.
  if (decoded == 0 && failed > 0) {
    error = std::string("Sous-titres : la piste (") + avcodec_get_name(s->codecpar->codec_id) + ") ne peut être décodée.";
    return nullptr;
  }
  // Read after the packets because a decoder such as PGS learns its canvas from them; zero makes
  // DrawBitmaps use the image's size.
  overlay->canvasWidth_ = decoder->width;
  overlay->canvasHeight_ = decoder->height;
  return overlay;
}

bool SubtitleOverlay::Draw(QImage& image, int64_t time)
{
  if (image.isNull())
    return false;
  std::lock_guard lock(drawing_);
  return ass_ ? DrawText(image, time) : DrawBitmaps(image, time);
}

bool SubtitleOverlay::DrawText(QImage& image, int64_t time)
{
  // A new size invalidates the layer by hand, so it is rebuilt whatever libass reports in changed.
  if (image.width() != frameWidth_ || image.height() != frameHeight_) {
    frameWidth_ = image.width();
    frameHeight_ = image.height();
    ass_set_frame_size(renderer_, frameWidth_, frameHeight_);
    ass_set_storage_size(renderer_, frameWidth_, frameHeight_);
    layerValid_ = false;
  }
  int changed = 0;
  // The returned list belongs to the renderer and lasts only until its next render, so its
  // pictures are blended into layer_ instead of being kept.
  const ASS_Image* layer = ass_render_frame(renderer_, ass_, Milliseconds(time), &changed);
  if (changed || !layerValid_) {
    layer_ = QImage();
    QRect bounds;
    // The layer covers just the union of the pictures, and destinations below are offset by its
    // corner. With no pictures layer_ stays null, and that result is cached too.
    for (const ASS_Image* i = layer; i; i = i->next)
      if (i->w > 0 && i->h > 0)
        bounds |= QRect(i->dst_x, i->dst_y, i->w, i->h);
    if (!bounds.isEmpty()) {
      layer_ = QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
      layer_.fill(Qt::transparent);
    }
    layerPlace_ = bounds.topLeft();
    for (; layer && !layer_.isNull(); layer = layer->next) {
      if (layer->w <= 0 || layer->h <= 0)
        continue;
      // libass gives a coverage mask and one colour (RRGGBBAA, AA its transparency): the mask
      // times the colour's opacity is the picture's alpha, blended over what is below it.
      const uint32_t c = layer->color;
      // For 0xFF000040 this gives red 255, green and blue 0, and opacity 255 - 64 = 191.
      const uint32_t r = c >> 24, g = (c >> 16) & 0xff, b = (c >> 8) & 0xff, opacity = 255 - (c & 0xff);
      for (int y = 0; y < layer->h; ++y) {
        const unsigned char* mask = layer->bitmap + static_cast<ptrdiff_t>(y) * layer->stride;
        auto* out = reinterpret_cast<uint32_t*>(layer_.scanLine(layer->dst_y - bounds.y() + y)) + (layer->dst_x - bounds.x());
        for (int x = 0; x < layer->w; ++x) {
          // Adding 127 rounds to nearest: mask 128 at opacity 191 gives (24448 + 127) / 255 = 96.
          const uint32_t a = (mask[x] * opacity + 127) / 255;
          if (a == 0)
            continue;
          const uint32_t below = out[x], keep = 255 - a;
          // The new colour is multiplied by a here, while the one below is premultiplied already
          // and only scaled by keep. Red 255 at alpha 96 over an empty pixel stores 96 in both
          // alpha and red.
          const auto mix = [&](uint32_t colour, int shift) {
            return (colour * a + ((below >> shift) & 0xff) * keep + 127) / 255;
          };
          out[x] = ((a + ((below >> 24) * keep + 127) / 255) << 24) | (mix(r, 16) << 16) | (mix(g, 8) << 8) | mix(b, 0);
        }
      }
    }
    layerValid_ = true;
  }
  if (layer_.isNull())
    return false;
  QPainter painter(&image);
  painter.drawImage(layerPlace_, layer_);
  return true;
}

bool SubtitleOverlay::DrawBitmaps(QImage& image, int64_t time)
{
  // A 1920 x 1080 canvas on a 1280 x 720 image scales by 2/3, so x 960 lands at 640. An unknown
  // canvas means a scale of 1.
  const int cw = canvasWidth_ > 0 ? canvasWidth_ : image.width();
  const int ch = canvasHeight_ > 0 ? canvasHeight_ : image.height();
  const double sx = static_cast<double>(image.width()) / cw;
  const double sy = static_cast<double>(image.height()) / ch;
  bool drawn = false;
  std::unique_ptr<QPainter> painter;
  for (const BitmapEvent& event : bitmaps_) {
    // End is exclusive, so an event cut by its successor is not drawn together with it at the
    // shared instant.
    if (event.Start > time || event.End <= time)
      continue;
    // The painter is opened only once an event is due; smoothing is needed only when the pictures
    // are resized.
    if (!painter) {
      painter = std::make_unique<QPainter>(&image);
      painter->setRenderHint(QPainter::SmoothPixmapTransform, sx != 1.0 || sy != 1.0);
    }
    for (const BitmapRect& r : event.Rects)
      painter->drawImage(QRectF(r.Place.x() * sx, r.Place.y() * sy, r.Place.width() * sx, r.Place.height() * sy),
                         r.Picture);
    drawn = true;
  }
  return drawn;
}
