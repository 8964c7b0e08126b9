// The one decoder both indexes feed: its send/receive loop takes the packets its order has, in
// order, goes on past packets that cannot be read, stops where the order holds its packets back
// without ending the stream, drains the codec at the stream's end, and asks whether to give up
// only when a packet is about to be read; what a decode keeps follows the back window and the
// passing share.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "engine/FfmpegPtr.h"
#include "engine/decode/FrameOrder.h"
#include "engine/decode/StreamDecoder.h"

namespace {

constexpr int kSide = 16;

// A stream of raw gray pictures of kSide x kSide, the first byte of picture n being n, packet n
// showing at n. Positions are packets; a decode for p feeds from the start, or goes on.
class RawOrder final : public FrameOrder
{
public:
  RawOrder(int packets, std::set<int> unreadable) : packets_(packets), unreadable_(std::move(unreadable)) {}

  Feed NextFeed() const override
  {
    if (next_ > limit_)
      return Feed::Held;
    return next_ < packets_ ? Feed::Ready : Feed::End;
  }
  bool ReadPacket(AVPacket* pkt) override
  {
    const int n = next_++;
    ++reads;
    if (unreadable_.count(n))
      return false;
    if (av_new_packet(pkt, kSide * kSide) < 0)
      return false;
    std::memset(pkt->data, 0, static_cast<size_t>(pkt->size));
    pkt->data[0] = static_cast<uint8_t>(n);
    pkt->pts = pkt->dts = n;
    pkt->flags = AV_PKT_FLAG_KEY;
    return true;
  }
  int32_t CacheKey(int32_t p) const override { return p >= 0 && p < packets_ ? p : -1; }
  const AVFrame* Decode(int32_t p, StreamDecoder& d) override
  {
    if (!started_ || p < next_) {
      started_ = true;
      d.Restart();
      next_ = 0;
      d.KeepBackFrom(p);
    } else {
      d.KeepPassing();
    }
    limit_ = p;
    while (d.Receive(d.Scratch())) {
      const int32_t at = static_cast<int32_t>(d.Scratch()->pts);
      d.Keep(d.Scratch(), at);
      if (at == p) {
        av_frame_move_ref(d.Out(), d.Scratch());
        return d.Out();
      }
      av_frame_unref(d.Scratch());
    }
    return nullptr;
  }

  int limit_ = INT_MAX; // the last packet the running request may feed
  int next_ = 0;
  int reads = 0;

private:
  int packets_;
  std::set<int> unreadable_;
  bool started_ = false;
};

struct RawStream
{
  FormatContextPtr fmt{avformat_alloc_context()};
  AVStream* st = nullptr;
  RawStream()
  {
    st = avformat_new_stream(fmt.get(), nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
    st->codecpar->format = AV_PIX_FMT_GRAY8;
    st->codecpar->width = kSide;
    st->codecpar->height = kSide;
    st->time_base = AVRational{1, 25};
  }
};

class StreamDecoderTest : public ::testing::Test
{
protected:
  // A decoder over packets raw pictures, those in unreadable failing to read; order_ its order.
  std::unique_ptr<StreamDecoder> Decoder(int packets, std::set<int> unreadable = {})
  {
    auto owned = std::make_unique<RawOrder>(packets, std::move(unreadable));
    order_ = owned.get();
    StreamDecoder::Codec codec;
    codec.frameThreads = false;
    return StreamDecoder::Create(stream_.st, std::move(owned), codec);
  }

  RawStream stream_;
  RawOrder* order_ = nullptr;
};

TEST_F(StreamDecoderTest, GivesEachPositionItsOwnPictureForwardAndBack)
{
  auto d = Decoder(12);
  ASSERT_TRUE(d);
  for (int32_t p : {0, 1, 5, 11, 3, 10, 2}) {
    const AVFrame* f = d->Picture(p);
    ASSERT_TRUE(f) << p;
    EXPECT_EQ(f->data[0][0], p);
    d->ReleasePicture();
  }
  EXPECT_FALSE(d->Picture(12));
  EXPECT_FALSE(d->Picture(-1));
}

TEST_F(StreamDecoderTest, GoesOnPastPacketsThatCannotBeRead)
{
  auto d = Decoder(8, {2, 3});
  ASSERT_TRUE(d);
  const AVFrame* f = d->Picture(4);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->data[0][0], 4);
  d->ReleasePicture();
  // What could not be read has no picture; the request stops at the order's limit, not later.
  EXPECT_FALSE(d->Picture(3));
  EXPECT_FALSE(d->Abandoned());
}

TEST_F(StreamDecoderTest, StopsWhereTheOrderHoldsBackAndDrainsOnlyAtTheEnd)
{
  auto d = Decoder(6);
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->Picture(2));
  d->ReleasePicture();
  // Held at packet 2: the decode can go on, nothing was drained.
  EXPECT_FALSE(d->Draining());
  EXPECT_FALSE(d->Drained());
  EXPECT_EQ(order_->reads, 3);
  ASSERT_TRUE(d->Picture(5));
  d->ReleasePicture();
  EXPECT_EQ(order_->reads, 6); // went on from where it stood
  // Past the last packet the stream ends: the codec is drained and ends.
  order_->limit_ = INT_MAX;
  EXPECT_FALSE(d->Receive(d->Scratch()));
  EXPECT_TRUE(d->Draining());
  EXPECT_TRUE(d->Drained());
  EXPECT_TRUE(d->Ended());
  d->Restart();
  EXPECT_FALSE(d->Draining());
  EXPECT_FALSE(d->Ended());
}

TEST_F(StreamDecoderTest, AsksToGiveUpOnlyBeforeAPacketIsRead)
{
  auto d = Decoder(6);
  ASSERT_TRUE(d);
  int asked = 0;
  const std::function<bool()> never = [&] {
    ++asked;
    return false;
  };
  ASSERT_TRUE(d->Picture(3, never));
  d->ReleasePicture();
  EXPECT_EQ(asked, order_->reads);
  const std::function<bool()> now = [] { return true; };
  EXPECT_FALSE(d->Picture(5, now));
  EXPECT_TRUE(d->Abandoned());
  EXPECT_EQ(order_->reads, 4);
  // A picture the cache holds costs no read, and is never given up.
  EXPECT_TRUE(d->Picture(3, now));
  EXPECT_FALSE(d->Abandoned());
}

TEST_F(StreamDecoderTest, KeepsTheBackWindowFromAKeyAndThePicturesPassedGoingOn)
{
  auto d = Decoder(40);
  ASSERT_TRUE(d);
  d->Cache().SetBudget(int64_t{64} << 20);
  // A decode from the start for 30 keeps a few pictures behind it, not all it passed.
  ASSERT_TRUE(d->Picture(30));
  d->ReleasePicture();
  const int32_t first = 30 - static_cast<int32_t>(BackWindow::kFirst) + 1;
  for (int32_t p = 0; p <= 30; ++p)
    EXPECT_EQ(d->Cache().Contains(p), p >= first) << p;
  // Going on forward keeps what it passes.
  ASSERT_TRUE(d->Picture(33));
  d->ReleasePicture();
  for (int32_t p = 31; p <= 33; ++p)
    EXPECT_TRUE(d->Cache().Contains(p)) << p;
  // Rough decoding lets go of what was kept.
  d->DecodeRoughly();
  EXPECT_EQ(d->Cache().Count(), 0);
}

} // namespace
