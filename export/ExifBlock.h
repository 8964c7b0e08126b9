#pragma once
// The EXIF a still carries: when and where its video was shot (the frame's own moment), the
// camera, the program and the provenance, for photo libraries to sort and map it.

#include <cstdint>
#include <string>
#include <vector>

#include "export/PictureMetadata.h"

// The EXIF of Metadata as the TIFF structure ("II*\0", IFD0, the Exif and GPS IFDs) that JPEG's
// APP1 holds after "Exif\0\0", and PNG's eXIf chunk, WebP's EXIF chunk, AVIF's Exif item and
// JPEG XL's Exif box hold as it is. IFD0: ImageDescription (MetadataDescription), Make and Model
// where known, Software, Orientation 1 (the pixels are upright already). Exif IFD: the version,
// and DateTimeOriginal, SubSecTimeOriginal (milliseconds) and OffsetTimeOriginal (when the offset
// is known) from the capture time plus the frame's time. GPS IFD: latitude, longitude and altitude
// where known. Built by exiv2. False with the reason in Failure when it fails.
bool BuildExifBlock(const TPictureMetadata& Metadata, std::vector<uint8_t>& Tiff, std::string& Failure);
