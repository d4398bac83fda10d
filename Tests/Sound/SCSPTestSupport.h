#ifndef INCLUDED_TESTS_SOUND_SCSPTESTSUPPORT_H
#define INCLUDED_TESTS_SOUND_SCSPTESTSUPPORT_H

// Fixture for the SCSP chip tests: a configuration with the keys the chips
// read at their default values, both chips started with their own 1 MB RAM,
// output buffers and recording fakes of the sound board's two callbacks.
// Tests drive the chips only through the register window and the render.

#include "Sound/SCSP.h"
#include "Sound/SCSPInternal.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ScspTest
{
  // The settings the chips read, as the built-in defaults give them.
  inline std::unique_ptr<Util::Config::Node> DefaultConfig()
  {
    auto config = std::make_unique<Util::Config::Node>("Global");
    config->Set("MultiThreaded", true);
    config->Set("Balance", std::string("0.0"));
    config->Set("LegacySoundDSP", false);
    return config;
  }

  // What the chips asked of the sound board.
  struct Board
  {
    std::vector<int> runBudgets;
    std::vector<int> irqLevels;
    int overshoot = 0;
  };

  inline Board &TheBoard()
  {
    static Board board;
    return board;
  }

  inline int Run68K(int cycles)
  {
    Board &b = TheBoard();
    b.runBudgets.push_back(cycles);
    return b.overshoot;
  }

  inline void SetIrq(int level)
  {
    TheBoard().irqLevels.push_back(level);
  }

  // Captures error messages.
  class CaptureLogger : public CLogger
  {
  public:
    void DebugLog(const char *, va_list) override {}
    void InfoLog(const char *, va_list) override {}
    void ErrorLog(const char *fmt, va_list vl) override
    {
      char buf[4096];
      vsnprintf(buf, sizeof(buf), fmt, vl);
      errors.emplace_back(buf);
    }
    std::vector<std::string> errors;
  };

  class Fixture : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      TheBoard() = Board{};
      config = DefaultConfig();
      ram[0].assign(0x100000, 0);
      ram[1].assign(0x100000, 0);
      SetSamplesPerFrame(1);
      ScspSetCallbacks(Run68K, SetIrq);
      ASSERT_EQ(ScspStartup(*config, chips), OK);
      ScspAttachRAM(0, ram[0].data());
      ScspAttachRAM(1, ram[1].data());
    }

    void TearDown() override
    {
      ScspShutdown();
      SetLogger(nullptr);
    }

    void SetSamplesPerFrame(int n)
    {
      for (auto &b : out)
        b.assign(size_t(n), -12345.0f);
      ScspSetOutputBuffers(out[0].data(), out[1].data(), out[2].data(), out[3].data(), n);
    }

    // Renders n samples one frame of one sample at a time and returns them
    // per channel.
    std::vector<std::vector<float>> RenderSamples(int n)
    {
      SetSamplesPerFrame(1);
      std::vector<std::vector<float>> result(4);
      for (int s = 0; s < n; ++s)
      {
        ScspRenderFrame();
        for (int c = 0; c < 4; ++c)
          result[size_t(c)].push_back(out[size_t(c)][0]);
      }
      return result;
    }

    // Sample RAM as the 68000 stores it: word at even byte address.
    void PokeWord(int chip, uint32_t address, uint16_t value)
    {
      std::memcpy(ram[chip].data() + (address & 0xFFFFE), &value, 2);
    }

    void PokeByte(int chip, uint32_t address, uint8_t value)
    {
      ram[chip][(address ^ 1) & 0xFFFFF] = value;
    }

    uint16_t PeekWord(int chip, uint32_t address) const
    {
      uint16_t w;
      std::memcpy(&w, ram[chip].data() + (address & 0xFFFFE), 2);
      return w;
    }

    void SlotWrite(int chip, int slot, unsigned offset, uint16_t value)
    {
      ScspChipWrite16(chip, uint32_t(slot * 0x20 + offset), value);
    }

    uint16_t SlotRead(int chip, int slot, unsigned offset)
    {
      return ScspChipRead16(chip, uint32_t(slot * 0x20 + offset));
    }

    ScspSlot &Slot(int chip, int slot) { return g_scsp.chips[chip].slots[slot]; }

    // Programs a slot for a 16-bit sample at sa with the given loop, full
    // level, centre pan and no envelope (SDIR), without keying it on.
    void SetUpDirectSlot(int chip, int slot, uint32_t sa, uint16_t lsa, uint16_t lea, unsigned lpctl, bool pcm8 = false)
    {
      SlotWrite(chip, slot, 0x00, uint16_t(((lpctl & 3) << 5) | (pcm8 ? 0x10 : 0) | ((sa >> 16) & 0xF)));
      SlotWrite(chip, slot, 0x02, uint16_t(sa));
      SlotWrite(chip, slot, 0x04, lsa);
      SlotWrite(chip, slot, 0x06, lea);
      SlotWrite(chip, slot, 0x0C, 0x0100);        // SDIR, TL 0
      SlotWrite(chip, slot, 0x10, 0x0000);        // OCT 0, FNS 0: one sample per output sample
      SlotWrite(chip, slot, 0x16, 0xE000);        // DISDL 7, DIPAN 0
    }

    // The chips start with every envelope in attack: a first KYONEX with
    // KYONB clear puts the slots in release, a second with KYONB set starts
    // those keyed.
    void KeyOn(int chip, int slot)
    {
      const uint16_t w0 = SlotRead(chip, slot, 0);
      SlotWrite(chip, slot, 0x00, uint16_t((w0 & ~0x0800) | 0x1000));
      SlotWrite(chip, slot, 0x00, uint16_t(w0 | 0x1800));
    }

    void CaptureErrors()
    {
      logger = std::make_shared<CaptureLogger>();
      SetLogger(logger);
    }

    int chips = 2;
    std::unique_ptr<Util::Config::Node> config;
    std::vector<uint8_t> ram[2];
    std::vector<float> out[4];
    std::shared_ptr<CaptureLogger> logger;
  };
}

#endif
