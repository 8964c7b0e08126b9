#include "engine/picture/PictureMaker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "engine/memory/ProcessCores.h"
#include "engine/picture/BandedScale.h"
#include "engine/picture/DibConverter.h"
#include "engine/FfmpegPtr.h"
#include "engine/picture/FrameColour.h"
#include "engine/picture/ColourTable.h"
#include "engine/picture/FilterChain.h"
#include "engine/picture/PictureColour.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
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

// The cores the process may use (taskset, a container's share), up to 16.
int FilterThreads() { return std::clamp(ProcessCores(), 1, 16); }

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

// The transfer a picture is taken to have: BT.709's where the stream names none, as players do.
AVColorTransferCharacteristic DefinedTransfer(AVColorTransferCharacteristic t)
{
  return t == AVCOL_TRC_UNSPECIFIED || t == AVCOL_TRC_RESERVED0 || t == AVCOL_TRC_RESERVED ? AVCOL_TRC_BT709 : t;
}

// zscale's description of the input's colours, as numbers (zscale takes FFmpeg's own values).
std::string ZscaleInput(const Colours& c)
{
  const int transfer = DefinedTransfer(c.transfer);
  return "zscale=min=" + std::to_string(c.yuv ? c.matrix : AVCOL_SPC_RGB) + ":pin=" + std::to_string(c.primaries) +
         ":tin=" + std::to_string(transfer) + ":rin=" + std::to_string(c.fullRange || !c.yuv ? 1 : 0);
}

// HDR is shown as mpv's window shows it (vo=gpu, its defaults): SDR white stands for 203 cd/m2
// (BT.2408's reference white), HLG is displayed at 1000 cd/m2, and each picture's own light
// chooses the tone map. A picture whose geometric mean light is above an SDR picture's (a quarter
// of white) is darkened to it, and what is then brighter than white is rolled off into it, on
// each channel with a little of the other two mixed in first and taken out after, so that the
// brightest saturated colours go towards white (mpv rolls off with BT.2390's curve; tonemap's
// mobius, linear to 0.6 of white, is the nearest of libavfilter's). The result goes out with a
// gamma of 2.2, as mpv gives HDR sources to an SDR screen.
constexpr int kReferenceWhite = 203;
constexpr int kHlgPeak = 1000;
constexpr double kSdrAverage = 0.25;

// Picture light in the terms of zscale and tonemap: the light that becomes 1.0 (zscale's
// nominal peak, cd/m2) and the picture's peak in those units (tonemap's), both in steps of a
// sixteenth of a stop, so that pictures of about the same light share one table.
struct ToneMap
{
  double white = kReferenceWhite;
  double peak = 1.0;
};

double InSixteenthStops(double v)
{
  return std::exp2(std::round(std::log2(v) * 16) / 16);
}

ToneMap ToneMapOf(const TLightStats& light)
{
  const double average = std::exp(static_cast<double>(light.LogAverage));
  const double slope = InSixteenthStops(std::min(1.0, kSdrAverage / std::max(average, 1e-6)));
  ToneMap tone;
  tone.white = kReferenceWhite / slope;
  tone.peak = std::max(1.0, InSixteenthStops(std::max(static_cast<double>(light.Peak), 1e-6) * slope));
  return tone;
}

