// Writes the codec seeds of the decode fuzz target: H.264 and MPEG-4 with B-frames (one picture
// a chunk, and packed), so that fuzzing reaches the decoders that reorder pictures. Run by hand,
// with STILLCUT_FUZZ_SEEDS set to the fuzz/corpus folder of the source tree; the uncompressed
// seeds come from scripts/make_fuzz_corpus.py.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "fixtures/CodecAvi.h"

TEST(FuzzSeeds, DISABLED_WriteCodecSeeds)
{
  const QString root = qEnvironmentVariable("STILLCUT_FUZZ_SEEDS");
  ASSERT_FALSE(root.isEmpty());
  const QString folder = root + QStringLiteral("/fuzz_avi_decode");
  ASSERT_TRUE(QDir().mkpath(folder));
  struct Seed
  {
    const char* name;
    CodecAviCodec codec;
  };
  for (const Seed& seed : {Seed{"h264_bframes_32x32.avi", CodecAviCodec::H264},
                           Seed{"mpeg4_bframes_32x32.avi", CodecAviCodec::Mpeg4},
                           Seed{"mpeg4_packed_bframes_32x32.avi", CodecAviCodec::Mpeg4Packed}}) {
    CodecAviOptions o;
    o.codec = seed.codec;
    o.width = 32;
    o.height = 32;
    o.frames = 8;
    o.gopSize = 4;
    o.maxBFrames = 2;
    o.quality = 8; // small files: the fuzzer's inputs are at most 64 KB
    const std::string path = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(seed.name)).toStdString();
    ASSERT_TRUE(WriteCodecAvi(path, o)) << seed.name;
    EXPECT_LT(QFile(QString::fromStdString(path)).size(), 65536) << seed.name;
  }
}
