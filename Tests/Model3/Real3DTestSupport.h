#ifndef INCLUDED_TESTS_MODEL3_REAL3DTESTSUPPORT_H
#define INCLUDED_TESTS_MODEL3_REAL3DTESTSUPPORT_H

// Shared by the Real3D device tests: a recording logger, a PowerPC that only
// spins (so that its cycle count, PC and LR are known), a recording
// interrupt line, and a device built the way the board builds it, attached
// to the fake renderer and the fake bus.

#include "CPU/PowerPC/PPC.h"
#include "Fakes/FakeBus.h"
#include "Fakes/FakeRender3D.h"
#include "Model3/IRQ.h"
#include "Model3/Real3D.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"
#include "Util/StateFile.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace Real3DTest
{
  // Installs itself as the program's logger for its lifetime and keeps every
  // message with its level.
  class CLogCapture
  {
  public:
    struct Line
    {
      char level;  // 'D', 'I', 'E'
      std::string text;
    };

    CLogCapture()
      : m_previous(GetLogger())
      , m_logger(std::make_shared<Recorder>(this))
    {
      SetLogger(m_logger);
    }
    ~CLogCapture() { SetLogger(m_previous); }
    CLogCapture(const CLogCapture &) = delete;
    CLogCapture &operator=(const CLogCapture &) = delete;

    size_t Count(char level, const std::string &text) const
    {
      size_t n = 0;
      for (const Line &l : lines)
        n += (l.level == level && l.text == text) ? 1 : 0;
      return n;
    }

    bool Has(char level, const std::string &text) const { return Count(level, text) > 0; }

    size_t CountLevel(char level) const
    {
      size_t n = 0;
      for (const Line &l : lines)
        n += (l.level == level) ? 1 : 0;
      return n;
    }

    void Clear() { lines.clear(); }

    std::vector<Line> lines;

  private:
    class Recorder : public CLogger
    {
    public:
      explicit Recorder(CLogCapture *owner) : m_owner(owner) {}
      void DebugLog(const char *fmt, va_list vl) override { Add('D', fmt, vl); }
      void InfoLog(const char *fmt, va_list vl) override { Add('I', fmt, vl); }
      void ErrorLog(const char *fmt, va_list vl) override { Add('E', fmt, vl); }

    private:
      void Add(char level, const char *fmt, va_list vl)
      {
        char buf[4096];
        vsnprintf(buf, sizeof(buf), fmt, vl);
        m_owner->lines.push_back({level, buf});
      }
      CLogCapture *m_owner;
    };

    std::shared_ptr<CLogger> m_previous;
    std::shared_ptr<Recorder> m_logger;
  };

  // A PowerPC spinning on "b ." at its reset address 0xFFF00100, so that
  // Advance moves its total cycle count by exactly that many cycles; PC is
  // 0xFFF00100 and LR 0 throughout.
  class CSpinningPPC
  {
  public:
    CSpinningPPC()
      : m_rom(0x4000, 0x48000000)
    {
      m_regions[0] = {0xFFF00000, 0xFFF0FFFF, m_rom.data()};
      m_regions[1] = {0, 0, nullptr};
      PPCInit(PPCConfig{0x71202, 0x25, 7});
      PPCAttachBus(&m_bus);
      PPCSetFetchRegions(m_regions);
      PPCReset();
    }
    ~CSpinningPPC() { PPCSetFetchRegions(nullptr); }

    void Advance(int cycles) { PPCExecute(cycles); }

  private:
    std::vector<uint32_t> m_rom;
    PPCFetchRegion m_regions[2];
    FakeBus m_bus;
  };

  class CRecordingLine final : public IIRQLine
  {
  public:
    void SetIRQLine(int state) override { calls.push_back(state); }
    std::vector<int> calls;
  };

  inline std::unique_ptr<Util::Config::Node> MakeConfig(bool copies)
  {
    auto config = std::make_unique<Util::Config::Node>("Global");
    config->Set("GPUMultiThreaded", copies);
    config->Set("DumpTextures", false);
    return config;
  }

  // The board's VROM, 64 MB of zeros but for what a test sets.
  inline std::vector<uint32_t> &SharedVROM()
  {
    static std::vector<uint32_t> vrom(0x1000000, 0);
    return vrom;
  }

  // A device as the board sets it up: Init with VROM, bus, interrupt
  // controller and bit 0x100, the step, the renderer, Reset.
  struct CDevice
  {
    explicit CDevice(bool copies, uint32_t step = 0x20, uint32_t pciID = 0x178611DB)
      : config(MakeConfig(copies))
      , vrom(SharedVROM())
      , irq(&line)
      , real3D(*config)
    {
      irq.Init();
      EXPECT_EQ(OK, real3D.Init(vrom.data(), &bus, &irq, 0x100));
      real3D.SetStepping(step, pciID);
      real3D.ConnectRenderer(&renderer);
      real3D.Reset();
      renderer.Clear();
    }

    ~CDevice()
    {
      for (uint32_t index : m_vromWritten)
        vrom[index] = 0;
    }

    // Sets a VROM word for this device's lifetime (the VROM is shared by all
    // tests and zero otherwise).
    void SetVROM(uint32_t index, uint32_t value)
    {
      m_vromWritten.push_back(index);
      vrom.at(index) = value;
    }

    std::unique_ptr<Util::Config::Node> config;
    std::vector<uint32_t> &vrom;   // the board's 64 MB VROM
    FakeRender3D renderer;
    FakeBus bus;
    CRecordingLine line;
    CIRQController irq;
    CReal3D real3D;

  private:
    std::vector<uint32_t> m_vromWritten;
  };

  // A state file in a scratch folder: written by a callback, then read.
  class CStateScratch
  {
  public:
    template <typename SaveBlocks>
    void Save(SaveBlocks save)
    {
      // A file still open for reading cannot be replaced on Windows.
      m_file.reset();
      CStateFile file;
      ASSERT_EQ(OK, file.Create(Path(), "Velmorante Save State", "test"));
      save(&file);
      ASSERT_EQ(OK, file.Close());
    }

    // One block of raw bytes, for damaged blocks.
    void SaveRaw(const std::string &name, const std::vector<uint8_t> &bytes)
    {
      Save([&](CStateFile *file) {
        file->NewBlock(name, "test");
        file->Write(bytes.data(), uint32_t(bytes.size()));
      });
    }

    // Opens the file for reading; the object stays valid until the next
    // Load or the scratch's end.
    CStateFile &Load()
    {
      m_file = std::make_unique<CStateFile>();
      EXPECT_EQ(OK, m_file->Load(Path()));
      return *m_file;
    }

    // The data of the named block (at most `limit` bytes).
    std::vector<uint8_t> Block(const std::string &name, uint32_t limit)
    {
      CStateFile file;
      std::vector<uint8_t> bytes(limit, 0);
      EXPECT_EQ(OK, file.Load(Path()));
      EXPECT_EQ(OK, file.FindBlock(name));
      bytes.resize(file.Read(bytes.data(), limit));
      return bytes;
    }

    std::string Path() const { return m_dir.Path("real3d.st"); }

  private:
    TestSupport::TempDir m_dir;
    std::unique_ptr<CStateFile> m_file;
  };

  inline uint16_t SheetTexel(const CReal3D &r, unsigned x, unsigned y) { return r.TextureSheet()[y * 2048 + x]; }

  inline uint32_t Word(const uint8_t *region, size_t wordIndex)
  {
    return reinterpret_cast<const uint32_t *>(region)[wordIndex];
  }
}

#endif
