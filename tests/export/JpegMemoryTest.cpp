// The JPEG writer when memory runs out: at every allocation of its output buffer, the encoder
// stops with "Mémoire insuffisante", frees what it took once, and keeps nothing; a save of a
// large frame in a process whose memory runs out fails with that reason, leaves no file and
// does not crash.
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <ostream>
#include <string>

#include <sys/mman.h>
#include <sys/resource.h>

#include "export/JpegWriter.h"
#include "export/SaveBitmapAs.h"
#include "fixtures/TestPictures.h"
#include "support/TestMain.h"

#if defined(__SANITIZE_ADDRESS__)
#define STILLCUT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STILLCUT_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// Memory that fails the n-th request (counted from 1; 0: never) and tracks the blocks it gave.
class TFailingMemory final : public IJpegBufferMemory
{
public:
  explicit TFailingMemory(int failAt) : FFailAt(failAt) {}
  ~TFailingMemory() override
  {
    for (void* block : Live)
      std::free(block);
  }

  void* Reallocate(void* Block, size_t Size) override
  {
    if (++Calls == FFailAt)
      return nullptr;
    EXPECT_TRUE(!Block || Live.count(Block)) << "a block that is not live was grown";
    void* moved = std::realloc(Block, Size);
    if (moved) {
      Live.erase(Block);
      Live.insert(moved);
    }
    return moved;
  }

  void Free(void* Block) override
  {
    if (!Block)
      return;
    ++Frees;
    EXPECT_EQ(Live.erase(Block), 1u) << "a block was freed that is not live";
    std::free(Block);
  }

  int Calls = 0;
  int Frees = 0;
  std::set<void*> Live;

private:
  int FFailAt;
};

// Noise compresses badly: at quality 100 its file is many times the first buffer's 64 KiB.
QImage Noise(int width, int height)
{
  QImage image(width, height, QImage::Format_RGB32);
  uint32_t state = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      image.setPixel(x, y, 0xFF000000u | (state >> 8));
    }
  return image;
}

TEST(JpegMemory, RunningOutAtAnyRequestFailsCleanly)
{
  const QImage picture = Noise(400, 300);
  std::vector<uint8_t> expected;
  std::string failure;
  ASSERT_TRUE(EncodeJpeg(picture, expected, failure));

  TFailingMemory counting(0);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(EncodeJpeg(picture, bytes, failure, counting));
  EXPECT_EQ(bytes, expected);
  EXPECT_TRUE(counting.Live.empty());
  // The buffer grew several times: the failures below come before and after growths.
  ASSERT_GE(counting.Calls, 3);

  for (int n = 1; n <= counting.Calls; ++n) {
    SCOPED_TRACE("request " + std::to_string(n) + " fails");
    TFailingMemory memory(n);
    bytes.assign(3, 7);
    EXPECT_FALSE(EncodeJpeg(picture, bytes, failure, memory));
    EXPECT_EQ(failure, "Mémoire insuffisante");
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(memory.Live.empty()) << "the buffer leaked";
    EXPECT_LE(memory.Frees, 1);
  }
}

// A picture of 32-bit (or 24-bit) pixels in memory mapped apart from the allocator, so that the
// cap on allocations below leaves the picture itself alone. Noise: pixels that compress badly;
// otherwise one flat grey.
QImage MappedPicture(int width, int height, QImage::Format format, bool noise)
{
  const int depth = format == QImage::Format_RGB888 ? 3 : 4;
  const size_t bytes = static_cast<size_t>(width) * height * depth;
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED)
    return QImage();
  auto* at = static_cast<uint8_t*>(memory);
  uint32_t state = 12345;
  for (size_t i = 0; i < bytes; ++i) {
    state = state * 1664525u + 1013904223u;
    at[i] = noise ? static_cast<uint8_t>(state >> 24) : 0x80;
  }
  struct TMapping
  {
    void* At;
    size_t Bytes;
  };
  return QImage(at, width, height, width * depth, format,
                +[](void* info) {
                  auto* mapping = static_cast<TMapping*>(info);
                  ::munmap(mapping->At, mapping->Bytes);
                  delete mapping;
                },
                new TMapping {memory, bytes});
}

// Makes every later allocation of more than Bytes fail, as in a process under an address-space
// limit (ulimit -v) whose memory is spent. AddressSanitizer reserves the whole address space at
// start, so that such a limit would stop the sanitizer itself: under it, the death test's child
// is started with the sanitizer's own cap on allocations instead (TCappedChild).
void CapThisProcess(size_t Bytes)
{
#ifndef STILLCUT_ADDRESS_SANITIZER
  long long kilobytes = 0;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "VmSize: %lld kB", &kilobytes) == 1)
        break;
    std::fclose(status);
  }
  rlimit limit {};
  ::getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = static_cast<rlim_t>(kilobytes) * 1024 + Bytes;
  ::setrlimit(RLIMIT_AS, &limit);
