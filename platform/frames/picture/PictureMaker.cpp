#include "platform/frames/picture/PictureMaker.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/frames/DibConverter.h"
#include "platform/frames/FfmpegPtr.h"
#include "platform/frames/FrameColour.h"
#include "platform/frames/picture/ColourTable.h"
#include "platform/frames/picture/FilterChain.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/pixdesc.h>
}

namespace {

bool IsHdrTransfer(AVColorTransferCharacteristic t)
{
  return t == AVCOL_TRC_SMPTE2084 || t == AVCOL_TRC_ARIB_STD_B67;
}

// The field order of a frame: its own flags first, then what the stream says of its fields.
TFieldOrder FieldsOf(const AVFrame* frame, const TStreamPicture& stream)
{
  if (frame->interlaced_frame)
    return frame->top_field_first ? TFieldOrder::TopFirst : TFieldOrder::BottomFirst;
  return stream.Fields;
}

bool SameShape(const AVFrame* a, const AVFrame* b)
{
  return a && b && a->width == b->width && a->height == b->height && a->format == b->format;
}

int FilterThreads() { return std::clamp(av_cpu_count(), 1, 16); }

// What the picture's samples mean, with the values players assume where the stream names none.
struct Colours
{
  AVColorSpace matrix;
  AVColorPrimaries primaries;
  AVColorTransferCharacteristic transfer;
  bool fullRange;
  bool yuv;
  AVPixelFormat format; // the plain format of the samples
};

Colours ColoursOf(const AVFrame* frame, AVCodecID codec, const TStreamPicture& stream)
{
  Colours c{};
  c.format = ConversionInput(frame, codec, c.fullRange, c.yuv);
  TFrameColour named = FrameColourOf(frame);
  if (named.Matrix == AVCOL_SPC_UNSPECIFIED)
    named.Matrix = stream.Colour.Matrix;
  if (named.Primaries == AVCOL_PRI_UNSPECIFIED)
    named.Primaries = stream.Colour.Primaries;
  if (named.Transfer == AVCOL_TRC_UNSPECIFIED)
    named.Transfer = stream.Colour.Transfer;
  c.matrix = EffectiveMatrix(named.Matrix, frame->width, frame->height);
  c.primaries = EffectivePrimaries(named.Primaries, frame->width, frame->height);
  c.transfer = named.Transfer;
  return c;
}

// zscale's description of the input's colours, as numbers (zscale takes FFmpeg's own values).
std::string ZscaleInput(const Colours& c)
{
  const int transfer = c.transfer == AVCOL_TRC_UNSPECIFIED || c.transfer == AVCOL_TRC_RESERVED0 ||
                               c.transfer == AVCOL_TRC_RESERVED
                           ? AVCOL_TRC_BT709
                           : c.transfer;
  return "zscale=min=" + std::to_string(c.yuv ? c.matrix : AVCOL_SPC_RGB) + ":pin=" + std::to_string(c.primaries) +
         ":tin=" + std::to_string(transfer) + ":rin=" + std::to_string(c.fullRange || !c.yuv ? 1 : 0);
}

// The graph that brings the picture to SDR BT.709 RGB: tone mapped (hable, as players do by
// default) for PQ and HLG, its primaries converted for BT.2020 and the other wide gamuts; empty
// when the plain conversion is right.
std::string ColourGraph(const Colours& c, const char* out)
{
  if (IsHdrTransfer(c.transfer))
    return ZscaleInput(c) +
           ":t=linear:npl=100,format=gbrpf32le,zscale=p=709,tonemap=tonemap=hable:desat=0,"
           "zscale=t=709:m=709:r=full,format=" + out;
  const bool sdrPrimaries = c.primaries == AVCOL_PRI_BT709 || c.primaries == AVCOL_PRI_SMPTE170M ||
                            c.primaries == AVCOL_PRI_BT470BG || c.primaries == AVCOL_PRI_SMPTE240M;
  if (!sdrPrimaries && c.yuv)
    return ZscaleInput(c) + ":p=709:t=709:m=709:r=full,format=" + out;
  return {};
}

template <typename Pixel>
void TurnPixels(const QImage& from, QImage& to, int rotation, bool mirrored)
{
  const int w = from.width();
  const int h = from.height();
  uchar* base = to.bits();
  const qsizetype stride = to.bytesPerLine();
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const Pixel*>(from.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const int sx = mirrored ? w - 1 - x : x;
      int tx = sx, ty = y;
      switch (rotation) {
      case 90: tx = h - 1 - y; ty = sx; break;
      case 180: tx = w - 1 - sx; ty = h - 1 - y; break;
      case 270: tx = y; ty = w - 1 - sx; break;
      default: break;
      }
      reinterpret_cast<Pixel*>(base + stride * ty)[tx] = row[x];
    }
  }
}

} // namespace

