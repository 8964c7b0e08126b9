#!/usr/bin/env python3
"""Writes the seed corpora of the AVI fuzz targets: a handful of tiny, valid AVI files.

Run from anywhere:  python3 scripts/make_fuzz_corpus.py
The files go to fuzz/corpus/fuzz_avi_header/ and fuzz/corpus/fuzz_avi_decode/ (the same set in
both). The MJPEG seed needs cjpeg (libjpeg-turbo-progs). The output is the same on every run.
"""

import os
import struct
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGETS = ["fuzz_avi_header", "fuzz_avi_decode"]

AVIF_HASINDEX = 0x10
AVIIF_KEYFRAME = 0x10


def chunk(fourcc, data):
    pad = b"\0" if len(data) % 2 else b""
    return fourcc.encode() + struct.pack("<I", len(data)) + data + pad


def riff_list(kind, fourcc, body):
    return kind.encode() + struct.pack("<I", len(body) + 4) + fourcc.encode() + body


def avih(frames, streams, width, height, flags, buffer_size):
    return chunk("avih", struct.pack("<10I4I", 40000, 0, 0, flags, frames, 0, streams, buffer_size,
                                     width, height, 0, 0, 0, 0))


def strh(kind, handler, scale, rate, length, buffer_size, sample_size, width, height):
    return chunk("strh", struct.pack("<4s4sIHHIIIIIIII4h", kind.encode(), handler, 0, 0, 0, 0, scale,
                                     rate, 0, length, buffer_size, 0xFFFFFFFF, sample_size,
                                     0, 0, width, abs(height)))


def bitmap_info(width, height, bits, compression, image_size, palette=b""):
    colours = len(palette) // 4
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, image_size, 0, 0,
                       colours, colours) + palette


def stride(width, bits):
    return (width * bits + 31) // 32 * 4


def raw_frames(count, width, height, bits):
    """Distinct uncompressed frames: every byte depends on the frame and its place."""
    size = stride(width, bits) * abs(height)
    return [bytes((17 * i + 29 * k + 3) & 0xFF for k in range(size)) for i in range(count)]


def avi(frames, width, height, bits, compression, *, fourcc=b"\0\0\0\0", ckid="00db",
        palette=b"", index=True, audio_first=False, odml=False):
    """An AVI 1.0 file of one video stream (after an audio stream with audio_first); a frame given
    as b"" is a zero-length chunk. With odml the index is an OpenDML super index and standard
    index instead of idx1."""
    image_size = max(len(f) for f in frames)
    streams = 2 if audio_first else 1
    video_id = ("01" if audio_first else "00") + ckid[2:]

    def header_list(super_index):
        strls = b""
        if audio_first:
            wave = struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8)
            strls += riff_list("LIST", "strl", strh("auds", b"\0\0\0\0", 1, 8000, 8, 8, 1, 0, 0) +
                               chunk("strf", wave))
        body = (strh("vids", fourcc, 1, 25, len(frames), image_size, 0, width, height) +
                chunk("strf", bitmap_info(width, height, bits, compression, image_size, palette)))
        if odml:
            body += chunk("indx", super_index)
        strls += riff_list("LIST", "strl", body)
        hdrl_body = avih(len(frames), streams, width, abs(height), AVIF_HASINDEX if index else 0,
                         image_size) + strls
        if odml:
            hdrl_body += riff_list("LIST", "odml", chunk("dmlh", struct.pack("<I", len(frames)) + b"\0" * 244))
        return riff_list("LIST", "hdrl", hdrl_body)

    super_index_size = 24 + 16  # header and one entry
    hdrl = header_list(b"\0" * super_index_size)
    movi_body = b""
    if audio_first:
        movi_body += chunk("00wb", bytes(range(8)))
    offsets = []
    for f in frames:
        offsets.append(len(movi_body) + 4)  # from the 'movi' code, as idx1 counts
        movi_body += chunk(video_id, f)
    movi_at = 12 + len(hdrl)  # file offset of the movi LIST header
    if odml:
        # Standard index: offsets from qwBaseOffset (the 'movi' code) to each chunk's data.
        base = movi_at + 8
        ix = struct.pack("<HBBI4sQI", 2, 0, 1, len(frames), video_id.encode(), base, 0)
        for off, f in zip(offsets, frames):
            ix += struct.pack("<II", off + 8, len(f))
        ix_at = movi_at + 12 + len(movi_body)
        ix_chunk = chunk("ix" + video_id[:2], ix)
        movi_body += ix_chunk
        sup = struct.pack("<HBBI4s3I", 4, 0, 0, 1, video_id.encode(), 0, 0, 0)
        sup += struct.pack("<QII", ix_at, len(ix_chunk), len(frames))
        assert len(sup) == super_index_size
        hdrl = header_list(sup)
    movi = riff_list("LIST", "movi", movi_body)
    tail = b""
    if index and not odml:
        entries = b""
        if audio_first:
            entries += struct.pack("<4sIII", b"00wb", AVIIF_KEYFRAME, 4, 8)
        for off, f in zip(offsets, frames):
            flags = AVIIF_KEYFRAME if (compression == 0 or f) else 0
            entries += struct.pack("<4sIII", video_id.encode(), flags, off, len(f))
        tail = chunk("idx1", entries)
    return riff_list("RIFF", "AVI ", hdrl + movi + tail)


def tiny_jpeg():
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "f.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6\n8 8\n255\n")
            for y in range(8):
                for x in range(8):
                    f.write(bytes((255 if x < 4 else 0, 32 * y, 255 if x >= 4 else 0)))
        return subprocess.run(["cjpeg", "-quality", "75", "-optimize", ppm], check=True,
                              capture_output=True).stdout


def seeds():
    palette = struct.pack("<4I", 0x000000, 0xFF0000, 0x00FF00, 0xFFFFFF)  # little-endian BGRx
    yield "raw24_2x2_idx1.avi", avi(raw_frames(3, 2, 2, 24), 2, 2, 24, 0)
    yield "raw24_2x2_noindex.avi", avi(raw_frames(3, 2, 2, 24), 2, 2, 24, 0, index=False)
    yield "raw32_2x2_topdown.avi", avi(raw_frames(2, 2, -2, 32), 2, -2, 32, 0)
    yield "pal8_2x2.avi", avi([bytes([0, 1, 0, 0, 2, 3, 0, 0]), bytes([3, 2, 0, 0, 1, 0, 0, 0])], 2, 2, 8, 0,
                              palette=palette)
    yield "raw24_2x2_drop.avi", avi([raw_frames(1, 2, 2, 24)[0], b"", raw_frames(3, 2, 2, 24)[2]], 2, 2, 24, 0)
    yield "raw24_2x2_audio_first.avi", avi(raw_frames(2, 2, 2, 24), 2, 2, 24, 0, audio_first=True)
    yield "raw24_2x2_odml.avi", avi(raw_frames(3, 2, 2, 24), 2, 2, 24, 0, odml=True)
    jpeg = tiny_jpeg()
    yield "mjpeg_8x8.avi", avi([jpeg, jpeg], 8, 8, 24, struct.unpack("<I", b"MJPG")[0], fourcc=b"MJPG",
                               ckid="00dc")


def main():
    for target in TARGETS:
        folder = os.path.join(ROOT, "fuzz", "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
