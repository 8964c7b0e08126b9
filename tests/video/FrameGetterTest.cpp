// The frame getter of the video layer: which of the service's decoders each kind asks for, and
// that a getter is closed exactly once however it is moved, replaced or closed early.

#include <gtest/gtest.h>

#include <QStringList>

#include "support/TestMain.h"
#include "video/FrameGetter.h"

namespace {

// Hands out numbered getters and writes down every open, option and close.
class GetterLog final : public IAviService
{
public:
  QStringList log;
  // Opens less closes: a getter left open keeps it above zero, and a second close of the same one
  // takes it below.
  int alive = 0;

  void FileInit() override {}
  void FileExit() override {}
  HRESULT FileOpen(PAVIFILE*, const char*, UINT, const void*) override { return AVIERR_FILEOPEN; }
  HRESULT FileGetStream(PAVIFILE, PAVISTREAM*, DWORD, LONG) override { return AVIERR_NODATA; }
  ULONG FileRelease(PAVIFILE) override { return 0; }
  ULONG StreamRelease(PAVISTREAM) override { return 0; }
  HRESULT StreamInfo(PAVISTREAM, AVISTREAMINFOA*, LONG) override { return AVIERR_OK; }
  PGETFRAME GetFrameOpen(PAVISTREAM, const BITMAPINFOHEADER*) override { return Open("stream"); }
  PGETFRAME GetFrameOpenOwn(PAVISTREAM) override { return Open("own"); }
  // A refusal returns before Open, so it uses up no number and leaves no line in the log.
  PGETFRAME GetFrameOpenSpare(PAVISTREAM) override { return spareRoom ? Open("spare") : nullptr; }
  PGETFRAME GetFrameOpenRough(PAVISTREAM) override { return Open("rough"); }
  void* GetFrame(PGETFRAME, LONG) override { return nullptr; }
  void GetFrameSetOptions(PGETFRAME pg, const TPictureOptions& options) override
  {
    log << QStringLiteral("options %1 %2").arg(Number(pg)).arg(options.DeepColour ? 1 : 0);
  }
  HRESULT GetFrameClose(PGETFRAME pg) override
  {
    log << QStringLiteral("close %1").arg(Number(pg));
    --alive;
    return AVIERR_OK;
  }
  int UseCount() const override { return 0; }

  bool spareRoom = true;

private:
  // The count goes up before it is used, so the first handle is 1 and none is null, which a caller
  // would take for a refusal. The handle is just that number cast to a pointer: Number casts it
  // back, and nothing may dereference it.
  PGETFRAME Open(const char* kind)
  {
    ++alive;
    log << QStringLiteral("open %1 %2").arg(QLatin1String(kind)).arg(++FNext);
    return reinterpret_cast<PGETFRAME>(static_cast<uintptr_t>(FNext));
  }
  static qulonglong Number(PGETFRAME pg) { return reinterpret_cast<uintptr_t>(pg); }
  uintptr_t FNext = 0;
};

// GoogleTest builds a new fixture for each test, so numbering restarts at 1 and the log starts
// empty.
class FrameGetterTest : public ::testing::Test
{
protected:
  void SetUp() override { FPrevious = SetAviService(&service); }
  // The double is a member and dies with the fixture, so the previous service goes back in before
  // that.
  void TearDown() override { SetAviService(FPrevious); }
  GetterLog service;
  // Any handle that is not empty: the double does not look at it.
  TVideoStream stream = reinterpret_cast<TVideoStream>(uintptr_t {1});

private:
  IAviService* FPrevious = nullptr;
};

TEST_F(FrameGetterTest, EachKindOpensItsOwnDecoderAndClosesItWithTheObject)
{
  const struct
  {
    TGetterKind kind;
    const char* open;
  } cases[] = {{TGetterKind::Stream, "open stream 1"},
               {TGetterKind::Own, "open own 2"},
               {TGetterKind::Spare, "open spare 3"},
               {TGetterKind::Rough, "open rough 4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.open);
    // Only the log is emptied. The numbering runs on through the loop, which is why the expected
    // opens count from 1 to 4.
    service.log.clear();
    {
      TFrameGetter getter(stream, c.kind);
      EXPECT_TRUE(getter);
      TPictureOptions deep;
      deep.DeepColour = true;
      getter.SetOptions(deep);
    }
    // The last word of the expected open is the getter's number: "open own 2" gives "2", so the
    // log must go on with "options 2 1" and "close 2".
    const QString number = QString(QLatin1String(c.open)).section(' ', -1);
    EXPECT_EQ(service.log, (QStringList {QLatin1String(c.open), "options " + number + " 1", "close " + number}));
  }
  EXPECT_EQ(service.alive, 0);
}

TEST_F(FrameGetterTest, AGetterThatIsNotGivenStaysEmptyAndClosesNothing)
{
  service.spareRoom = false;
  {
    TFrameGetter getter(stream, TGetterKind::Spare);
    EXPECT_FALSE(getter);
    EXPECT_EQ(getter.Get(), nullptr);
    getter.SetOptions(TPictureOptions {});
    getter.Close();
  }
  TFrameGetter none;
  EXPECT_FALSE(none);
  // The refused open logs nothing itself, so an entry here could only come from SetOptions, Close
  // or a destructor reaching the service with an empty getter.
  EXPECT_TRUE(service.log.isEmpty()) << service.log.join(", ").toStdString();
}

TEST_F(FrameGetterTest, MovingHandsTheGetterOverAndReplacingClosesTheOneHeld)
{
  {
    TFrameGetter first(stream, TGetterKind::Own);
    TFrameGetter second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    TFrameGetter third(stream, TGetterKind::Rough);
    third = std::move(second); // the rough getter goes now, the own one with third
    EXPECT_EQ(service.log.last(), "close 2");
    // Closing early must also empty the object, or its destructor would close number 1 again at
    // the end of the block.
    third.Close();
    EXPECT_FALSE(third);
    EXPECT_EQ(service.log.last(), "close 1");
  }
  // Compared after all three objects are destroyed: two opens and two closes, with nothing added
  // by the moved-from or already closed ones.
  EXPECT_EQ(service.log, (QStringList {"open own 1", "open rough 2", "close 2", "close 1"}));
  EXPECT_EQ(service.alive, 0);
}

} // namespace
