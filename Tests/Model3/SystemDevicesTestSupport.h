#ifndef INCLUDED_TESTS_MODEL3_SYSTEMDEVICESTESTSUPPORT_H
#define INCLUDED_TESTS_MODEL3_SYSTEMDEVICESTESTSUPPORT_H

// Fakes shared by the system-device tests: a recording interrupt line, a
// byte-addressed big-endian bus, and a state-file round trip in a scratch
// folder.

#include "Model3/IRQ.h"
#include "Util/BusInterface.h"
#include "Util/StateFile.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

namespace SystemDevicesTest
{
  // Records every level driven onto the processor's line.
  class CRecordingLine final : public IIRQLine
  {
  public:
    void SetIRQLine(int state) override { calls.push_back(state); level = state; }

    std::vector<int> calls;
    int level = 0;
  };

  // Memory of 'size' bytes at address 0, big-endian like the PowerPC's; other
  // addresses read all ones and drop writes, unless 'window' claims them
  // (one byte at a time, a 32-bit access the most significant byte first).
  class CFakeBus final : public IBus
  {
  public:
    explicit CFakeBus(size_t size) : mem(size, 0) {}

    struct Window
    {
      uint32_t base = 0, size = 0;
      std::function<uint8_t(uint32_t)> read;
      std::function<void(uint32_t, uint8_t)> write;
    };

    uint8_t Read8(uint32_t addr) override
    {
      reads++;
      return Byte(addr);
    }
    uint32_t Read32(uint32_t addr) override
    {
      reads++;
      return uint32_t(Byte(addr)) << 24 | uint32_t(Byte(addr + 1)) << 16 | uint32_t(Byte(addr + 2)) << 8 | Byte(addr + 3);
    }
    void Write8(uint32_t addr, uint8_t data) override
    {
      writes8++;
      SetByte(addr, data);
    }
    void Write32(uint32_t addr, uint32_t data) override
    {
      writes32++;
      for (int i = 0; i < 4; i++)
        SetByte(addr + i, uint8_t(data >> (24 - 8 * i)));
    }

    // A word as the PowerPC stores it.
    void Put32(uint32_t addr, uint32_t value)
    {
      for (int i = 0; i < 4; i++)
        mem.at(addr + i) = uint8_t(value >> (24 - 8 * i));
    }
    // A SCRIPTS word: little-endian in memory.
    void PutScript32(uint32_t addr, uint32_t value) { Put32(addr, __builtin_bswap32(value)); }

    std::vector<uint8_t> mem;
    Window window;
    int reads = 0, writes8 = 0, writes32 = 0;

  private:
    bool InWindow(uint32_t addr) const { return window.size && addr - window.base < window.size; }
    uint8_t Byte(uint32_t addr)
    {
      if (InWindow(addr))
        return window.read(addr - window.base);
      return addr < mem.size() ? mem[addr] : 0xFF;
    }
    void SetByte(uint32_t addr, uint8_t data)
    {
      if (InWindow(addr))
        window.write(addr - window.base, data);
      else if (addr < mem.size())
        mem[addr] = data;
    }
  };

  // Writes a state file whose blocks 'save' adds after a first block, and
  // opens it again for reading.
  class CStateRoundTrip
  {
  public:
    template <typename SaveBlocks>
    void Save(SaveBlocks save)
    {
      CStateFile file;
      ASSERT_EQ(OK, file.Create(Path(), "Velmorante Save State", "test"));
      save(&file);
      ASSERT_EQ(OK, file.Close());
    }

    // Writes one block of raw bytes by name, for damaged or foreign blocks.
    void SaveRaw(const std::string &name, const std::vector<uint8_t> &bytes)
    {
      Save([&](CStateFile *file) {
        file->NewBlock(name, "test");
        file->Write(bytes.data(), uint32_t(bytes.size()));
      });
    }

    CStateFile &Load()
    {
      EXPECT_EQ(OK, m_file.Load(Path()));
      return m_file;
    }

    // The raw data of the named block of the last file saved.
    std::vector<uint8_t> Block(const std::string &name, uint32_t size)
    {
      CStateFile file;
      std::vector<uint8_t> bytes(size + 1, 0);
      EXPECT_EQ(OK, file.Load(Path()));
      EXPECT_EQ(OK, file.FindBlock(name));
      bytes.resize(file.Read(bytes.data(), uint32_t(bytes.size())));
      return bytes;
    }

    std::string Path() const { return m_dir.Path("state.st"); }

  private:
    TestSupport::TempDir m_dir;
    CStateFile m_file;
  };

  inline uint32_t LE32(const std::vector<uint8_t> &b, size_t at)
  {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 3)) << 24;
  }

  // A block of `size` bytes that differ from their neighbours, with the
  // given bytes set (fields that must stay in range); loaded and saved again
  // it shows every field's place and width.
  inline std::vector<uint8_t> PatternBlock(size_t size, std::initializer_list<std::pair<size_t, uint8_t>> fixed)
  {
    std::vector<uint8_t> block(size);
    for (size_t i = 0; i < size; i++)
      block[i] = uint8_t(i * 37 + 11);
    for (const auto &[at, value] : fixed)
      block.at(at) = value;
    return block;
  }

  // Loads `block` into a device and saves it again; the bytes must come back.
  template <typename Device>
  void ExpectSavedAsLoaded(Device &device, const std::string &name, const std::vector<uint8_t> &block)
  {
    CStateRoundTrip in;
    in.SaveRaw(name, block);
    ASSERT_EQ(OK, device.LoadState(&in.Load()));
    CStateRoundTrip out;
    out.Save([&](CStateFile *f) { device.SaveState(f); });
    EXPECT_EQ(block, out.Block(name, uint32_t(block.size())));
  }
}

#endif
