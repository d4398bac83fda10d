// MPEG frame headers and the frame finder: header fields and frame lengths of
// every version and layer, junk skipping, sync confirmation by the following
// header or the window's end, and a fuzz run that must never read outside
// its window.

#include "Sound/MPEGFrame.h"
#include "Sound/MPEGDecoder.h"

#include "Sound/MPEGTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{
  std::vector<uint8_t> Header(uint32_t word)
  {
    return {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
  }

  TEST(MpegFrameHeader, FieldsAndFrameLengths)
  {
    struct Case
    {
      uint32_t header;
      MpegVersion version;
      int layer, bitRate, sampleRate, channels, samples, frameBytes;
    };
    const Case cases[] = {
      {0xFFFB38C4, MpegVersion::Mpeg1, 3, 48, 32000, 1, 1152, 216},    // Layer III, 32 kHz mono
      {0xFFFB3AC4, MpegVersion::Mpeg1, 3, 48, 32000, 1, 1152, 217},    // padded
      {0xFFFC48C4, MpegVersion::Mpeg1, 2, 64, 32000, 1, 1152, 288},    // Layer II with CRC
      {0xFFFD1004, MpegVersion::Mpeg1, 2, 32, 44100, 2, 1152, 104},    // 104.49 truncated
      {0xFFFD1204, MpegVersion::Mpeg1, 2, 32, 44100, 2, 1152, 105},
      {0xFFFE90C0, MpegVersion::Mpeg1, 1, 288, 44100, 1, 384, 312},    // Layer I: slots of 4 bytes
      {0xFFFE92C0, MpegVersion::Mpeg1, 1, 288, 44100, 1, 384, 316},
      {0xFFFBE444, MpegVersion::Mpeg1, 3, 320, 48000, 2, 1152, 960},
      {0xFFF390C0, MpegVersion::Mpeg2, 3, 80, 22050, 1, 576, 261},
      {0xFFF58840, MpegVersion::Mpeg2, 2, 64, 16000, 2, 1152, 576},
      {0xFFF78480, MpegVersion::Mpeg2, 1, 128, 24000, 2, 384, 256},
      {0xFFE39040, MpegVersion::Mpeg25, 3, 80, 11025, 2, 576, 522},
      {0xFFE218C0, MpegVersion::Mpeg25, 3, 8, 8000, 1, 576, 72},       // the smallest frame
    };
    for (const Case &c : cases)
    {
      SCOPED_TRACE(std::to_string(c.header));
      MpegFrameHeader h;
      ASSERT_TRUE(MpegParseHeader(Header(c.header).data(), &h));
      EXPECT_EQ(c.version, h.version);
      EXPECT_EQ(c.layer, h.layer);
      EXPECT_EQ(c.bitRate, h.bitRate);
      EXPECT_EQ(c.sampleRate, h.sampleRate);
      EXPECT_EQ(c.channels, h.channels);
      EXPECT_EQ(c.samples, h.samplesPerFrame);
      EXPECT_EQ(c.frameBytes, h.frameBytes);
    }
  }

  TEST(MpegFrameHeader, RejectsWhatIsNotAHeader)
  {
    const uint32_t invalid[] = {
      0xFEFB38C4,  // sync: first byte
      0xFF1B38C4,  // sync: top bits of the second byte
      0xFFEB38C4,  // reserved version
      0xFFF938C4,  // reserved layer
      0xFFFBF8C4,  // bit-rate index 15
      0xFFFB08C4,  // free format
      0xFFFB3CC4,  // reserved sample rate
      0x00000000,
    };
    for (uint32_t word : invalid)
    {
      SCOPED_TRACE(std::to_string(word));
      MpegFrameHeader h;
      EXPECT_FALSE(MpegParseHeader(Header(word).data(), &h));
    }
  }

  // 'count' frames of the 216-byte Layer III header with bodies of 0x11.
  std::vector<uint8_t> Frames(int count, uint32_t header = 0xFFFB38C4, int frameBytes = 216)
  {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i)
    {
      const auto h = Header(header);
      bytes.insert(bytes.end(), h.begin(), h.end());
      bytes.insert(bytes.end(), size_t(frameBytes - 4), 0x11);
    }
    return bytes;
  }

  std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t> &b)
  {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  TEST(MpegFrameFinder, FindsConfirmedFramesAndSkipsJunk)
  {
    struct Case
    {
      const char *name;
      std::vector<uint8_t> bytes;
      size_t skipped, frameBytes;
    };
    std::vector<uint8_t> falseSync(7, 0);
    falseSync[2] = 0xFF, falseSync[3] = 0xFB, falseSync[4] = 0x38, falseSync[5] = 0xC4;
    auto otherRate = Frames(1);
    const auto rate44 = Header(0xFFFB3044);  // same layer, 44.1 kHz
    otherRate.insert(otherRate.end(), rate44.begin(), rate44.end());
    otherRate.resize(otherRate.size() + 200, 0);
    auto truncated = Frames(1);
    truncated.pop_back();
    const Case cases[] = {
      {"frames back to back", Frames(3), 0, 216},
      {"one frame filling the window", Frames(1), 0, 216},
      {"a frame and 3 bytes", Concat(Frames(1), {1, 2, 3}), 0, 216},
      {"junk first", Concat({'I', 'D', '3', 0, 0xFF, 0xFF, 0x00}, Frames(2)), 7, 216},
      // A header whose frame is not followed by a header is passed over.
      {"false sync in junk", Concat(falseSync, Frames(2)), 7, 216},
      {"frame followed by junk", Concat(Frames(1), {0, 0, 0, 0}), 0, 0},
      {"truncated frame", truncated, 0, 0},
      {"next header of another rate", otherRate, 0, 0},
      {"next header padded with CRC", Concat(Frames(1), Frames(1, 0xFFFA3AC4, 217)), 0, 216},
      {"three bytes", {0xFF, 0xFB, 0x38}, 0, 0},
      {"empty", {}, 0, 0},
    };
    for (const Case &c : cases)
    {
      SCOPED_TRACE(c.name);
      const MpegFrameLocation location = MpegFindFrame(c.bytes.data(), c.bytes.size());
      EXPECT_EQ(c.frameBytes, location.frameBytes);
      if (c.frameBytes != 0)
      {
        EXPECT_EQ(c.skipped, location.skipped);
        EXPECT_EQ(3, location.header.layer);
      }
    }
    EXPECT_EQ(0u, MpegFindFrame(nullptr, 100).frameBytes);
  }

  TEST(MpegFrameFinder, ReadsOnlyItsWindow)
  {
    // Frames against the inaccessible page that follows: the last frame is
    // confirmed by the window's end without a look past it.
    MpegTest::GuardedWindow window(4096);
    ASSERT_TRUE(window.Valid());
    const auto bytes = Frames(3);
    const uint8_t *data = window.Place(bytes, true);
    EXPECT_EQ(216u, MpegFindFrame(data + 432, 216).frameBytes);
    EXPECT_EQ(0u, MpegFindFrame(data + 433, 215).frameBytes);
    EXPECT_EQ(216u, MpegFindFrame(data, bytes.size()).frameBytes);
  }

  // Random windows: plain noise, and streams of valid headers with random
  // bodies, lengths, junk and truncation, mutated at random. The finder and
  // the library decoder must stay inside the window (a read outside faults),
  // and what they report must lie within it.
  std::vector<uint8_t> RandomWindow(std::mt19937 &random)
  {
    static const uint32_t headers[] = {0xFFFB38C4, 0xFFFC48C4, 0xFFFD9004, 0xFFFE90C0, 0xFFF390C0,
                                       0xFFE39040, 0xFFE218C0, 0xFFF58840, 0xFFFBE444, 0xFFFB3AC4};
    std::vector<uint8_t> bytes;
    const int kind = int(random() % 3);
    const size_t size = random() % 3000;
    if (kind == 0)
    {
      for (size_t i = 0; i < size; ++i)
        bytes.push_back(uint8_t(random()));
      return bytes;
    }
    // Mostly one kind of frame per window, now and then another.
    uint32_t word = headers[random() % std::size(headers)];
    while (bytes.size() < size)
    {
      if (random() % 8 == 0)
        word = headers[random() % std::size(headers)];
      MpegFrameHeader h;
      MpegParseHeader(Header(word).data(), &h);
      const auto header = Header(word);
      bytes.insert(bytes.end(), header.begin(), header.end());
      const size_t body = random() % 8 == 0 ? random() % 1500 : size_t(h.frameBytes - 4);
      for (size_t i = 0; i < body; ++i)
        bytes.push_back(kind == 1 ? uint8_t(random()) : uint8_t(random() % 4 == 0 ? 0xFF : random()));
    }
    bytes.resize(size);
    const int mutations = int(random() % 8);
    for (int i = 0; i < mutations && !bytes.empty(); ++i)
      bytes[random() % bytes.size()] = uint8_t(random());
    return bytes;
  }

  TEST(MpegFrameFinder, FuzzStaysInsideItsWindow)
  {
    const int rounds = 20000;
    MpegTest::GuardedWindow window(4096);
    ASSERT_TRUE(window.Valid());
    std::mt19937 random(20240601);
    int found = 0;
    for (int round = 0; round < rounds; ++round)
    {
      const auto bytes = RandomWindow(random);
      const uint8_t *data = window.Place(bytes, round % 2 == 0);
      const MpegFrameLocation location = MpegFindFrame(data, bytes.size());
      if (location.frameBytes == 0)
        continue;
      ++found;
      ASSERT_LE(location.skipped + location.frameBytes, bytes.size());
      MpegFrameHeader h;
      ASSERT_TRUE(MpegParseHeader(data + location.skipped, &h));
      ASSERT_EQ(size_t(h.frameBytes), location.frameBytes);
    }
    EXPECT_GT(found, rounds / 4);  // the streams do reach the confirmation path
  }

  TEST(MpegFrameFinder, FuzzThroughTheLibraryDecoder)
  {
    const int rounds = 3000;
    MpegTest::GuardedWindow window(4096);
    ASSERT_TRUE(window.Valid());
    auto decoder = MpegCreateLibraryDecoder();
    ASSERT_NE(nullptr, decoder);
    std::vector<int16_t> pcm(kMpegMaxFrameSamples * 2 + 16, 0x7777);
    std::mt19937 random(777);
    for (int round = 0; round < rounds; ++round)
    {
      const auto bytes = RandomWindow(random);
      const uint8_t *data = window.Place(bytes, round % 2 == 1);
      size_t offset = 0;
      // Decode the window frame by frame, as the player does.
      for (int frame = 0; frame < 64 && offset < bytes.size(); ++frame)
      {
        const MpegDecodedFrame decoded = decoder->DecodeFrame(data + offset, bytes.size() - offset, pcm.data());
        ASSERT_LE(decoded.consumed, bytes.size() - offset);
        ASSERT_GE(decoded.samples, 0);
        ASSERT_LE(decoded.samples, kMpegMaxFrameSamples);
        if (decoded.samples > 0)
        {
          ASSERT_TRUE(decoded.channels == 1 || decoded.channels == 2);
        }
        if (decoded.consumed == 0)
          break;
        offset += decoded.consumed;
      }
      for (size_t i = kMpegMaxFrameSamples * 2; i < pcm.size(); ++i)
        ASSERT_EQ(0x7777, pcm[i]);
    }
  }
}