QImage TurnPicture(const QImage& image, int rotation, bool mirrored)
{
  if (image.isNull() || ((rotation == 0 || rotation % 90 != 0) && !mirrored))
    return image;
  rotation = ((rotation % 360) + 360) % 360;
  const bool across = rotation == 90 || rotation == 270;
  QImage turned = NewPicture(across ? image.height() : image.width(), across ? image.width() : image.height(),
                             image.format());
  if (image.depth() == 64)
    TurnPixels<uint64_t>(image, turned, rotation, mirrored);
  else if (image.depth() == 32)
    TurnPixels<uint32_t>(image, turned, rotation, mirrored);
  else
    return image.mirrored(mirrored, false).transformed(QTransform().rotate(rotation));
  return turned;
}

struct PictureMaker::State
{
  DibConverter plain;
  SwsPtr sws;
  FilterChain colour;
  ColourTable table;
  std::string tableRefused; // the graph a table could not be built through
  QImage unscaled;          // a converted picture before its scaling to the display aspect
  FilterChain fields;
  FramePtr deinterlaced{av_frame_alloc()};
  FramePtr coloured{av_frame_alloc()};

  // The frame deinterlaced with its neighbours as context, into deinterlaced; false when the
  // filter gave nothing (the frame is then used as it is).
  bool Deinterlace(const TFrameNeighbours& frames, TFieldOrder order);
  // frame converted by libswscale into image (format: RGB32, ARGB32 or RGBA64 of QImage) at w x h.
  bool Scale(const AVFrame* frame, const Colours& colours, bool rgbInput, int w, int h, QImage::Format format,
             QImage& image);
  // picture (RGB32) scaled to w x h into image.
  bool ScalePicture(const QImage& picture, int w, int h, QImage& image);
  // The frame through graph, then scaled to w x h into image.
  bool Filter(const AVFrame* frame, const std::string& graph, const Colours& colours, int w, int h,
              QImage::Format format, QImage& image);
  // The frame through the table of graph, scaled to w x h, into image; false when no table can be
  // built for it (nothing is written then).
  bool Tabulate(const AVFrame* frame, const std::string& graph, int w, int h, QImage& image);
};

bool PictureMaker::State::Deinterlace(const TFrameNeighbours& frames, TFieldOrder order)
{
  const AVFrame* current = frames.Current;
  const std::string description = std::string("bwdif=mode=send_frame:deint=all:parity=") +
                                  (order == TFieldOrder::BottomFirst ? "bff" : "tff");
  // The filter keeps frames between calls: a graph of its own for every picture.
  if (!fields.Build(current, description, FilterThreads()))
    return false;
  FramePtr copy(av_frame_alloc());
  if (!copy)
    throw std::bad_alloc();
  const AVFrame* sequence[3] = {SameShape(frames.Previous, current) ? frames.Previous : nullptr, current,
                                SameShape(frames.Next, current) ? frames.Next : nullptr};
  for (int k = 0; k < 3; ++k) {
    if (!sequence[k])
      continue;
    if (av_frame_ref(copy.get(), sequence[k]) < 0)
      throw std::bad_alloc();
    copy->pts = k;
    // The order given is the one the frame asks for, whatever its own flags say.
    copy->interlaced_frame = 1;
    copy->top_field_first = order != TFieldOrder::BottomFirst;
    const bool pushed = fields.Push(copy.get());
    av_frame_unref(copy.get());
    if (!pushed)
      return false;
  }
  fields.Finish();
  // One picture out for each frame in, in their order: the current frame's comes after its
  // predecessor's.
  const int wanted = sequence[0] ? 1 : 0;
  bool found = false;
  for (int k = 0; fields.Pull(copy.get()) >= 0; ++k)
    if (k == wanted) {
      av_frame_unref(deinterlaced.get());
      av_frame_move_ref(deinterlaced.get(), copy.get());
      found = true;
    }
  fields.Reset();
  return found;
}

bool PictureMaker::State::Scale(const AVFrame* frame, const Colours& colours, bool rgbInput, int w, int h,
                                QImage::Format format, QImage& image)
{
  const AVPixelFormat src = rgbInput ? static_cast<AVPixelFormat>(frame->format) : colours.format;
  const AVPixelFormat dst = format == QImage::Format_RGBA64 ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGB32;
  const bool same = w == frame->width && h == frame->height;
  // Exact where the size stays; a good filter where the display aspect asks for another width.
  const int flags = (same ? SWS_POINT : SWS_LANCZOS) | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
  sws.reset(sws_getCachedContext(sws.release(), frame->width, frame->height, src, w, h, dst, flags, nullptr, nullptr,
                                 nullptr));
  if (!sws)
    return false;
  if (!rgbInput && colours.yuv) {
    const int* coefficients = sws_getCoefficients(SwsColorspace(colours.matrix));
    sws_setColorspaceDetails(sws.get(), coefficients, colours.fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT),
                             1, 0, 1 << 16, 1 << 16);
  }
  if (!image.isDetached() || image.format() != format || image.width() != w || image.height() != h)
    image = NewPicture(w, h, format);
  uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
  if (sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) != h)
    return false;
  if (format == QImage::Format_RGB32)
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
      for (int x = 0; x < w; ++x)
        line[x] |= 0xff000000u;
    }
  return true;
}

