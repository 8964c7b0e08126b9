#include "engine/index/KeyPicture.h"

namespace {

// The kind a NAL unit's header gives, Unknown for units that are no picture's first slice.
KeyPictureKind KindOfUnit(AVCodecID codec, const uint8_t* unit, size_t size)
{
  if (size < 1)
    return KeyPictureKind::Unknown;
  if (codec == AV_CODEC_ID_H264) {
    const int type = unit[0] & 0x1f;
    if (type == 5)
      return KeyPictureKind::Closed;
    return type == 1 ? KeyPictureKind::Open : KeyPictureKind::Unknown;
  }
  // HEVC: types 0-9 are trailing and leading pictures, 16-21 the random access points.
  const int type = (unit[0] >> 1) & 0x3f;
  if (type == 19 || type == 20)
    return KeyPictureKind::Closed; // IDR_W_RADL, IDR_N_LP
  return type <= 21 ? KeyPictureKind::Open : KeyPictureKind::Unknown;
}

// MPEG-4 part 2: the group of VOPs header (00 00 01 B3) before the picture holds 18 bits of
// time code, then closed_gov.
KeyPictureKind KindOfVop(const uint8_t* d, size_t n)
{
  bool closedGov = false;
  int vops = 0;
  for (size_t at = 0; at + 6 < n; ++at)
    if (d[at] == 0 && d[at + 1] == 0 && d[at + 2] == 1) {
      if (d[at + 3] == 0xb3 && vops == 0)
        closedGov = (d[at + 6] >> 5) & 1;
      if (d[at + 3] == 0xb6 && ++vops > 1 && (d[at + 4] >> 6) == 2)
        return KeyPictureKind::Open; // a packed B-picture right behind the key picture
    }
  if (vops == 0)
    return KeyPictureKind::Unknown;
  return closedGov ? KeyPictureKind::Closed : KeyPictureKind::Open;
}

} // namespace

bool StartsWithLeadingPicture(AVCodecID codec, const uint8_t* d, size_t n)
{
  if (codec != AV_CODEC_ID_MPEG4 || !d)
    return false;
  for (size_t at = 0; at + 4 < n; ++at)
    if (d[at] == 0 && d[at + 1] == 0 && d[at + 2] == 1 && d[at + 3] == 0xb6)
      return (d[at + 4] >> 6) == 2;
  return false;
}

KeyPictureKind KindOfKeyPicture(AVCodecID codec, const uint8_t* extradata, int extradataSize, const uint8_t* data,
                                size_t size)
{
  if (!data)
    return KeyPictureKind::Unknown;
  if (codec == AV_CODEC_ID_MPEG4)
    return KindOfVop(data, size);
  if (codec != AV_CODEC_ID_H264 && codec != AV_CODEC_ID_HEVC)
    return KeyPictureKind::Unknown;
  // The length of each unit's size field, from the decoder configuration record; 0: start codes.
  size_t lengthSize = 0;
  if (extradata && codec == AV_CODEC_ID_H264 && extradataSize > 4 && extradata[0] == 1)
    lengthSize = static_cast<size_t>(extradata[4] & 3) + 1;
  else if (extradata && codec == AV_CODEC_ID_HEVC && extradataSize > 22 && extradata[0] == 1)
    lengthSize = static_cast<size_t>(extradata[21] & 3) + 1;
  if (lengthSize > 0) {
    for (size_t at = 0; at + lengthSize < size;) {
      size_t len = 0;
      for (size_t k = 0; k < lengthSize; ++k)
        len = (len << 8) | data[at + k];
      at += lengthSize;
      const KeyPictureKind kind = KindOfUnit(codec, data + at, size - at);
      if (kind != KeyPictureKind::Unknown)
        return kind;
      if (len > size - at)
        break;
      at += len;
    }
    return KeyPictureKind::Unknown;
  }
  for (size_t at = 0; at + 3 < size; ++at)
    if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) {
      const KeyPictureKind kind = KindOfUnit(codec, data + at + 3, size - at - 3);
      if (kind != KeyPictureKind::Unknown)
        return kind;
      at += 2;
    }
  return KeyPictureKind::Unknown;
}
