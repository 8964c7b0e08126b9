/*
 * Merges a stream's header values with those of one decoded frame into a single TStreamPicture,
 * and turns that into a short colour text. DescribeStreamPicture settles the pixel aspect and the
 * turn first, because the display size is worked out last from both. Colours stay as named in the
 * result; the guesses by picture size are made only when ColourDescription or another caller asks
 * for an effective value. The functions keep no state between calls.
 */
#include "engine/picture/StreamPicture.h"

#include "engine/memory/StreamMemory.h"

#include <cstdint>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace {

bool IsHd(int width, int height) { return width > 1024 || height > 576; }

// A 2x2 linear map in the display matrix's own convention: a point (x, y) goes to
// (x m0 + y m3, x m1 + y m4).
struct Linear
{
  // Numbered as the elements of the nine-value display matrix they are taken from.
  int m0, m1, m3, m4;
  bool operator==(const Linear&) const = default;
};

// The map that applies first and then second; the order matters, as a mirror and a quarter turn do
// not commute.
Linear Then(const Linear& first, const Linear& second)
{
  return {first.m0 * second.m0 + first.m1 * second.m3, first.m0 * second.m1 + first.m1 * second.m4,
          first.m3 * second.m0 + first.m4 * second.m3, first.m3 * second.m1 + first.m4 * second.m4};
}

// One clockwise quarter turn on the screen, whose rows go down: the right goes down.
constexpr Linear kQuarterTurn{0, 1, -1, 0};
constexpr Linear kMirror{-1, 0, 0, 1};
constexpr Linear kIdentity{1, 0, 0, 1};

int Sign(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

bool Valid(AVRational r) { return r.num > 0 && r.den > 0; }

} // namespace

bool CarriesAlpha(int format, AVCodecID codec)
{
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
  // Palette formats have the alpha flag set in FFmpeg's descriptors, so they need their own test.
  if (!desc || !(desc->flags & AV_PIX_FMT_FLAG_ALPHA) || (desc->flags & AV_PIX_FMT_FLAG_PAL))
    return false;
  return codec != AV_CODEC_ID_RAWVIDEO && codec != AV_CODEC_ID_HUFFYUV && codec != AV_CODEC_ID_FFVHUFF;
}