#else
  (void)Bytes;
#endif
}

constexpr const char* kSaveFolder = "STILLCUT_TEST_SAVE_FOLDER";

// While it lives, death tests start their child afresh, which saves into Folder and, under
// AddressSanitizer, fails (returns null for) every allocation of more than Megabytes MiB.
class TCappedChild
{
public:
  TCappedChild(int Megabytes, const QString& Folder)
  {
    const char* options = std::getenv("ASAN_OPTIONS");
    FHad = options != nullptr;
    if (FHad)
      FSaved = options;
    // The child ends through exit(), which removes its own temporary folder, while the program's
    // objects still live: no leak check there.
    const std::string capped = (FHad ? FSaved + ":" : std::string()) + "detect_leaks=0:allocator_may_return_null=1" +
                               ":max_allocation_size_mb=" + std::to_string(Megabytes);
    ::setenv("ASAN_OPTIONS", capped.c_str(), 1);
    ::setenv(kSaveFolder, QFile::encodeName(Folder).constData(), 1);
    FStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  ~TCappedChild()
  {
    if (FHad)
      ::setenv("ASAN_OPTIONS", FSaved.c_str(), 1);
    else
      ::unsetenv("ASAN_OPTIONS");
    ::unsetenv(kSaveFolder);
    GTEST_FLAG_SET(death_test_style, FStyle);
  }
  TCappedChild(const TCappedChild&) = delete;
  TCappedChild& operator=(const TCappedChild&) = delete;

private:
  bool FHad = false;
  std::string FSaved;
  std::string FStyle;
};

struct TCappedSave
{
  const char* Name;
  QImage::Format Format;
  bool Noise;
  int CapMegabytes;
  bool Written; // else "Mémoire insuffisante"
};

// 4096x2048 pictures: a 24-bit copy of one takes 24 MiB, more than every cap.
const TCappedSave kCappedSaves[] = {
  // The encoder's own memory and a small file fit: the frame's pixels are read in place.
  {"flat_frame", QImage::Format_RGB32, false, 16, true},
  // The file outgrows the cap.
  {"noise_frame", QImage::Format_RGB32, true, 4, false},
  // A picture of another layout is converted before encoding, and no memory is left for that.
  {"rgb888_picture", QImage::Format_RGB888, false, 16, false},
};

// The case's name in test listings, in place of its bytes.
void PrintTo(const TCappedSave& c, std::ostream* os)
{
  *os << c.Name;
}

class JpegMemoryCapped : public ::testing::TestWithParam<TCappedSave>
{
};

} // namespace

TEST_P(JpegMemoryCapped, ASaveThatRunsOutOfMemoryFailsWithoutCrashingAndLeavesNoFile)
{
  const TCappedSave& c = GetParam();
  const QImage picture = MappedPicture(4096, 2048, c.Format, c.Noise);
  ASSERT_FALSE(picture.isNull());
  // The child runs this body again from the start, in a process of its own.
  const char* given = std::getenv(kSaveFolder);
  const QString folder = given ? QFile::decodeName(given) : TestTempDir();
  const std::string path = QFile::encodeName(folder + "/frame.jpg").toStdString();
  {
    TCappedChild child(c.CapMegabytes, folder);
    EXPECT_EXIT(
        {
          CapThisProcess(size_t(c.CapMegabytes) << 20);
          std::string failure;
          const bool written = SaveBitmapAs(path, picture, &failure);
          std::fprintf(stderr, "outcome: %s\n", written ? "written" : failure.c_str());
          std::fflush(stderr);
          std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        c.Written ? std::string("outcome: written")
                  : "outcome: Impossible d'enregistrer « " + path + " » : Mémoire insuffisante");
  }
  if (c.Written) {
    std::vector<uint8_t> expected;
    std::string failure;
    ASSERT_TRUE(EncodeJpeg(picture, expected, failure));
    EXPECT_EQ(ReadFileBytes(folder + "/frame.jpg"), expected);
  } else {
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
  }
}

INSTANTIATE_TEST_SUITE_P(Saves, JpegMemoryCapped, ::testing::ValuesIn(kCappedSaves),
                         [](const ::testing::TestParamInfo<TCappedSave>& info) { return std::string(info.param.Name); });
