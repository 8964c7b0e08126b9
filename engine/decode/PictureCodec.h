#pragma once
// The decoder of a video stream's pictures, opened the one way the engine opens them: no picture
// larger than the engine decodes, and frame threads by picture size (each holds a picture of its
// own), or slice threads alone where the caller must have each packet's picture back before the
// next packet is sent.

#include "engine/FfmpegPtr.h"

// A decoder for pictures of par, their packets timed in timeBase; empty when the codec is missing
// or refuses to open. width x height, when given, is the size the stream itself codes, where the
// container misstates it: the decoder starts from it, and the threads are chosen by it.
CodecContextPtr OpenPictureCodec(const AVCodecParameters* par, AVRational timeBase, bool frameThreads,
                                 int width = 0, int height = 0);
