#include "platform/frames/FrameColour.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace {

// The field's bytes as an integer first: only a value below Count (an enumerator of its own, so
// within the enumeration's range) is turned back into the enumeration, and kept where FFmpeg has
// a name for it (the primaries have gaps).
template <typename Enum>
Enum Known(const Enum& Field, Enum Count, const char* (*Name)(Enum), Enum Unspecified)
{
  std::underlying_type_t<Enum> raw;
  static_assert(sizeof raw == sizeof Field);
  std::memcpy(&raw, &Field, sizeof raw);
  const int64_t value = static_cast<int64_t>(raw);
  if (value < 0 || value >= static_cast<int64_t>(Count))
    return Unspecified;
  const Enum known = static_cast<Enum>(value);
  return Name(known) ? known : Unspecified;
}

} // namespace

TFrameColour FrameColourOf(const AVFrame* picture)
{
  TFrameColour colour;
  if (!picture)
    return colour;
  colour.Matrix = Known(picture->colorspace, AVCOL_SPC_NB, av_color_space_name, AVCOL_SPC_UNSPECIFIED);
  colour.Range = Known(picture->color_range, AVCOL_RANGE_NB, av_color_range_name, AVCOL_RANGE_UNSPECIFIED);
  colour.Primaries =
      Known(picture->color_primaries, AVCOL_PRI_NB, av_color_primaries_name, AVCOL_PRI_UNSPECIFIED);
  colour.Transfer = Known(picture->color_trc, AVCOL_TRC_NB, av_color_transfer_name, AVCOL_TRC_UNSPECIFIED);
  return colour;
}

TFrameColour CodecColourOf(const AVCodecParameters* parameters)
{
  TFrameColour colour;
  if (!parameters)
    return colour;
  colour.Matrix = Known(parameters->color_space, AVCOL_SPC_NB, av_color_space_name, AVCOL_SPC_UNSPECIFIED);
  colour.Range = Known(parameters->color_range, AVCOL_RANGE_NB, av_color_range_name, AVCOL_RANGE_UNSPECIFIED);
  colour.Primaries =
      Known(parameters->color_primaries, AVCOL_PRI_NB, av_color_primaries_name, AVCOL_PRI_UNSPECIFIED);
  colour.Transfer = Known(parameters->color_trc, AVCOL_TRC_NB, av_color_transfer_name, AVCOL_TRC_UNSPECIFIED);
  return colour;
}
