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
      unsetenv("SDL_DISKAUDIODELAY");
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

  // A frame whose stereo mix is exact: ((A + C) x 0.5, (B + D) x 0.5).
  Frame MakeFrame(unsigned samples, int index)
  {
    Frame f;
    for (unsigned i = 0; i < samples; ++i)
    {
      f.fl.push_back(float(2 * (int(i) + 1000 * index)));
      f.fr.push_back(float(-2 * (int(i) + 1)));
      f.rl.push_back(float(2 * index));
      f.rr.push_back(0.0f);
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
    config->Set("NbSoundChannels", std::string("4"));
    SetAudioLayout(GameAudioType::Stereo);  // two host channels
    s_wakeCalls = 0;
    SetAudioWakeCallback(CountWake, &s_wakeCalls);

    // 765 samples of 4 bytes per frame; 21420 bytes of silence queued first.
    const unsigned samples = 765;
    const uint32_t frameBytes = samples * 4, silence = 21420;
    std::vector<Frame> frames;
    for (int i = 0; i < 4; ++i)
      frames.push_back(MakeFrame(samples, i + 1));

    // The ring of 35280 bytes takes three frames wanting more, then a fourth
    // that leaves less than two frames of room. The device reads whole blocks
    // of 512 samples, so only the first three frames are sure to be played
    // before the reader reaches the writer.
    ASSERT_EQ(OK, OpenHostAudio(*config));
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(i == 3, QueueAudioFrame(samples, frames[i].fl.data(), frames[i].fr.data(), frames[i].rl.data(),
                                        frames[i].rr.data(), false));
    const uint32_t needed = silence + 3 * frameBytes;
    ASSERT_TRUE(WaitForOutput(needed + 8192));
    CloseHostAudio();

    const std::vector<uint8_t> output = ReadOutput();
    ASSERT_GE(output.size(), needed);
    EXPECT_EQ(std::vector<uint8_t>(silence, 0), std::vector<uint8_t>(output.begin(), output.begin() + silence));
    std::vector<uint8_t> expected;
    for (int index = 1; index <= 3; ++index)
      for (unsigned i = 0; i < samples; ++i)
      {
        AppendLittleEndian(expected, int(i) + 1000 * index + index);
        AppendLittleEndian(expected, -(int(i) + 1));
      }
    const std::vector<uint8_t> written(output.begin() + silence, output.begin() + needed);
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
