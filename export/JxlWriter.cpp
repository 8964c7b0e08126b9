/*
 * Compresses a picture into a complete JPEG XL file in memory. EncodeJxl converts the pixels to
 * 8-bit RGB or RGBA, then feeds one libjxl encoder in a fixed order: picture facts and colour, the
 * optional Exif box, the frame's settings, its pixels, the end of input. Only then does TakeOutput
 * collect the bytes. A step that fails stops the later ones, and its cause reaches the caller as
 * text in Failure, with no bytes left in Jxl.
 */
#include "export/JxlWriter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

namespace {

// libjxl's effort, 1 (fastest) to 9 (bench_formats). Lossy, its default, 7. Lossless, 2: a tenth of
// the time of 4 for files a fifth larger, and a fiftieth of the time of 7; 3 makes larger files.
constexpr int kLossyEffort = 7;
constexpr int kLosslessEffort = 2;

// Owns the encoder and its optional thread runner on every way out. The encoder goes first,
// because it holds a pointer to the runner.
struct TEncoder
{
  JxlEncoder* Encoder = JxlEncoderCreate(nullptr);
  void* Runner = nullptr;
  ~TEncoder()
  {
    if (Encoder)
      JxlEncoderDestroy(Encoder);
    if (Runner)
      JxlThreadParallelRunnerDestroy(Runner);
  }
};

std::string EncoderFailure(JxlEncoder* Encoder)
{
  switch (JxlEncoderGetError(Encoder)) {
  case JXL_ENC_ERR_OOM: return "Mémoire insuffisante";
  case JXL_ENC_ERR_NOT_SUPPORTED: return "erreur du codeur JPEG XL (réglage non pris en charge)";
  default: return "erreur du codeur JPEG XL (code " + std::to_string(static_cast<int>(JxlEncoderGetError(Encoder))) + ")";
  }
}

// The encoder's output, taken as it comes in a buffer that grows.
bool TakeOutput(JxlEncoder* Encoder, std::vector<uint8_t>& Jxl)
{
  Jxl.resize(64 * 1024);
  size_t used = 0;
  while (true) {
    // Worked out again on each pass, since the resize below may move the buffer. With 65536 bytes
    // used, the buffer grows to 131072 and libjxl continues at offset 65536.
    uint8_t* next = Jxl.data() + used;
    size_t room = Jxl.size() - used;
    const JxlEncoderStatus status = JxlEncoderProcessOutput(Encoder, &next, &room);
    used = static_cast<size_t>(next - Jxl.data());
    if (status == JXL_ENC_SUCCESS) {
      Jxl.resize(used);
      return true;
    }
    if (status != JXL_ENC_NEED_MORE_OUTPUT)
      return false;
    Jxl.resize(Jxl.size() * 2);
  }
}

} // namespace

float JxlDistance(int Quality)
{
  const int q = std::clamp(Quality, 1, 100);
  // A straight line from 0.1 at quality 100 through 1.0 at 90 to 6.4 at 30. It never reaches 0,
  // which libjxl takes as lossless. Below 30 the distance climbs faster: about 22 at quality 5,
  // and the cap of 25 from 4 down.
  if (q >= 30)
    return 0.1f + static_cast<float>(100 - q) * 0.09f;
  // libjxl takes distances up to 25.
  return std::min(25.0f, 6.4f + static_cast<float>(std::pow(2.5, (30 - q) / 5.0)) / 6.25f);
}

bool EncodeJxl(const QImage& Bitmap, std::vector<uint8_t>& Jxl, std::string& Failure, const TEncodeSettings& Settings)
{
  Jxl.clear();
  Failure.clear();
  if (Bitmap.isNull() || Bitmap.width() <= 0 || Bitmap.height() <= 0)
    return true;
  try {
    // libjxl reads samples red, green, blue (alpha) in that order.
    const bool alpha = Bitmap.hasAlphaChannel();
    const QImage pixels =
        EightBitPixels(Bitmap).convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    TEncoder encoder;
    if (pixels.isNull() || !encoder.Encoder) {
      Failure = "Mémoire insuffisante";
      return false;
    }
    JxlEncoder* enc = encoder.Encoder;
    // Without a runner libjxl does all its work on the calling thread.
    if (Settings.Threads > 1) {
      encoder.Runner = JxlThreadParallelRunnerCreate(nullptr, static_cast<size_t>(Settings.Threads));
      if (!encoder.Runner || JxlEncoderSetParallelRunner(enc, JxlThreadParallelRunner, encoder.Runner) != JXL_ENC_SUCCESS) {
        Failure = "Mémoire insuffisante";
        return false;
      }
    }
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = static_cast<uint32_t>(pixels.width());
    info.ysize = static_cast<uint32_t>(pixels.height());
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    // Lossless keeps the samples as they are; lossy codes them in libjxl's own colour space.
    info.uses_original_profile = Settings.Lossless ? JXL_TRUE : JXL_FALSE;
    // Alpha counts as an extra channel, so num_color_channels stays 3 for RGBA too.
    if (alpha) {
      info.num_extra_channels = 1;
      info.alpha_bits = 8;
    }
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
    bool done = JxlEncoderSetBasicInfo(enc, &info) == JXL_ENC_SUCCESS &&
                JxlEncoderSetColorEncoding(enc, &colour) == JXL_ENC_SUCCESS;
    if (done && !Settings.Exif.empty()) {
      // The box starts with the offset of the TIFF header in what follows: 0, it starts there.
      std::vector<uint8_t> box(4, 0);
      box.insert(box.end(), Settings.Exif.begin(), Settings.Exif.end());
      done = JxlEncoderUseBoxes(enc) == JXL_ENC_SUCCESS &&
             JxlEncoderAddBox(enc, "Exif", box.data(), box.size(), JXL_FALSE) == JXL_ENC_SUCCESS;
      JxlEncoderCloseBoxes(enc);
    }
    JxlEncoderFrameSettings* frame = done ? JxlEncoderFrameSettingsCreate(enc, nullptr) : nullptr;
    done = frame && JxlEncoderFrameSettingsSetOption(frame, JXL_ENC_FRAME_SETTING_EFFORT, Settings.Lossless ? kLosslessEffort : kLossyEffort) == JXL_ENC_SUCCESS;
    if (done && Settings.Lossless)
      done = JxlEncoderSetFrameLossless(frame, JXL_TRUE) == JXL_ENC_SUCCESS;
    else if (done)
      done = JxlEncoderSetFrameDistance(frame, JxlDistance(Settings.Quality)) == JXL_ENC_SUCCESS;
    // The last field makes libjxl round each row up to Qt's padded length: a 5-pixel RGB row has
    // 15 bytes, but the next one starts at 16.
    const JxlPixelFormat format {alpha ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN,
                                 static_cast<size_t>(pixels.bytesPerLine())};
    done = done && JxlEncoderAddImageFrame(frame, &format, pixels.constBits(), static_cast<size_t>(pixels.sizeInBytes())) ==
                       JXL_ENC_SUCCESS;
    // Tells libjxl that no frame or box follows; without it the output could not be finished.
    if (done)
      JxlEncoderCloseInput(enc);
    if (!done || !TakeOutput(enc, Jxl)) {
      Jxl.clear();
      Failure = EncoderFailure(enc);
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    // Growing Jxl or the Exif box can throw. Unwinding has already released the encoder, and a
    // partly collected file is dropped here.
    Jxl.clear();
    Failure = "Mémoire insuffisante";
    return false;
  }
}
