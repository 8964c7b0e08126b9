#include "export/JpegWriter.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>

namespace {

// libjpeg's error manager, extended with the place to jump back to on a fatal error.
struct TErrorTrap
{
  jpeg_error_mgr Manager;
  std::jmp_buf Back;
  char Message[JMSG_LENGTH_MAX];
};

extern "C" void TrapFatalError(j_common_ptr cinfo)
{
  auto* trap = reinterpret_cast<TErrorTrap*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, trap->Message);
  std::longjmp(trap->Back, 1);
}

extern "C" void DropMessage(j_common_ptr, int) {}
extern "C" void DropOutput(j_common_ptr) {}

struct TFreeDeleter
{
  void operator()(unsigned char* p) const { std::free(p); }
};

// The encoder run. Only objects without destructors live in this frame: the jump back from a
// fatal error skips none, and no C++ exception ever crosses libjpeg's C frames.
bool Compress(const uint8_t* Rows, size_t Stride, JDIMENSION Width, JDIMENSION Height,
              unsigned char** Out, unsigned long* OutSize, char* Message)
{
  jpeg_compress_struct cinfo;
  TErrorTrap trap;
  cinfo.err = jpeg_std_error(&trap.Manager);
  trap.Manager.error_exit = TrapFatalError;
  trap.Manager.emit_message = DropMessage;
  trap.Manager.output_message = DropOutput;
  trap.Message[0] = '\0';
  if (setjmp(trap.Back)) {
    std::memcpy(Message, trap.Message, JMSG_LENGTH_MAX);
    jpeg_destroy(reinterpret_cast<j_common_ptr>(&cinfo));
    return false;
  }
  jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
  jpeg_mem_dest(&cinfo, Out, OutSize);

  cinfo.image_width = Width;
  cinfo.image_height = Height;
  cinfo.input_components = 3;
  // RGB samples stored blue, green, red: red comes from each pixel's third byte.
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  // What the defaults already give, fixed here because the file's bytes depend on each of them.
  jpeg_set_colorspace(&cinfo, JCS_YCbCr);
  cinfo.comp_info[0].h_samp_factor = 2;
  cinfo.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.optimize_coding = FALSE;
  cinfo.smoothing_factor = 0;
  cinfo.restart_interval = 0;
  cinfo.restart_in_rows = 0;
  cinfo.write_JFIF_header = TRUE;
  cinfo.JFIF_major_version = 1;
  cinfo.JFIF_minor_version = 1;
  cinfo.density_unit = 0;
  cinfo.X_density = 1;
  cinfo.Y_density = 1;
  cinfo.write_Adobe_marker = FALSE;

  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(Rows + Stride * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy(reinterpret_cast<j_common_ptr>(&cinfo));
  return true;
}

// A 24-bit copy, three bytes a pixel stored blue, green, red, rows top first.
QImage Bgr24Copy(const QImage& Bitmap)
{
  if (Bitmap.format() != QImage::Format_RGB32 && Bitmap.format() != QImage::Format_ARGB32)
    return Bitmap.convertToFormat(QImage::Format_BGR888);
  QImage copy(Bitmap.size(), QImage::Format_BGR888);
  const int width = Bitmap.width();
  for (int y = 0; y < Bitmap.height(); ++y) {
    const uchar* from = Bitmap.constScanLine(y);
    uchar* to = copy.scanLine(y);
    for (int x = 0; x < width; ++x) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      from += 4;
      to += 3;
    }
  }
  return copy;
}

} // namespace

bool EncodeJpeg(const QImage& Bitmap, std::vector<uint8_t>& Jpeg, std::string& Failure)
{
  Jpeg.clear();
  Failure.clear();
  if (Bitmap.isNull() || Bitmap.width() <= 0 || Bitmap.height() <= 0)
    return true;
  const QImage copy = Bgr24Copy(Bitmap);
  if (copy.isNull()) {
    Failure = "Mémoire insuffisante";
    return false;
  }
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  char message[JMSG_LENGTH_MAX];
  const bool done = Compress(copy.constBits(), static_cast<size_t>(copy.bytesPerLine()),
                             static_cast<JDIMENSION>(copy.width()), static_cast<JDIMENSION>(copy.height()),
                             &out, &outSize, message);
  const std::unique_ptr<unsigned char, TFreeDeleter> owned(out);
  if (!done) {
    Failure = std::string("erreur du codeur JPEG (") + message + ")";
    return false;
  }
  Jpeg.assign(out, out + outSize);
  return true;
}
