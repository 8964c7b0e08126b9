#pragma once
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where the JPEG writer's output buffer takes its memory from, so that a test can make it run out.
class IJpegBufferMemory
{
public:
  virtual ~IJpegBufferMemory() = default;
  // As realloc: the block moved to size bytes, or nullptr with the old block left as it was.
  virtual void* Reallocate(void* Block, size_t Size) = 0;
  // As free; nullptr does nothing.
  virtual void Free(void* Block) = 0;
};

// The C library's realloc and free.
IJpegBufferMemory& SystemJpegBufferMemory();

// What may differ between two JPEG files of one picture.
struct TJpegSettings
{
  int Quality = 100;   // 1..100, libjpeg's scale of its standard tables (100: every entry 1)
  std::string Comment; // a COM marker after the JFIF one when not empty (cut at 65533 bytes)
  // An APP1 marker after the JFIF one when not empty: "Exif\0\0" then these bytes, an EXIF TIFF
  // structure (ExifBlock.h). Left out when longer than a marker holds.
  std::vector<uint8_t> Exif;
};

// The bytes of a baseline JFIF file holding Bitmap at quality 100 (every quantisation entry 1),
// YCbCr sampled 2x2/1x1/1x1, standard Huffman tables, accurate integer DCT, no marker but JFIF
// 1.01 (aspect ratio 1:1). The whole file is compressed in memory, in a buffer taken from Memory
// and given back on every way out; opaque 32-bit pictures are read in place, others through a
// copy (a picture with alpha over black, at 8 bits a channel). An empty bitmap gives no bytes.
// Returns false with the encoder's reason in Failure when libjpeg stops on an error, and with
// "Mémoire insuffisante" when memory runs out.
bool EncodeJpeg(const QImage& Bitmap, std::vector<uint8_t>& Jpeg, std::string& Failure,
                IJpegBufferMemory& Memory = SystemJpegBufferMemory());

// The same file at Settings' quality (clamped to 1..100), with its comment: the default settings
// give the bytes above.
bool EncodeJpeg(const QImage& Bitmap, std::vector<uint8_t>& Jpeg, std::string& Failure, const TJpegSettings& Settings,
                IJpegBufferMemory& Memory = SystemJpegBufferMemory());
