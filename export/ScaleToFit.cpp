#include "export/ScaleToFit.h"

#include <algorithm>
#include <cmath>
#include <memory>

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
  // 16 bits a channel stay 16 bits; everything else is scaled as 32-bit pixels.
  const bool deep = Picture.depth() == 64;
  const QImage::Format kept = deep ? (Picture.hasAlphaChannel() ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                   : (Picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const QImage from = Picture.format() == kept ? Picture : Picture.convertToFormat(kept);
  if (from.isNull())
    return QImage();
  QImage to(Size, from.format());
  if (to.isNull())
    return QImage();
  // Qt's 32-bit pixels are the bytes blue, green, red, alpha on this machine (an opaque picture's
  // fourth byte is carried along unread); its 64-bit ones are red, green, blue, alpha in 16-bit
  // words of the machine's order.
  const AVPixelFormat format = deep ? AV_PIX_FMT_RGBA64LE
                                    : (from.format() == QImage::Format_ARGB32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0);
  // One context a thread, kept while the sizes stay the same: the export scales every frame of
  // an export to the same size on several threads at once.
  thread_local std::unique_ptr<SwsContext, TSwsDeleter> context;
  SwsContext* c = sws_getCachedContext(context.release(), from.width(), from.height(), format, to.width(),
                                       to.height(), format, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  context.reset(c);
  if (!c)
    return QImage();
  const uint8_t* source[4] = {from.constBits(), nullptr, nullptr, nullptr};
  const int sourceStride[4] = {static_cast<int>(from.bytesPerLine()), 0, 0, 0};
  uint8_t* target[4] = {to.bits(), nullptr, nullptr, nullptr};
  const int targetStride[4] = {static_cast<int>(to.bytesPerLine()), 0, 0, 0};
  if (sws_scale(c, source, sourceStride, 0, from.height(), target, targetStride) != to.height())
    return QImage();
  return to;
}
