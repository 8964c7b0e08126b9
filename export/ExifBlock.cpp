#include "export/ExifBlock.h"

#include <cmath>
#include <exception>
#include <mutex>
#include <new>

#include <exiv2/exif.hpp>

namespace {

// A number of degrees as EXIF's three rationals: degrees, minutes, and seconds to a ten-thousandth
// (about 3 mm on the ground, finer than any phone's fix).
Exiv2::URationalValue DegreesMinutesSeconds(double Degrees)
{
  constexpr int64_t kParts = 10000;
  const auto total = static_cast<int64_t>(std::llround(std::fabs(Degrees) * 3600 * kParts));
  Exiv2::URationalValue value;
  value.value_ = {{static_cast<uint32_t>(total / (3600 * kParts)), 1},
                  {static_cast<uint32_t>(total / (60 * kParts) % 60), 1},
                  {static_cast<uint32_t>(total % (60 * kParts)), static_cast<uint32_t>(kParts)}};
  return value;
}

void AddPlace(Exiv2::ExifData& Exif, const TCapturePlace& Place)
{
  Exif["Exif.GPSInfo.GPSVersionID"] = std::string("2 3 0 0");
  Exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string(Place.Latitude < 0 ? "S" : "N");
  Exif["Exif.GPSInfo.GPSLatitude"] = DegreesMinutesSeconds(Place.Latitude);
  Exif["Exif.GPSInfo.GPSLongitudeRef"] = std::string(Place.Longitude < 0 ? "W" : "E");
  Exif["Exif.GPSInfo.GPSLongitude"] = DegreesMinutesSeconds(Place.Longitude);
  if (Place.Altitude) {
    // Millimetres: the altitude ISO 6709 gives has three decimals at most.
    const double metres = std::fabs(*Place.Altitude);
    if (metres < 4e6) {
      Exif["Exif.GPSInfo.GPSAltitudeRef"] = std::string(*Place.Altitude < 0 ? "1" : "0");
      Exif["Exif.GPSInfo.GPSAltitude"] = Exiv2::URational(static_cast<uint32_t>(std::llround(metres * 1000)), 1000);
    }
  }
}

} // namespace

bool BuildExifBlock(const TPictureMetadata& Metadata, std::vector<uint8_t>& Tiff, std::string& Failure)
{
  Tiff.clear();
  Failure.clear();
  // exiv2 0.27 makes no promise about several threads in its tag tables at once, and the export
  // builds a block for each frame on many threads; a block takes microseconds.
  static std::mutex lock;
  try {
    const std::lock_guard guard(lock);
    Exiv2::ExifData exif;
    exif["Exif.Image.ImageDescription"] = MetadataDescription(Metadata);
    if (!Metadata.Capture.Make.empty())
      exif["Exif.Image.Make"] = ValidUtf8(Metadata.Capture.Make);
    if (!Metadata.Capture.Model.empty())
      exif["Exif.Image.Model"] = ValidUtf8(Metadata.Capture.Model);
    exif["Exif.Image.Software"] = ProgramNameAndVersion();
    exif["Exif.Image.Orientation"] = uint16_t {1};
    // 2.32: the version that has the offset tags.
    exif["Exif.Photo.ExifVersion"] = std::string("48 50 51 50");
    if (Metadata.Capture.Time) {
      const TExifClock clock = ExifClockOf(LaterBy(*Metadata.Capture.Time, Metadata.Time > 0 ? Metadata.Time : 0));
      exif["Exif.Photo.DateTimeOriginal"] = clock.DateTime;
      exif["Exif.Photo.SubSecTimeOriginal"] = clock.SubSeconds;
      if (!clock.Offset.empty())
        exif["Exif.Photo.OffsetTimeOriginal"] = clock.Offset;
    }
    if (Metadata.Capture.Place)
      AddPlace(exif, *Metadata.Capture.Place);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    Tiff.assign(blob.begin(), blob.end());
    return true;
  } catch (const std::bad_alloc&) {
    Failure = "Mémoire insuffisante";
  } catch (const std::exception& error) { // exiv2's own errors among them
    Failure = std::string("erreur d'exiv2 (") + error.what() + ")";
  }
  Tiff.clear();
  return false;
}
