#include "engine/picture/FrameColour.h"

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

// The four values as this program knows them, whatever structure holds them.
template <typename M, typename R, typename P, typename T>
TFrameColour ColourOf(const M& matrix, const R& range, const P& primaries, const T& transfer)
{
  TFrameColour colour;
  colour.Matrix = Known(matrix, AVCOL_SPC_NB, av_color_space_name, AVCOL_SPC_UNSPECIFIED);
  colour.Range = Known(range, AVCOL_RANGE_NB, av_color_range_name, AVCOL_RANGE_UNSPECIFIED);
  colour.Primaries = Known(primaries, AVCOL_PRI_NB, av_color_primaries_name, AVCOL_PRI_UNSPECIFIED);
  colour.Transfer = Known(transfer, AVCOL_TRC_NB, av_color_transfer_name, AVCOL_TRC_UNSPECIFIED);
  return colour;
}

TFrameColour FrameColourOf(const AVFrame* picture)
{
  if (!picture)
    return {};
  return ColourOf(picture->colorspace, picture->color_range, picture->color_primaries, picture->color_trc);
}

TFrameColour CodecColourOf(const AVCodecParameters* parameters)
{
  if (!parameters)
    return {};
  return ColourOf(parameters->color_space, parameters->color_range, parameters->color_primaries,
                  parameters->color_trc);
}