// Without a measure of the picture's light: white at 203 cd/m2, the peak the stream's metadata
// gives (its brightest pixel, else its mastering display's), else 1000 cd/m2.
ToneMap StaticToneMap(const AVFrame* frame)
{
  double peak = kHlgPeak;
  if (const AVFrameSideData* sd = av_frame_get_side_data(frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
      sd && reinterpret_cast<const AVContentLightMetadata*>(sd->data)->MaxCLL > 0)
    peak = reinterpret_cast<const AVContentLightMetadata*>(sd->data)->MaxCLL;
  else if (const AVFrameSideData* md = av_frame_get_side_data(frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
           md && reinterpret_cast<const AVMasteringDisplayMetadata*>(md->data)->has_luminance &&
           av_q2d(reinterpret_cast<const AVMasteringDisplayMetadata*>(md->data)->max_luminance) > 0)
    peak = av_q2d(reinterpret_cast<const AVMasteringDisplayMetadata*>(md->data)->max_luminance);
  ToneMap tone;
  tone.peak = std::max(1.0, InSixteenthStops(peak / kReferenceWhite));
  return tone;
}

// A number for libavfilter's options as a fraction of integers: options are read with the C
// library's strtod, which under a French locale stops at a decimal point.
std::string Ratio(double v)
{
  return std::to_string(std::llround(v * 1000)) + "/1000";
}

// The picture in linear light (BT.2020 and the other primaries kept), up to the point where
// zscale's nominal peak is given: HLG made display light at 1000 cd/m2 first, as PQ.
std::string HdrLinear(const Colours& c)
{
  if (c.transfer == AVCOL_TRC_ARIB_STD_B67)
    return ZscaleInput(c) + ":t=" + std::to_string(AVCOL_TRC_LINEAR) + ":npl=" + std::to_string(kHlgPeak) +
           ",format=gbrpf32le,zscale=t=" + std::to_string(AVCOL_TRC_SMPTE2084) + ":npl=" + std::to_string(kHlgPeak) +
           ",format=gbrpf32le,zscale=t=" + std::to_string(AVCOL_TRC_LINEAR);
  return ZscaleInput(c) + ":t=" + std::to_string(AVCOL_TRC_LINEAR);
}

// The graph whose table measures an HDR picture's light: linear RGB in its own primaries, 1.0
// for SDR white.
std::string LightGraph(const Colours& c)
{
  return HdrLinear(c) + ":npl=" + std::to_string(kReferenceWhite) + ",format=gbrpf32le";
}

// The tonemap filter that rolls off what is brighter than white.
std::string Curve(const ToneMap& tone)
{
  return tone.peak > 1.0 ? "tonemap=tonemap=mobius:param=6/10:desat=0:peak=" + Ratio(tone.peak)
                         : std::string("tonemap=tonemap=clip:desat=0");
}

// The channels mixed before the roll-off, a twenty-fifth of each into the others as mpv does,
// and taken apart after (the inverse matrix: 12/11 on the diagonal, -1/22 elsewhere).
const char* const kCrosstalk = "colorchannelmixer=rr=23/25:rg=1/25:rb=1/25:gr=1/25:gg=23/25:gb=1/25:br=1/25:bg=1/25:bb=23/25";
const char* const kCrosstalkOut =
  "colorchannelmixer=rr=12/11:rg=-1/22:rb=-1/22:gr=-1/22:gg=12/11:gb=-1/22:br=-1/22:bg=-1/22:bb=12/11";

// The graph that tone maps an HDR picture to linear SDR BT.709 RGB, 1.0 for white, where no
// table can (transparent pictures): the same, but rolled off on the brightest channel; the
// picture then goes out with a gamma of 2.2. It also names the tables.
constexpr AVColorTransferCharacteristic kHdrOut = AVCOL_TRC_GAMMA22;
std::string HdrGraph(const Colours& c, const ToneMap& tone)
{
  return HdrLinear(c) + ":npl=" + Ratio(tone.white) + ",format=gbrpf32le,zscale=p=709," + Curve(tone) +
         ",format=gbrpf32le";
}

// The same tone map on the grid, from the picture's light in BT.709's primaries, 1.0 for SDR
// white (what LightGraph gives, through zscale=p=709): brought to the tone map's white by
// tonemap's linear curve and mixed, rolled off channel by channel, then unmixed.
bool ToneGrid(const AVFrame* light, const ToneMap& tone, FramePtr& toned)
{
  FramePtr mixed, rolled;
  return ColourTable::FilterGrid(light,
                                 "tonemap=tonemap=linear:param=" + Ratio(kReferenceWhite / tone.white) +
                                   ":peak=1:desat=0," + kCrosstalk + ",format=gbrpf32le",
                                 mixed) &&
         ColourTable::FilterGridByChannel(mixed.get(), Curve(tone) + ",format=gbrpf32le", rolled) &&
         ColourTable::FilterGrid(rolled.get(), std::string(kCrosstalkOut) + ",format=gbrpf32le", toned);
}

// Whether an SDR picture has BT.2020's or another wide gamut's primaries, which players bring
// to BT.709's.
bool WideGamut(const Colours& c)
{
  const bool sdrPrimaries = c.primaries == AVCOL_PRI_BT709 || c.primaries == AVCOL_PRI_SMPTE170M ||
                            c.primaries == AVCOL_PRI_BT470BG || c.primaries == AVCOL_PRI_SMPTE240M;
  return !sdrPrimaries && c.yuv;
}

// The graph that brings such a picture to linear BT.709 RGB; it then goes out as BT.709.
std::string WideGamutGraph(const Colours& c)
{
  return ZscaleInput(c) + ":t=" + std::to_string(AVCOL_TRC_LINEAR) + ",format=gbrpf32le,zscale=p=709,format=gbrpf32le";
}

// A linear graph above with its coding into pixels of format out, for libavfilter to run on
// every pixel.
std::string CodedGraph(const std::string& linear, AVColorTransferCharacteristic transfer, const char* out)
{
  return linear + ",zscale=t=" + std::to_string(transfer) + ":m=709:r=full,format=" + out;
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
  BandedScale banded; // frames to pictures
  SwsPtr sws;         // pictures to the display aspect
  FilterChain colour;
  // Tables of the graphs of the last pictures, the most recently used first: the tone map
  // follows each picture's light, and pictures of a video come back to a few.
  std::vector<std::unique_ptr<ColourTable>> tables;
  ColourTable light;        // the table that measures an HDR picture's light
  FramePtr toneGrid;        // that light on the grid in BT.709's primaries, which tone maps start from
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
  bool Tabulate(const AVFrame* frame, const std::string& graph, int transfer, int w, int h, QImage& image,
                const std::function<bool(ColourTable&)>& build = {});
  // The tone map an HDR frame's light asks for, measured through a table; false when no table
  // can be built for it.
  bool MeasureToneMap(const AVFrame* frame, const Colours& colours, ToneMap& tone);
  // The table built through graph and transfer for frames like frame, taken from the tables kept
  // or built in place of the least recently used (by build, when given: a table built from grids
  // already sampled); nullptr when it cannot be built.
  const ColourTable* TableFor(const AVFrame* frame, const std::string& graph, int transfer,
                              const std::function<bool(ColourTable&)>& build = {});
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
  // In bands of rows on the process's cores, as the engine's own conversion.
  if (!banded.Prepare(frame->width, frame->height, src, w, h, dst, flags, PictureBands(h, ProcessCores())))
    return false;
  if (!rgbInput && colours.yuv)
    banded.SetColours(sws_getCoefficients(SwsColorspace(colours.matrix)), colours.fullRange,
                      sws_getCoefficients(SWS_CS_DEFAULT), true);
  if (!image.isDetached() || image.format() != format || image.width() != w || image.height() != h)
    image = NewPicture(w, h, format);
  if (!banded.Scale(frame, image.bits(), static_cast<int>(image.bytesPerLine())))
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

const ColourTable* PictureMaker::State::TableFor(const AVFrame* frame, const std::string& graph, int transfer,
                                                 const std::function<bool(ColourTable&)>& build)
{
  if (!ColourTable::Takes(frame->format) || graph + std::to_string(frame->format) == tableRefused)
    return nullptr;
  constexpr size_t kKept = 3;
  auto it = std::find_if(tables.begin(), tables.end(),
                         [&](const auto& t) { return t->BuiltFor(frame, graph, transfer); });
  if (it == tables.end()) {
    if (tables.size() < kKept)
      tables.push_back(std::make_unique<ColourTable>());
    it = tables.end() - 1;
    if (!(build ? build(**it) : (*it)->Build(frame, graph, transfer))) {
      tableRefused = graph + std::to_string(frame->format);
      return nullptr;
    }
  }
  std::rotate(tables.begin(), it, it + 1);
  return tables.front().get();
}

bool PictureMaker::State::MeasureToneMap(const AVFrame* frame, const Colours& colours, ToneMap& tone)
{
  const std::string graph = LightGraph(colours);
  if (!ColourTable::Takes(frame->format) || graph + std::to_string(frame->format) == tableRefused)
    return false;
  if (!light.BuiltFor(frame, graph, AVCOL_TRC_LINEAR)) {
    FramePtr grid;
    if (!ColourTable::SampleGrid(frame, graph, grid) ||
        !ColourTable::FilterGrid(grid.get(), "zscale=p=709,format=gbrpf32le", toneGrid) ||
        !light.Build(frame, grid.get(), graph, AVCOL_TRC_LINEAR)) {
      tableRefused = graph + std::to_string(frame->format);
      return false;
    }
  }
  // A sixteenth of the pixels, but about 2 ms of one core for a 4K picture, before the picture
  // itself can be made: on every core, as the picture is.
  tone = ToneMapOf(light.Measure(frame, FilterThreads()));
  return true;
}

bool PictureMaker::State::Tabulate(const AVFrame* frame, const std::string& graph, int transfer, int w, int h,
                                   QImage& image, const std::function<bool(ColourTable&)>& build)
{
  const ColourTable* table = TableFor(frame, graph, transfer, build);
  if (!table)
    return false;
  const bool scaled = w != frame->width || h != frame->height;
  QImage& target = scaled ? unscaled : image;
  if (!target.isDetached() || target.format() != QImage::Format_RGB32 || target.width() != frame->width ||
      target.height() != frame->height)
    target = NewPicture(frame->width, frame->height, QImage::Format_RGB32);
  table->Apply(frame, reinterpret_cast<uint32_t*>(target.bits()), target.bytesPerLine() / 4, FilterThreads());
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

std::string PictureMaker::ColourGraphOf(const AVFrame* frame, AVCodecID codec, const TStreamPicture& stream)
{
  const Colours colours = ColoursOf(frame, codec, stream);
  if (IsHdrTransfer(colours.transfer)) {
    ToneMap tone = StaticToneMap(frame);
    state_->MeasureToneMap(frame, colours, tone);
    return CodedGraph(HdrGraph(colours, tone), kHdrOut, "gbrp");
  }
  return WideGamut(colours) ? CodedGraph(WideGamutGraph(colours), AVCOL_TRC_BT709, "gbrp") : std::string();
}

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
  if (options.StoredPixels) {
    const bool made = state_->plain.Convert(frame, codec, image);
    SetPictureColour(image, {}); // a picture made again in the memory of one marked before
    return made;
  }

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
  } else if (IsHdrTransfer(colours.transfer)) {
    // The tone map is measured on the picture where a table can measure it, as players do.
    ToneMap tone = StaticToneMap(frame);
    const bool measured = !alpha && state_->MeasureToneMap(frame, colours, tone);
    const std::string graph = HdrGraph(colours, tone);
    // Its table starts from the light already sampled for the measure: a new tone map only
    // runs tonemap on the grid.
    const auto build = [&](ColourTable& table) {
      FramePtr toned;
      return ToneGrid(state_->toneGrid.get(), tone, toned) && table.Build(frame, toned.get(), graph, kHdrOut);
    };
    made = (measured && state_->Tabulate(frame, graph, kHdrOut, w, h, image, build)) ||
           state_->Filter(frame, CodedGraph(graph, kHdrOut, "gbrp"), colours, w, h,
                          alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32, image);
  } else if (WideGamut(colours)) {
    const std::string graph = WideGamutGraph(colours);
    made = (!alpha && state_->Tabulate(frame, graph, AVCOL_TRC_BT709, w, h, image)) ||
           state_->Filter(frame, CodedGraph(graph, AVCOL_TRC_BT709, "gbrp"), colours, w, h,
                          alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32, image);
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
  // Deep colour keeps the stream's own colours, which files say; the other pictures are the
  // screen's.
  TPictureColour marked;
  if (options.DeepColour)
    marked = TPictureColour{colours.primaries, DefinedTransfer(colours.transfer)};
  SetPictureColour(image, marked);
  return !image.isNull();
}
