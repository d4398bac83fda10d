// The host audio output on a real device: SDL's disk audio driver writes what
// the callback produces into a file, which is checked byte for byte (the
// initial silence, then the mixed frames). Also the open failures with their
// messages, and muting.

#include "Sound/Audio.h"

#include "Sound/AudioTestSupport.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
  class HostAudioDevice : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      std::string pattern = (std::filesystem::temp_directory_path() / "velmorante-audio-XXXXXX").string();
      ASSERT_NE(nullptr, mkdtemp(pattern.data()));
      m_dir = pattern;
      m_file = m_dir + "/output.raw";
      setenv("SDL_AUDIODRIVER", "disk", 1);
      setenv("SDL_DISKAUDIOFILE", m_file.c_str(), 1);
      // 40 ms per device block: the initial silence lasts several blocks,
      // which leaves the test ample time to queue its frames after opening.
      // (Not on Windows: there SDL reads this setting into the buffer that
      // still holds the file name, and writes to a file named "40".)
#ifndef _WIN32
      setenv("SDL_DISKAUDIODELAY", "40", 1);
#endif
    }

    void TearDown() override
    {
      CloseHostAudio();
      SetAudioWakeCallback(nullptr, nullptr);
      EnableHostAudio(true);
      std::error_code ec;
      std::filesystem::remove_all(m_dir, ec);
    }

    // Waits until the device has written at least 'bytes' bytes.
    bool WaitForOutput(uintmax_t bytes)
    {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (std::chrono::steady_clock::now() < deadline)
      {
        std::error_code ec;
        if (std::filesystem::file_size(m_file, ec) >= bytes && !ec)
          return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return false;
    }

    std::vector<uint8_t> ReadOutput() const
    {
      std::ifstream in(m_file, std::ios::binary);
      return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_dir;
    std::string m_file;
  };

  struct Frame
  {
    std::vector<float> fl, fr, rl, rr;
  };

  Frame MakeFrame(unsigned samples, int index)
  {
    Frame f;
    for (unsigned i = 0; i < samples; ++i)
    {
      f.fl.push_back(float(int(i) + 1000 * index));
      f.fr.push_back(float(-(int(i) + 1)));
      f.rl.push_back(float(index * 3));
      f.rr.push_back(-0.5f);
    }
    return f;
  }

  void AppendLittleEndian(std::vector<uint8_t> &bytes, int value)
  {
    bytes.push_back(uint8_t(value & 0xFF));
    bytes.push_back(uint8_t((value >> 8) & 0xFF));
  }

  std::atomic<int> s_wakeCalls{0};
  void CountWake(void *data)
  {
    EXPECT_EQ(&s_wakeCalls, data);
    s_wakeCalls++;
  }

  TEST_F(HostAudioDevice, WritesInitialSilenceThenTheMixedFrames)
  {
    auto config = AudioTest::DefaultConfig();
    config->Set("BalanceFrontRear", std::string("50"));  // rear gains 0.5
    SetAudioLayout(GameAudioType::QuadRearFront);       // rear pair first
    s_wakeCalls = 0;
    SetAudioWakeCallback(CountWake, &s_wakeCalls);

    // 765 samples of 8 bytes per frame; 42840 bytes of silence queued first.
    const unsigned samples = 765;
    const uint32_t frameBytes = samples * 8, silence = 42840;
    std::vector<Frame> frames;
    for (int i = 0; i < 4; ++i)
      frames.push_back(MakeFrame(samples, i + 1));

    // The ring of 70560 bytes takes three frames wanting more; a fourth then
    // leaves the reader a block ahead of the writer at least, because the
    // device reads whole blocks of 512 samples: the first three frames are
    // sure to be played before the reader reaches the writer.
    ASSERT_EQ(OK, OpenHostAudio(*config));
    for (int i = 0; i < 4; ++i)
    {
      const bool full = QueueAudioFrame(samples, frames[i].fl.data(), frames[i].fr.data(), frames[i].rl.data(),
                                        frames[i].rr.data(), true);
      if (i < 3)
      {
        EXPECT_FALSE(full) << "frame " << i;
      }
    }
    const uint32_t needed = silence + 3 * frameBytes;
    ASSERT_TRUE(WaitForOutput(needed + 3 * 4096));
    CloseHostAudio();

    // While the device is still paused after opening, the host library may
    // write a block of silence of its own before the callback runs: whole
    // blocks of 512 samples (4096 bytes) of zeros ahead of the ring's output.
    const std::vector<uint8_t> output = ReadOutput();
    size_t firstNonZero = 0;
    while (firstNonZero < output.size() && output[firstNonZero] == 0)
      ++firstNonZero;
    const size_t firstValue = silence + 2;  // the first sample's channel 0 is 0
    ASSERT_GE(firstNonZero, firstValue);
    const size_t lead = firstNonZero - firstValue;
    EXPECT_EQ(0u, lead % 4096);
    ASSERT_GE(output.size(), lead + needed);
    // Rear front with flip: D, C, B, A; C = 1.5 x index, D = -0.25 -> 0.
    std::vector<uint8_t> expected;
    for (int index = 1; index <= 3; ++index)
      for (unsigned i = 0; i < samples; ++i)
      {
        AppendLittleEndian(expected, 0);
        AppendLittleEndian(expected, int(1.5 * index));
        AppendLittleEndian(expected, -(int(i) + 1));
        AppendLittleEndian(expected, int(i) + 1000 * index);
      }
    const std::vector<uint8_t> written(output.begin() + long(lead + silence), output.begin() + long(lead + needed));
    ASSERT_EQ(expected.size(), written.size());
    for (size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(expected[i], written[i]) << "at byte " << i << " of the frames";
    EXPECT_GT(s_wakeCalls.load(), 0);
  }

  TEST_F(HostAudioDevice, MutedOutputPlaysSilence)
  {
    auto config = AudioTest::DefaultConfig();
    config->Set("NbSoundChannels", std::string("1"));
    SetAudioLayout(GameAudioType::QuadFrontRear);
    EnableHostAudio(false);
    ASSERT_EQ(OK, OpenHostAudio(*config));
    // One channel, 765 samples: 1530-byte frames after 10710 bytes of silence.
    const Frame f = MakeFrame(765, 7);
    for (int i = 0; i < 3; ++i)
      QueueAudioFrame(765, f.fl.data(), f.fr.data(), f.rl.data(), f.rr.data(), false);
    const uint32_t needed = 10710 + 3 * 1530;
    ASSERT_TRUE(WaitForOutput(needed + 8192));
    CloseHostAudio();
    const std::vector<uint8_t> output = ReadOutput();
    ASSERT_GE(output.size(), needed);
    EXPECT_EQ(std::vector<uint8_t>(needed, 0), std::vector<uint8_t>(output.begin(), output.begin() + needed));
  }

  TEST_F(HostAudioDevice, QueueingWhileClosedDropsTheFrame)
  {
    const Frame f = MakeFrame(735, 1);
    EXPECT_TRUE(QueueAudioFrame(735, f.fl.data(), f.fr.data(), f.rl.data(), f.rr.data(), false));
  }

  TEST_F(HostAudioDevice, DeviceThatCannotOpenIsReportedByChannelCount)
  {
    // The disk driver cannot create its file in a missing folder.
    setenv("SDL_DISKAUDIOFILE", (m_dir + "/missing/output.raw").c_str(), 1);
    const std::pair<const char *, std::string> cases[] = {
      {"1", "Unable to open 44.1KHz channel audio with SDL: "},
      {"2", "Unable to open 44.1KHz 2-channel audio with SDL: "},
      {"4", "Unable to open 44.1KHz 4-channel audio with SDL: "},
    };
    for (const auto &[channels, message] : cases)
    {
      SCOPED_TRACE(channels);
      auto config = AudioTest::DefaultConfig();
      config->Set("NbSoundChannels", std::string(channels));
      SetAudioLayout(GameAudioType::QuadFrontRear);
      CLogCapture log;
      EXPECT_EQ(FAIL, OpenHostAudio(*config));
      ASSERT_EQ(1u, log.Errors().size());
      EXPECT_EQ(message, log.Errors()[0].substr(0, message.size()));
      EXPECT_EQ('\n', log.Errors()[0].back());
      const Frame f = MakeFrame(735, 1);
      EXPECT_TRUE(QueueAudioFrame(735, f.fl.data(), f.fr.data(), f.rl.data(), f.rr.data(), false));
    }
  }

  TEST_F(HostAudioDevice, MissingAudioDriverIsReported)
  {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    auto config = AudioTest::DefaultConfig();
    CLogCapture log;
    EXPECT_EQ(FAIL, OpenHostAudio(*config));
    ASSERT_EQ(1u, log.Errors().size());
    const std::string prefix = "Unable to initialize SDL audio sub-system: ";
    EXPECT_EQ(prefix, log.Errors()[0].substr(0, prefix.size()));
  }
}
