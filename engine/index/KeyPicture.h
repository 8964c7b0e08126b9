#pragma once
// What a key picture's own bitstream says of the pictures that follow it, for the codecs that
// say it plainly: an H.264 or HEVC IDR picture, or an MPEG-4 part 2 picture in a group of VOPs
// marked closed, lets nothing decoded after it lean on what came before, so a decode that starts
// there presents the same pictures as a full decode.

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

enum class KeyPictureKind
{
  Unknown, // the codec says nothing, or no picture was found in the data
  Closed,  // an instantaneous decoding refresh: a decode may start here as if at the stream's start
  Open,    // a key picture that pictures shown before it may lean past
};

// The kind of the first picture in data (a packet of codec), whose units are length-prefixed as
// extradata says (avcC, hvcC) or start-code delimited (Annex B) when extradata is not such a record.
KeyPictureKind KindOfKeyPicture(AVCodecID codec, const uint8_t* extradata, int extradataSize, const uint8_t* data,
                                size_t size);

// Whether data, the packet right after a key picture's, begins with a picture shown before the key
// picture: an MPEG-4 part 2 B-picture, which libavcodec drops after a fresh start even in a
// closed group, so that such a group is no start.
bool StartsWithLeadingPicture(AVCodecID codec, const uint8_t* data, size_t size);

// Whether data, a packet decoded right after a key picture of codec (or after such packets),
// holds a picture shown before the key picture (a leading picture): an HEVC RASL or RADL picture,
// an MPEG-1 or MPEG-2 B-picture, an MPEG-4 part 2 B-VOP alone in its packet, an H.264 B-picture.
// H.264 orders its pictures by picture order counts alone; a B-picture there leans on a picture
// decoded before it and shown after it, which right behind a key picture is the key picture in
// the streams encoders write.
bool IsLeadingPicture(AVCodecID codec, const uint8_t* extradata, int extradataSize, const uint8_t* data,
                      size_t size);

// Whether the first picture in data (a packet of codec flagged as a key) is coded without
// reference to any other: false only where its first slice says otherwise, an H.264 P or B slice
// (a recovery point of an intra refresh, which the decoder shows only once a column of intra
// blocks has swept the picture); true where nothing says so.
bool IsIntraPicture(AVCodecID codec, const uint8_t* extradata, int extradataSize, const uint8_t* data, size_t size);
