#include "export/ScaleToFit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

bool ReadSide(const std::string& Text, int& Side)
{
  if (Text.empty() || Text.size() > 5 || Text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  Side = std::stoi(Text);
  return Side >= 1 && Side <= 65535;
}

struct TSwsDeleter
{
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};

using TContext = std::unique_ptr<SwsContext, TSwsDeleter>;

// Held, one a thread and a step, while the sizes and formats stay the same: an export scales every
// frame to the same size on several threads at once.
SwsContext* Context(TContext& Held, QSize From, AVPixelFormat FromFormat, QSize To, AVPixelFormat ToFormat)
{
  SwsContext* c = sws_getCachedContext(Held.release(), From.width(), From.height(), FromFormat, To.width(),
                                       To.height(), ToFormat, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  Held.reset(c);
  return c;
}

// One row of Qt's 32-bit pixels (bytes blue, green, red, alpha) into planes green, blue, red
// (and alpha) from index At.
void Unpack(const uint8_t* __restrict Pixels, int Width, uint8_t* const Planes[4], size_t At, bool Alpha)
{
  uint8_t* __restrict g = Planes[0] + At;
  uint8_t* __restrict b = Planes[1] + At;
  uint8_t* __restrict r = Planes[2] + At;
  for (int x = 0; x < Width; ++x) {
    b[x] = Pixels[4 * x];
    g[x] = Pixels[4 * x + 1];
    r[x] = Pixels[4 * x + 2];
  }
  if (Alpha) {
    uint8_t* __restrict a = Planes[3] + At;
    for (int x = 0; x < Width; ++x)
      a[x] = Pixels[4 * x + 3];
  }
}

// The way back: planes from index At into one row of 32-bit pixels, opaque without alpha.
void Pack(uint8_t* const Planes[4], size_t At, int Width, uint8_t* __restrict Pixels, bool Alpha)
{
  const uint8_t* __restrict g = Planes[0] + At;
  const uint8_t* __restrict b = Planes[1] + At;
  const uint8_t* __restrict r = Planes[2] + At;
  for (int x = 0; x < Width; ++x) {
    Pixels[4 * x] = b[x];
    Pixels[4 * x + 1] = g[x];
    Pixels[4 * x + 2] = r[x];
    Pixels[4 * x + 3] = 0xFF;
  }
  if (Alpha) {
    const uint8_t* __restrict a = Planes[3] + At;
    for (int x = 0; x < Width; ++x)
      Pixels[4 * x + 3] = a[x];
  }
}

// 16 bits a channel, as Qt keeps them: red, green, blue, alpha in 16-bit words of the machine's
// order.
QImage ScaleDeep(const QImage& Picture, QSize Size)
{
  const QImage::Format kept = Picture.hasAlphaChannel() ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
  const QImage from = Picture.format() == kept ? Picture : Picture.convertToFormat(kept);
  QImage to(Size, kept);
  if (from.isNull() || to.isNull())
    return QImage();
  thread_local TContext held;
  SwsContext* c = Context(held, from.size(), AV_PIX_FMT_RGBA64LE, to.size(), AV_PIX_FMT_RGBA64LE);
  const uint8_t* source[4] = {from.constBits(), nullptr, nullptr, nullptr};
  const int sourceStride[4] = {static_cast<int>(from.bytesPerLine()), 0, 0, 0};
  uint8_t* target[4] = {to.bits(), nullptr, nullptr, nullptr};
  const int targetStride[4] = {static_cast<int>(to.bytesPerLine()), 0, 0, 0};
  if (!c || sws_scale(c, source, sourceStride, 0, from.height(), target, targetStride) != to.height())
    return QImage();
  return to;
}

// Picture's text (what its colours are, among others) on its scaled copy Scaled; a null picture
// stays null.
QImage WithTextOf(const QImage& Picture, QImage Scaled)
{
  if (!Scaled.isNull())
    for (const QString& key : Picture.textKeys())
      Scaled.setText(key, Picture.text(key));
  return Scaled;
}

} // namespace

bool ParseMaxSize(const std::string& Text, TMaxSize& Size, std::string& Error)
{
  Size = TMaxSize();
  Error.clear();
  const size_t x = Text.find('x');
  const std::string width = x == std::string::npos ? Text : Text.substr(0, x);
  const std::string height = x == std::string::npos ? std::string() : Text.substr(x + 1);
  const bool good = x != std::string::npos && (!width.empty() || !height.empty()) &&
                    (width.empty() || ReadSide(width, Size.Width)) && (height.empty() || ReadSide(height, Size.Height));
  if (!good) {
    Size = TMaxSize();
    Error = "taille invalide « " + Text + " » : LARGEURx, xHAUTEUR ou LARGEURxHAUTEUR (640x, x360, 640x360), de 1 à 65535";
    return false;
  }
  return true;
}

QSize FitInside(QSize Picture, const TMaxSize& Box)
{
  if (Picture.isEmpty())
    return Picture;
  double scale = 1.0;
  if (Box.Width > 0)
    scale = std::min(scale, static_cast<double>(Box.Width) / Picture.width());
  if (Box.Height > 0)
    scale = std::min(scale, static_cast<double>(Box.Height) / Picture.height());
  if (scale >= 1.0)
    return Picture;
  // The side that sets the scale comes out exactly at the box's side.
  auto side = [scale](int length, int limit) {
    const int scaled = std::max(1, static_cast<int>(std::lround(length * scale)));
    return limit > 0 ? std::min(scaled, limit) : scaled;
  };
  return QSize(side(Picture.width(), Box.Width), side(Picture.height(), Box.Height));
}

QImage ScalePicture(const QImage& Picture, QSize Size)
{
  if (Picture.isNull() || Picture.size() == Size)
    return Picture;
  if (Picture.depth() == 64)
    return WithTextOf(Picture, ScaleDeep(Picture, Size));
  const bool alpha = Picture.hasAlphaChannel();
  const QImage::Format kept = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
  const QImage from = Picture.format() == kept ? Picture : Picture.convertToFormat(kept);
  if (from.isNull())
    return QImage();
  QImage to(Size, kept);
  if (to.isNull())
    return QImage();
  // Scaled as planes of green, blue, red (and alpha): libswscale scales planar RGB as it is,
  // where packed pixels would go through YUV and back, which costs more and blurs the colours.
  // Qt's 32-bit pixels are the bytes blue, green, red, alpha (or unused) on this machine.
  const AVPixelFormat planar = alpha ? AV_PIX_FMT_GBRAP : AV_PIX_FMT_GBRP;
  const int planes = alpha ? 4 : 3;
  // Kept by the thread: an export's encoders scale frame after frame of one size, and their
  // threads, with these, end with the export.
  thread_local std::vector<uint8_t> fromPlanes;
  thread_local std::vector<uint8_t> toPlanes;
  thread_local TContext scale;
  const size_t fromPlane = static_cast<size_t>(from.width()) * static_cast<size_t>(from.height());
  const size_t toPlane = static_cast<size_t>(to.width()) * static_cast<size_t>(to.height());
  fromPlanes.resize(fromPlane * static_cast<size_t>(planes));
  toPlanes.resize(toPlane * static_cast<size_t>(planes));
  uint8_t* fromData[4] {};
  uint8_t* toData[4] {};
  int fromStrides[4] {};
  int toStrides[4] {};
  for (int k = 0; k < planes; ++k) {
    fromData[k] = fromPlanes.data() + fromPlane * static_cast<size_t>(k);
    toData[k] = toPlanes.data() + toPlane * static_cast<size_t>(k);
    fromStrides[k] = from.width();
    toStrides[k] = to.width();
  }
  // The plain loops below vectorise; libswscale's own packing is several times slower.
  for (int y = 0; y < from.height(); ++y)
    Unpack(from.constScanLine(y), from.width(), fromData, static_cast<size_t>(y) * static_cast<size_t>(from.width()),
           alpha);
  SwsContext* c = Context(scale, from.size(), planar, to.size(), planar);
  if (!c || sws_scale(c, fromData, fromStrides, 0, from.height(), toData, toStrides) != to.height())
    return QImage();
  for (int y = 0; y < to.height(); ++y)
    Pack(toData, static_cast<size_t>(y) * static_cast<size_t>(to.width()), to.width(), to.scanLine(y), alpha);
  return WithTextOf(Picture, std::move(to));
}