bool PictureMaker::State::ScalePicture(const QImage& picture, int w, int h, QImage& image)
{
  sws.reset(sws_getCachedContext(sws.release(), picture.width(), picture.height(), AV_PIX_FMT_RGB32, w, h,
                                 AV_PIX_FMT_RGB32, SWS_LANCZOS | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
  if (!sws)
    return false;
  if (!image.isDetached() || image.format() != QImage::Format_RGB32 || image.width() != w || image.height() != h)
    image = NewPicture(w, h, QImage::Format_RGB32);
  const uint8_t* from[4] = {picture.constBits(), nullptr, nullptr, nullptr};
  const int fromStrides[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
  uint8_t* to[4] = {image.bits(), nullptr, nullptr, nullptr};
  const int toStrides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
  return sws_scale(sws.get(), from, fromStrides, 0, picture.height(), to, toStrides) == h;
}

bool PictureMaker::State::Tabulate(const AVFrame* frame, const std::string& graph, int w, int h, QImage& image)
{
  if (!ColourTable::Takes(frame->format) || graph + std::to_string(frame->format) == tableRefused)
    return false;
  if (!table.BuiltFor(frame, graph) && !table.Build(frame, graph)) {
    tableRefused = graph + std::to_string(frame->format);
    return false;
  }
  const bool scaled = w != frame->width || h != frame->height;
  QImage& target = scaled ? unscaled : image;
  if (!target.isDetached() || target.format() != QImage::Format_RGB32 || target.width() != frame->width ||
      target.height() != frame->height)
    target = NewPicture(frame->width, frame->height, QImage::Format_RGB32);
  table.Apply(frame, reinterpret_cast<uint32_t*>(target.bits()), target.bytesPerLine() / 4, FilterThreads());
  return !scaled || ScalePicture(unscaled, w, h, image);
}

bool PictureMaker::State::Filter(const AVFrame* frame, const std::string& graph, const Colours& colours, int w,
                                 int h, QImage::Format format, QImage& image)
{
  if (!colour.BuiltFor(frame, graph) && !colour.Build(frame, graph, FilterThreads()))
    return false;
  AVFrame* out = coloured.get();
  const bool made = colour.Push(frame) && colour.Pull(out) == 0 && Scale(out, colours, true, w, h, format, image);
  av_frame_unref(out);
  if (!made)
    colour.Reset(); // a graph left holding a frame would give it for the next one
  return made;
}

PictureMaker::PictureMaker() : state_(std::make_unique<State>())
{
  if (!state_->deinterlaced || !state_->coloured)
    throw std::bad_alloc();
}

PictureMaker::~PictureMaker() = default;

bool PictureMaker::WantsNeighbours(const AVFrame* frame, const TStreamPicture& stream, const TPictureOptions& options)
{
  return options.Deinterlace && !options.StoredPixels && frame && FieldsOf(frame, stream) != TFieldOrder::Progressive;
}

bool PictureMaker::Make(const TFrameNeighbours& frames, AVCodecID codec, const TStreamPicture& stream,
                        const TPictureOptions& options, QImage& image)
{
  const AVFrame* frame = frames.Current;
  if (!ConvertiblePicture(frame)) {
    image = QImage();
    return false;
  }
  if (options.StoredPixels)
    return state_->plain.Convert(frame, codec, image);

  if (options.Deinterlace) {
    const TFieldOrder order = FieldsOf(frame, stream);
    if (order != TFieldOrder::Progressive && state_->Deinterlace(frames, order))
      frame = state_->deinterlaced.get();
  }

  const Colours colours = ColoursOf(frame, codec, stream);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(colours.format);
  if (!desc) {
    image = QImage();
    return false;
  }
  const bool alpha = CarriesAlpha(colours.format, codec);
  int w = 0, h = 0;
  DisplaySize(frame->width, frame->height, stream.SarNum, stream.SarDen, w, h);
  const bool scaled = w != frame->width || h != frame->height;

  bool made = false;
  if (options.DeepColour) {
    // The stream's own colours at 16 bits: nothing tone mapped, nothing brought to BT.709.
    made = state_->Scale(frame, colours, false, w, h, QImage::Format_RGBA64, image);
  } else if (const std::string graph = ColourGraph(colours, "gbrp"); !graph.empty()) {
    made = (!alpha && state_->Tabulate(frame, ColourGraph(colours, "gbrpf32le"), w, h, image)) ||
           state_->Filter(frame, graph, colours, w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32, image);
  } else if (!scaled && !alpha) {
    // The plain case: the engine's own exact conversion, with the matrix players assume.
    made = state_->plain.Convert(frame, codec, image, colours.matrix);
  } else {
    made = state_->Scale(frame, colours, false, w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32, image);
  }
  if (!made) {
    image = QImage();
    return false;
  }
  if (stream.Rotation != 0 || stream.Mirrored)
    image = TurnPicture(image, stream.Rotation, stream.Mirrored);
  return !image.isNull();
}