AVColorSpace EffectiveMatrix(AVColorSpace named, int width, int height)
{
  if (named != AVCOL_SPC_UNSPECIFIED && named != AVCOL_SPC_RESERVED)
    return named;
  return IsHd(width, height) ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

AVColorPrimaries EffectivePrimaries(AVColorPrimaries named, int width, int height)
{
  if (named != AVCOL_PRI_UNSPECIFIED && named != AVCOL_PRI_RESERVED && named != AVCOL_PRI_RESERVED0)
    return named;
  return IsHd(width, height) ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
}

// Tries the eight placements: no flip, then a flip, each followed by 0 to 3 clockwise quarter
// turns. Signs 1, 0, 0, -1 (upside down) match as mirrored with rotation 180. On false, rotation
// and mirrored are left untouched.
bool DisplayMatrixTurn(const int32_t matrix[9], int& rotation, bool& mirrored)
{
  // Only the signs count, so the fixed-point scale drops out: 0, 65536, -65536, 0 becomes 0, 1,
  // -1, 0, a turn of 90. A matrix for 45 degrees has four non-zero signs and matches nothing.
  const Linear wanted{Sign(matrix[0]), Sign(matrix[1]), Sign(matrix[3]), Sign(matrix[4])};
  for (int flip = 0; flip < 2; ++flip) {
    Linear placement = flip ? kMirror : kIdentity;
    for (int quarter = 0; quarter < 4; ++quarter) {
      if (placement == wanted) {
        rotation = 90 * quarter;
        mirrored = flip != 0;
        return true;
      }
      placement = Then(placement, kQuarterTurn);
    }
  }
  return false;
}

void DisplaySize(int width, int height, int num, int den, int& displayWidth, int& displayHeight)
{
  displayWidth = width;
  displayHeight = height;
  if (num <= 0 || den <= 0 || num == den || width <= 0)
    return;
  // Rounded to nearest by adding half of den: 720 at 32:27 gives (23040 + 13) / 27 = 853. The
  // product is taken in 64 bits, as it can exceed an int.
  const int64_t scaled = (int64_t{width} * num + den / 2) / den;
  // A pixel aspect that would make a picture of no width, or one larger than any picture the
  // engine takes, is a damaged header's: the stored size stands.
  if (scaled >= 1 && scaled <= 32768 && scaled * height <= kMaxPicturePixels)
    displayWidth = static_cast<int>(scaled);
}

TStreamPicture DescribeStreamPicture(const AVStream* stream, const AVFrame* frame)
{
  TStreamPicture p;
  const AVCodecParameters* par = stream ? stream->codecpar : nullptr;
  if (frame) {
    p.StoredWidth = frame->width;
    p.StoredHeight = frame->height;
  } else if (par) {
    p.StoredWidth = par->width;
    p.StoredHeight = par->height;
  }

  // The container's pixel aspect first, then the codec's, as players take it.
  AVRational sar{0, 1};
  if (stream && Valid(stream->sample_aspect_ratio))
    sar = stream->sample_aspect_ratio;
  else if (frame && Valid(frame->sample_aspect_ratio))
    sar = frame->sample_aspect_ratio;
  else if (par && Valid(par->sample_aspect_ratio))
    sar = par->sample_aspect_ratio;
  if (Valid(sar)) {
    // Lowest terms make equal ratios compare equal in TStreamPicture: 64:54 is kept as 32:27.
    // Limiting the terms to 2^20 can round a tiny ratio to 0, hence the second Valid test, after
    // which 1:1 stands.
    av_reduce(&sar.num, &sar.den, sar.num, sar.den, 1 << 20);
    if (Valid(sar)) {
      p.SarNum = sar.num;
      p.SarDen = sar.den;
    }
  }

  // The container's display matrix first, then one the stream itself carries (an orientation
  // message of H.264 or HEVC).
  const int32_t* matrix = nullptr;
  if (stream) {
    size_t size = 0;
    const uint8_t* side = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (side && size >= 9 * sizeof(int32_t))
      matrix = reinterpret_cast<const int32_t*>(side);
  }
  // The frame's matrix is used only when the stream has none of full size; a stream matrix that
  // matches no placement still keeps it from being tried.
  if (!matrix && frame) {
    const AVFrameSideData* side = av_frame_get_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX);
    if (side && side->size >= 9 * sizeof(int32_t))
      matrix = reinterpret_cast<const int32_t*>(side->data);
  }
  if (matrix) {
    int32_t m[9];
    std::memcpy(m, matrix, sizeof m);
    if (!DisplayMatrixTurn(m, p.Rotation, p.Mirrored)) {
      p.Rotation = 0;
      p.Mirrored = false;
    }
  }

  const TFrameColour parColour = par ? CodecColourOf(par) : TFrameColour{};
  const TFrameColour frameColour = frame ? FrameColourOf(frame) : TFrameColour{};
  // Each property is chosen by itself, so a frame naming only its matrix still takes its transfer
  // from the codec parameters.
  auto pick = [](auto framed, auto listed, auto unspecified) { return framed != unspecified ? framed : listed; };
  p.Colour.Matrix = pick(frameColour.Matrix, parColour.Matrix, AVCOL_SPC_UNSPECIFIED);
  p.Colour.Range = pick(frameColour.Range, parColour.Range, AVCOL_RANGE_UNSPECIFIED);
  p.Colour.Primaries = pick(frameColour.Primaries, parColour.Primaries, AVCOL_PRI_UNSPECIFIED);
  p.Colour.Transfer = pick(frameColour.Transfer, parColour.Transfer, AVCOL_TRC_UNSPECIFIED);

  const int format = frame ? frame->format : (par ? par->format : -1);
  if (const AVPixFmtDescriptor* desc = format >= 0 ? av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format)) : nullptr) {
    p.Bits = desc->comp[0].depth;
    p.Alpha = CarriesAlpha(format, par ? par->codec_id : AV_CODEC_ID_NONE);
  } else if (par && par->bits_per_raw_sample > 0) {
    // Without a pixel format descriptor the parameters' bit count is used; if that is 0, the
    // default of 8 remains.
    p.Bits = par->bits_per_raw_sample;
  }

  // A frame that is not interlaced stays Progressive whatever field order the parameters list;
  // they are read only without a frame.
  if (frame && frame->interlaced_frame)
    p.Fields = frame->top_field_first ? TFieldOrder::TopFirst : TFieldOrder::BottomFirst;
  else if (!frame && par) {
    switch (par->field_order) {
    case AV_FIELD_TT:
    case AV_FIELD_TB: p.Fields = TFieldOrder::TopFirst; break;
    case AV_FIELD_BB:
    case AV_FIELD_BT: p.Fields = TFieldOrder::BottomFirst; break;
    default: break;
    }
  }

  int w = 0, h = 0;
  DisplaySize(p.StoredWidth, p.StoredHeight, p.SarNum, p.SarDen, w, h);
  // The pixel aspect belongs to the stored rows, so width is scaled before the swap: 720x480 at
  // 32:27 turned by 90 shows as 480x853.
  const bool across = p.Rotation == 90 || p.Rotation == 270;
  p.DisplayWidth = across ? h : w;
  p.DisplayHeight = across ? w : h;
  return p;
}

std::string ColourDescription(const TStreamPicture& picture)
{
  std::string text;
  switch (EffectivePrimaries(picture.Colour.Primaries, picture.StoredWidth, picture.StoredHeight)) {
  case AVCOL_PRI_BT709: text = "BT.709"; break;
  case AVCOL_PRI_BT2020: text = "BT.2020"; break;
  case AVCOL_PRI_SMPTE170M:
  case AVCOL_PRI_BT470BG: text = "BT.601"; break;
  case AVCOL_PRI_SMPTE432: text = "Display P3"; break;
  case AVCOL_PRI_SMPTE431: text = "DCI-P3"; break;
  // Unspecified primaries never get here, as EffectivePrimaries has replaced them by size.
  // FFmpeg's own name serves the rest, and a value it has no name for reads as BT.709.
  default: {
    const char* name = av_color_primaries_name(picture.Colour.Primaries);
    text = name ? name : "BT.709";
  }
  }
  if (picture.Colour.Transfer == AVCOL_TRC_SMPTE2084)
    text += " PQ";
  else if (picture.Colour.Transfer == AVCOL_TRC_ARIB_STD_B67)
    text += " HLG";
  text += " " + std::to_string(picture.Bits) + " bits";
  return text;
}
