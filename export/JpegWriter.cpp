#include "export/JpegWriter.h"

#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "export/OverBlack.h"

static_assert(std::endian::native == std::endian::little, "32-bit pixels are read as bytes blue, green, red");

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

class TSystemMemory final : public IJpegBufferMemory
{
public:
  void* Reallocate(void* Block, size_t Size) override { return std::realloc(Block, Size); }
  void Free(void* Block) override { std::free(Block); }
};

// A destination that owns its buffer from the first byte to the last: libjpeg's own memory
// destination hands a grown buffer back only when compression ends, so that a failure after a
// growth leaves the caller holding a block that was freed already. Here the buffer is always the
// destination's, whatever way compression ends, and the caller frees it once.
struct TMemoryDestination
{
  jpeg_destination_mgr Manager; // first: libjpeg sees the destination as this
  IJpegBufferMemory* Memory;
  unsigned char* Buffer;
  size_t Capacity;
  size_t Size;
};

constexpr size_t kFirstBufferSize = 64 * 1024;
// A marker's length field counts itself: 65535 - 2 bytes of data at most.
constexpr size_t kLongestMarker = 65533;

extern "C" void InitDestination(j_compress_ptr cinfo)
{
  auto* dest = reinterpret_cast<TMemoryDestination*>(cinfo->dest);
  void* block = dest->Memory->Reallocate(nullptr, kFirstBufferSize);
  if (!block)
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  dest->Buffer = static_cast<unsigned char*>(block);
  dest->Capacity = kFirstBufferSize;
  dest->Manager.next_output_byte = dest->Buffer;
  dest->Manager.free_in_buffer = dest->Capacity;
}

extern "C" boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
  // Called with the whole buffer full: it doubles, and writing goes on behind what it holds.
  auto* dest = reinterpret_cast<TMemoryDestination*>(cinfo->dest);
  const size_t capacity = dest->Capacity * 2;
  void* block = capacity > dest->Capacity ? dest->Memory->Reallocate(dest->Buffer, capacity) : nullptr;
  if (!block)
    ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
  dest->Buffer = static_cast<unsigned char*>(block);
  dest->Manager.next_output_byte = dest->Buffer + dest->Capacity;
  dest->Manager.free_in_buffer = capacity - dest->Capacity;
  dest->Capacity = capacity;
  return TRUE;
}

extern "C" void TermDestination(j_compress_ptr cinfo)
{
  auto* dest = reinterpret_cast<TMemoryDestination*>(cinfo->dest);
  dest->Size = dest->Capacity - dest->Manager.free_in_buffer;
}

// The encoder run. Only objects without destructors live in this frame: the jump back from a
// fatal error skips none, and no C++ exception ever crosses libjpeg's C frames.
bool Compress(const uint8_t* Rows, size_t Stride, JDIMENSION Width, JDIMENSION Height, J_COLOR_SPACE Layout,
              int Quality, const uint8_t* Exif, size_t ExifSize, const char* Comment, size_t CommentSize,
              TMemoryDestination* Destination, char* Message, bool* OutOfMemory)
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
    *OutOfMemory = trap.Manager.msg_code == JERR_OUT_OF_MEMORY;
    jpeg_destroy(reinterpret_cast<j_common_ptr>(&cinfo));
    return false;
  }
  jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
  Destination->Manager.init_destination = InitDestination;
  Destination->Manager.empty_output_buffer = EmptyOutputBuffer;
  Destination->Manager.term_destination = TermDestination;
  cinfo.dest = &Destination->Manager;

  cinfo.image_width = Width;
  cinfo.image_height = Height;
  // RGB samples stored blue, green, red (and a fourth byte that is not read): red comes from each
  // pixel's third byte.
  cinfo.in_color_space = Layout;
  cinfo.input_components = Layout == JCS_EXT_BGRX ? 4 : 3;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, Quality, TRUE);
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
  if (ExifSize > 0)
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, Exif, static_cast<unsigned>(ExifSize));
  if (CommentSize > 0)
    jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(Comment), static_cast<unsigned>(CommentSize));
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(Rows + Stride * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy(reinterpret_cast<j_common_ptr>(&cinfo));
  return true;
}

} // namespace

IJpegBufferMemory& SystemJpegBufferMemory()
{
  static TSystemMemory memory;
  return memory;
}

bool EncodeJpeg(const QImage& Bitmap, std::vector<uint8_t>& Jpeg, std::string& Failure, IJpegBufferMemory& Memory)
{
  return EncodeJpeg(Bitmap, Jpeg, Failure, TJpegSettings(), Memory);
}

bool EncodeJpeg(const QImage& Bitmap, std::vector<uint8_t>& Jpeg, std::string& Failure, const TJpegSettings& Settings,
                IJpegBufferMemory& Memory)
{
  Jpeg.clear();
  Failure.clear();
  if (Bitmap.isNull() || Bitmap.width() <= 0 || Bitmap.height() <= 0)
    return true;
  // A frame's 32-bit pixels are read where they lie: a 24-bit copy of the picture would cost three
  // bytes a pixel for every encoder running at once, and pictures go up to 8192x8192.
  // JPEG holds no transparency: a picture with alpha is saved over black, in a copy.
  QImage pixels = OverBlack(Bitmap);
  J_COLOR_SPACE layout = JCS_EXT_BGRX;
  if (!pixels.isNull() && pixels.format() != QImage::Format_RGB32) {
    pixels = pixels.convertToFormat(QImage::Format_BGR888);
    layout = JCS_EXT_BGR;
  }
  // Qt gives a null picture when it has no memory for a conversion.
  if (pixels.isNull()) {
    Failure = "Mémoire insuffisante";
    return false;
  }
  // APP1's data: the EXIF signature, then the TIFF structure.
  std::vector<uint8_t> exif;
  if (!Settings.Exif.empty() && Settings.Exif.size() + 6 <= kLongestMarker) {
    try {
      exif.assign({'E', 'x', 'i', 'f', 0, 0});
      exif.insert(exif.end(), Settings.Exif.begin(), Settings.Exif.end());
    } catch (const std::bad_alloc&) {
      Failure = "Mémoire insuffisante";
      return false;
    }
  }
  TMemoryDestination destination {};
  destination.Memory = &Memory;
  char message[JMSG_LENGTH_MAX];
  bool outOfMemory = false;
  const bool done = Compress(pixels.constBits(), static_cast<size_t>(pixels.bytesPerLine()),
                             static_cast<JDIMENSION>(pixels.width()), static_cast<JDIMENSION>(pixels.height()),
                             layout, std::clamp(Settings.Quality, 1, 100), exif.data(), exif.size(),
                             Settings.Comment.data(),
                             std::min<size_t>(Settings.Comment.size(), kLongestMarker), &destination, message,
                             &outOfMemory);
  struct TBufferRelease
  {
    TMemoryDestination& Destination;
    ~TBufferRelease() { Destination.Memory->Free(Destination.Buffer); }
  } release {destination};
  if (!done) {
    Failure = outOfMemory ? std::string("Mémoire insuffisante")
                          : std::string("erreur du codeur JPEG (") + message + ")";
    return false;
  }
  try {
    Jpeg.assign(destination.Buffer, destination.Buffer + destination.Size);
  } catch (const std::bad_alloc&) {
    Failure = "Mémoire insuffisante";
    return false;
  }
  return true;
}
