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

// Calls unit(data, size) on each NAL unit of a packet, in order, until it says true. Units are
// length-prefixed as extradata says (avcC, hvcC), or start-code delimited (Annex B) when
// extradata is not such a record.
template <typename Unit>
void ForEachUnit(AVCodecID codec, const uint8_t* extradata, int extradataSize, const uint8_t* data, size_t size,
                 Unit unit)
{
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
      if (unit(data + at, size - at))
        return;
      if (len > size - at)
        break;
      at += len;
    }
    return;
  }
  for (size_t at = 0; at + 3 < size; ++at)
    if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) {
      if (unit(data + at + 3, size - at - 3))
        return;
      at += 2;
    }
}

// Exp-Golomb codes from the start of a NAL unit's payload, read past its emulation prevention
// bytes (00 00 03).
class UnitBits
{
public:
  UnitBits(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Ue(uint32_t& value)
  {
    int zeros = 0;
    int bit = 0;
    while (Bit(bit) && bit == 0)
      if (++zeros > 31)
        return false;
    if (bit != 1)
      return false;
    uint32_t rest = 0;
    for (int k = 0; k < zeros; ++k) {
      if (!Bit(bit))
        return false;
      rest = (rest << 1) | static_cast<uint32_t>(bit);
    }
    value = ((uint32_t{1} << zeros) - 1) + rest;
    return true;
  }

private:
  bool Bit(int& bit)
  {
    if (left_ == 0) {
      if (at_ >= 2 && at_ < size_ && data_[at_ - 2] == 0 && data_[at_ - 1] == 0 && data_[at_] == 3)
        ++at_;
      if (at_ >= size_)
        return false;
      byte_ = data_[at_++];
      left_ = 8;
    }
    --left_;
    bit = (byte_ >> left_) & 1;
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  uint8_t byte_ = 0;
  int left_ = 0;
};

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
  KeyPictureKind kind = KeyPictureKind::Unknown;
  ForEachUnit(codec, extradata, extradataSize, data, size, [&](const uint8_t* unit, size_t n) {
    kind = KindOfUnit(codec, unit, n);
    return kind != KeyPictureKind::Unknown;
  });
  return kind;
}

bool IsLeadingPicture(AVCodecID codec, const uint8_t* extradata, int extradataSize, const uint8_t* data, size_t size)
{
  if (!data)
    return false;
  if (codec == AV_CODEC_ID_MPEG4) {
    int type = -1, vops = 0;
    for (size_t at = 0; at + 4 < size; ++at)
      if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1 && data[at + 3] == 0xb6) {
        if (++vops > 1)
          return false; // a B-VOP packed behind another picture takes that picture's place
        type = data[at + 4] >> 6;
      }
    return type == 2;
  }
  if (codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO) {
    // The picture header (00 00 01 00): 10 bits of temporal reference, then the coding type.
    for (size_t at = 0; at + 5 < size; ++at)
      if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1 && data[at + 3] == 0)
        return ((data[at + 5] >> 3) & 7) == 3;
    return false;
  }
  if (codec != AV_CODEC_ID_H264 && codec != AV_CODEC_ID_HEVC)
    return false;
  bool leading = false;
  ForEachUnit(codec, extradata, extradataSize, data, size, [&](const uint8_t* unit, size_t n) {
    if (n < 1)
      return false;
    if (codec == AV_CODEC_ID_HEVC) {
      const int type = (unit[0] >> 1) & 0x3f;
      if (type > 31)
        return false; // no picture's slice
      leading = type >= 6 && type <= 9; // RADL_N, RADL_R, RASL_N, RASL_R
      return true;
    }
    const int type = unit[0] & 0x1f;
    if (type != 1 && type != 5)
      return false;
    // first_mb_in_slice, then slice_type: 1 and 6 are B.
    UnitBits bits(unit + 1, n - 1);
    uint32_t firstMb = 0, sliceType = 0;
    leading = bits.Ue(firstMb) && bits.Ue(sliceType) && sliceType % 5 == 1;
    return true;
  });
  return leading;
}

bool IsIntraPicture(AVCodecID codec, const uint8_t* extradata, int extradataSize, const uint8_t* data, size_t size)
{
  if (!data || codec != AV_CODEC_ID_H264)
    return true;
  bool intra = true;
  ForEachUnit(codec, extradata, extradataSize, data, size, [&](const uint8_t* unit, size_t n) {
    if (n < 1)
      return false;
    const int type = unit[0] & 0x1f;
    if (type == 5)
      return true; // an IDR picture's slices are intra
    if (type != 1)
      return false; // no picture's slice
    // first_mb_in_slice, then slice_type: 2 and 7 are I, 4 and 9 SI.
    UnitBits bits(unit + 1, n - 1);
    uint32_t firstMb = 0, sliceType = 0;
    if (bits.Ue(firstMb) && bits.Ue(sliceType))
      intra = sliceType % 5 == 2 || sliceType % 5 == 4;
    return true;
  });
  return intra;
}
