#pragma once
// The size of a stream's pictures as the stream itself codes them. A container's header may say
// anything: a stream of 320x256 under a header of 16384x16384, or the other way round. What a
// decoder allocates, and what it gives, follows the stream's own sequence header.

struct AVFormatContext;
struct AVStream;
class PacketTable;

// Corrects width x height (the container's) to the size the stream's first key packet codes,
// read through the codec's parser, or where the parser tells none, from a decode of that packet
// alone. The container's size stands where it agrees with the stream's up to the alignment
// of coded blocks (a decoder then crops to it), and where nothing can be learned; false then.
// Moves the demuxer.
bool StreamPictureSize(AVFormatContext* fmt, AVStream* st, const PacketTable& table, int& width, int& height);
