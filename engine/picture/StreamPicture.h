#pragma once
// What a video stream says of how its pictures are shown: their stored and display sizes, the
// turn and flip of its display matrix, its pixel aspect, its colours and its fields.

#include <string>

#include "engine/picture/FrameColour.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVFrame;
struct AVStream;

enum class TFieldOrder
{
  Progressive,
  TopFirst,
  BottomFirst,
};

struct TStreamPicture
{
  int StoredWidth = 0; // as decoded
  int StoredHeight = 0;
  int DisplayWidth = 0; // as shown: scaled to the display aspect, then turned
  int DisplayHeight = 0;
  int Rotation = 0;      // clockwise degrees to turn the stored picture upright: 0, 90, 180 or 270
  bool Mirrored = false; // flipped left to right before the turn
  int SarNum = 1;        // the pixel aspect, width over height; 1:1 where the stream names none
  int SarDen = 1;
  TFrameColour Colour; // as the stream names it: unspecified where it names nothing
  int Bits = 8;        // bits of each sample as stored
  bool Alpha = false;  // the pictures carry transparency
  TFieldOrder Fields = TFieldOrder::Progressive;

  bool Interlaced() const { return Fields != TFieldOrder::Progressive; }
  bool operator==(const TStreamPicture&) const = default;
};

// Whether pictures of format (a pixel format) from codec carry transparency. Palettes and the
// 32-bit pictures of raw and HuffYUV video are device-independent bitmaps, whose fourth byte
// means nothing.
bool CarriesAlpha(int format, AVCodecID codec);

// The matrix a picture of that size is converted with: the named one, else BT.709 for HD (wider
// than 1024 or taller than 576) and BT.601 for SD, as players assume.
AVColorSpace EffectiveMatrix(AVColorSpace named, int width, int height);
// The primaries likewise: named, else BT.709 for HD and BT.601 (SMPTE 170M) for SD.
AVColorPrimaries EffectivePrimaries(AVColorPrimaries named, int width, int height);

// The turn and flip that a display matrix (9 values, as FFmpeg stores it) asks for, as players
// apply it; false when matrix says none of the eight quarter-turn placements.
bool DisplayMatrixTurn(const int32_t matrix[9], int& rotation, bool& mirrored);

// The description of the stream's pictures from the stream (its display matrix, its pixel aspect)
// and one of its decoded frames (size, colours, bits, alpha, fields), frame values first where
// the two disagree, as players do. frame may be nullptr: the stream's parameters then stand alone.
TStreamPicture DescribeStreamPicture(const AVStream* stream, const AVFrame* frame);

// The size of a picture of width x height stored pixels shown at the pixel aspect num:den: the
// width scaled, the height kept (720x480 at 32:27 shows as 853x480).
void DisplaySize(int width, int height, int num, int den, int& displayWidth, int& displayHeight);

// "BT.2020 PQ 10 bits", "BT.709 8 bits", "BT.601 HLG 10 bits": the effective primaries, the
// transfer when it is HDR (PQ or HLG), and the bits of each sample.
std::string ColourDescription(const TStreamPicture& picture);
