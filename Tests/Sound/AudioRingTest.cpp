// The host audio output's latency ring without a device: initial silence,
// queueing with its full and dropped results, the reader's underrun jump,
// the writer's catch-up rule, the wake condition and muted play.

#include "Sound/Audio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
  using QR = CAudioRing::QueueResult;

  std::vector<uint8_t> Frame(uint32_t size, uint8_t seed)
  {
    std::vector<uint8_t> frame(size);
    for (uint32_t i = 0; i < size; ++i)
      frame[i] = uint8_t(seed + i * 7 + 1);
    return frame;
  }

  std::vector<uint8_t> Play(CAudioRing &ring, uint32_t length, bool enabled = true, bool *room = nullptr)
  {
    std::vector<uint8_t> out(length, 0xAA);
    const bool r = ring.Play(out.data(), length, enabled);
    if (room)
      *room = r;
    return out;
  }

  // The default 4-channel ring: 70560 bytes, frames of 6120, 42840 queued.
  TEST(AudioRing, DefaultRingFillsUpThenReportsFullThenDrops)
  {
    CAudioRing ring;
    ASSERT_TRUE(ring.Allocate(70560, 6120, 42840));
    EXPECT_EQ(0u, ring.PlayPosition());
    EXPECT_EQ(42840u, ring.WritePosition());
    EXPECT_FALSE(ring.WriterAhead());

    const auto frame = Frame(6120, 1);
    EXPECT_EQ(QR::Wanted, ring.Queue(frame.data(), 6120));
    EXPECT_EQ(QR::Wanted, ring.Queue(frame.data(), 6120));
    EXPECT_EQ(QR::Wanted, ring.Queue(frame.data(), 6120));
    EXPECT_EQ(61200u, ring.WritePosition());
    // Fewer than two frames of room left before this one: queued, but full.
    EXPECT_EQ(QR::Full, ring.Queue(frame.data(), 6120));
    EXPECT_EQ(67320u, ring.WritePosition());
    // No room for another frame: dropped, nothing changes.
    EXPECT_EQ(QR::Dropped, ring.Queue(frame.data(), 6120));
    EXPECT_EQ(67320u, ring.WritePosition());
    EXPECT_EQ(0u, ring.PlayPosition());
    EXPECT_FALSE(ring.WriterAhead());
  }

  // Without underruns or drops the device gets the initial silence, then
  // every frame in order, across the ring's end many times.
  TEST(AudioRing, PlaysSilenceThenFramesInOrderAcrossWraps)
  {
    const uint32_t L = 70560, F = 6120, initial = 42840, device = 4096;
    CAudioRing ring;
    ASSERT_TRUE(ring.Allocate(L, F, initial));

    std::vector<uint8_t> expected(initial, 0), played;
    uint8_t seed = 0;
    // A writer that produces until the ring says full, as the sound thread does.
    auto produce = [&] {
      for (;;)
      {
        const auto frame = Frame(F, seed++);
        const QR result = ring.Queue(frame.data(), F);
        ASSERT_NE(QR::Dropped, result);
        expected.insert(expected.end(), frame.begin(), frame.end());
        if (result == QR::Full)
          break;
      }
    };
    produce();
    for (int call = 0; call < 400; ++call)
    {
      bool room = false;
      const auto out = Play(ring, device, true, &room);
      played.insert(played.end(), out.begin(), out.end());
      ASSERT_LT(ring.PlayPosition(), L);
      ASSERT_LT(ring.WritePosition(), L);
      if (room)
        produce();
    }
    ASSERT_LE(played.size(), expected.size());
    expected.resize(played.size());
    EXPECT_EQ(expected, played);
  }

  TEST(AudioRing, UnderrunJumpsOneFramePastTheWriterAndReplaysTheOldest)
  {
    // Small ring: 12 bytes, frames of 4, 4 bytes of silence queued.
    CAudioRing ring;
    ASSERT_TRUE(ring.Allocate(12, 4, 4));
    const auto a = Frame(4, 10);
    ASSERT_EQ(QR::Wanted, ring.Queue(a.data(), 4));  // bytes 4..7
    EXPECT_EQ(8u, ring.WritePosition());

    // 8 bytes queued; the device asks for 10: the reader jumps to 8 + 4 = 12,
    // which is the ring's end, so it wraps to 0 and plays from there.
    bool room = false;
    auto out = Play(ring, 10, true, &room);
    const std::vector<uint8_t> replay = {0, 0, 0, 0, a[0], a[1], a[2], a[3], 0, 0};
    EXPECT_EQ(replay, out);
    EXPECT_EQ(10u, ring.PlayPosition());
    EXPECT_FALSE(ring.WriterAhead());
    EXPECT_TRUE(room);

    // A jump that stays inside the ring leaves the writer a lap ahead: the
    // reader replays the 20 older bytes before it reaches the writer again.
    CAudioRing second;
    ASSERT_TRUE(second.Allocate(30, 4, 4));
    out = Play(second, 6, true, &room);  // 4 queued, 6 wanted: reader to 8
    EXPECT_EQ(std::vector<uint8_t>(6, 0), out);
    EXPECT_EQ(14u, second.PlayPosition());
    EXPECT_EQ(4u, second.WritePosition());
    EXPECT_TRUE(second.WriterAhead());
    const auto b = Frame(4, 30);
    EXPECT_EQ(QR::Wanted, second.Queue(b.data(), 4));
    EXPECT_EQ(8u, second.WritePosition());
    Play(second, 16);  // 14..29
    EXPECT_EQ(0u, second.PlayPosition());
    EXPECT_FALSE(second.WriterAhead());
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, b[0], b[1], b[2], b[3]}), Play(second, 8));
  }

  TEST(AudioRing, WriterCaughtUpPutsTheReaderPastTheNewFrame)
  {
    CAudioRing ring;
    ASSERT_TRUE(ring.Allocate(12, 4, 4));
    // Consume exactly what is queued: the reader meets the writer at 4.
    Play(ring, 4);
    EXPECT_EQ(4u, ring.PlayPosition());
    EXPECT_EQ(4u, ring.WritePosition());

    const auto a = Frame(4, 20);
    EXPECT_EQ(QR::Wanted, ring.Queue(a.data(), 4));
    // The reader goes one frame past the end of this frame (4 + 4 + 4 = 12,
    // wrapped to 0): it plays the older contents 0..3, then the frame.
    EXPECT_EQ(0u, ring.PlayPosition());
    EXPECT_EQ(8u, ring.WritePosition());
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, a[0], a[1], a[2], a[3]}), Play(ring, 8));
  }

  TEST(AudioRing, WakeWhenTheWriterHasRoomForTwoFrames)
  {
    // Ring of 30, frames of 10, 10 queued: L + end >= writeEnd + 2F.
    CAudioRing ring;
    ASSERT_TRUE(ring.Allocate(30, 10, 10));
    const auto f = Frame(10, 3);
    ASSERT_EQ(QR::Wanted, ring.Queue(f.data(), 10));
    ASSERT_EQ(QR::Full, ring.Queue(f.data(), 10));  // writer at 30 -> 0, a lap ahead
    EXPECT_TRUE(ring.WriterAhead());
    EXPECT_EQ(0u, ring.WritePosition());
    bool room = true;
    Play(ring, 5, true, &room);  // 30 + 5 < 30 + 20
    EXPECT_FALSE(room);
    Play(ring, 14, true, &room);  // end 19: 49 < 50
    EXPECT_FALSE(room);
    Play(ring, 1, true, &room);  // end 20: 50 >= 50
    EXPECT_TRUE(room);
  }

  TEST(AudioRing, MutedPlayConsumesTheRingAllTheSame)
  {
    CAudioRing played, muted;
    ASSERT_TRUE(played.Allocate(70560, 6120, 42840));
    ASSERT_TRUE(muted.Allocate(70560, 6120, 42840));
    const auto f = Frame(6120, 9);
    for (int i = 0; i < 3; ++i)
    {
      played.Queue(f.data(), 6120);
      muted.Queue(f.data(), 6120);
    }
    for (int call = 0; call < 40; ++call)
    {
      bool roomPlayed = false, roomMuted = false;
      Play(played, 4096, true, &roomPlayed);
      EXPECT_EQ(std::vector<uint8_t>(4096, 0), Play(muted, 4096, false, &roomMuted));
      EXPECT_EQ(played.PlayPosition(), muted.PlayPosition());
      EXPECT_EQ(played.WriterAhead(), muted.WriterAhead());
      EXPECT_EQ(roomPlayed, roomMuted);
    }
  }

  // Random sizes and orders of queueing and playing keep every position in
  // the ring and never read or write outside it (checked by the sanitizers).
  TEST(AudioRing, RandomTrafficKeepsPositionsInRange)
  {
    std::mt19937 random(12345);
    for (int round = 0; round < 50; ++round)
    {
      const uint32_t F = 2 + random() % 64;
      const uint32_t L = 3 * F + random() % (4 * F);
      const uint32_t initial = random() % L;
      CAudioRing ring;
      ASSERT_TRUE(ring.Allocate(L, F, initial));
      for (int step = 0; step < 500; ++step)
      {
        if (random() % 2)
        {
          const auto frame = Frame(1 + random() % F, uint8_t(step));
          ring.Queue(frame.data(), uint32_t(frame.size()));
        }
        else
          Play(ring, 1 + random() % (L - F), random() % 4 != 0);
        ASSERT_LT(ring.PlayPosition(), L);
        ASSERT_LT(ring.WritePosition(), L);
      }
    }
  }

  TEST(AudioRing, RefusesBadSizes)
  {
    CAudioRing ring;
    EXPECT_FALSE(ring.Allocate(0, 4, 0));
    EXPECT_FALSE(ring.Allocate(12, 0, 0));
    EXPECT_FALSE(ring.Allocate(12, 4, 12));
    const auto f = Frame(4, 0);
    EXPECT_EQ(QR::Dropped, ring.Queue(f.data(), 4));  // not allocated
    ASSERT_TRUE(ring.Allocate(12, 4, 4));
    const auto big = Frame(5, 0);
    EXPECT_EQ(QR::Dropped, ring.Queue(big.data(), 5));  // more than one frame
  }
}
