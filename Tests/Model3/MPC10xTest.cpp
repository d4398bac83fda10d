// The PCI bus and the MPC105/MPC106 bridge: reset tables, the byte-reversed
// configuration address, forwarding to devices, the bridge's own registers
// (kept inside its 256 bytes), and the "MPC10x" state block.

#include "Model3/MPC10x.h"

#include "Model3/PCI.h"
#include "Model3/SystemDevicesTestSupport.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

#include <map>

using namespace SystemDevicesTest;

namespace
{
  // Records what it is asked and answers a fixed value.
  class CRecordingDevice final : public IPCIDevice
  {
  public:
    struct Call
    {
      uint32_t device, reg, bits, offset, data;
      bool write;
      // Compares every member, so one EXPECT_EQ checks device, register, width, offset, data and
      // direction together.
      bool operator==(const Call &) const = default;
    };

    explicit CRecordingDevice(uint32_t answer) : m_answer(answer) {}

    uint32_t PCIConfigRead(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset) override
    {
      // A read carries no data, so the data slot is 0 and the expected Call for a read must hold 0
      // there too.
      calls.push_back({ device, reg, bits, offset, 0, false });
      return m_answer;
    }
    void PCIConfigWrite(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset, uint32_t data) override
    {
      calls.push_back({ device, reg, bits, offset, data, true });
    }

    // In order of arrival. Nothing here empties it, so a test that indexes from 0 for several
    // cases has to clear it between them.
    std::vector<Call> calls;

  private:
    uint32_t m_answer;
  };

  // The configuration address as the PowerPC writes it for a device and
  // register of bus 0.
  uint32_t Address(uint32_t device, uint32_t reg, uint32_t bus = 0, uint32_t function = 0)
  {
    // The enable bit, bus, device, function and register are packed first, then the four bytes are
    // reversed. Device 13, register 0: 13 << 11 is 0x6800, with the enable bit 0x80006800,
    // reversed 0x00680080. Fields are not masked, so a device above 31 would spill into the bus
    // bits.
    return __builtin_bswap32(0x80000000 | bus << 16 | device << 11 | function << 8 | reg);
  }

  // A bridge set to model 0x106 and reset, on a bus that holds devices 13 and 14 only.
  class MPC10x : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // Init comes before the attachments because it empties the bus.
      pci.Init();
      pci.AttachDevice(13, &real3d);
      pci.AttachDevice(14, &scsi);
      bridge.AttachPCIBus(&pci);
      // The model has to be chosen before Reset, which loads the register values of whichever
      // model is set.
      bridge.SetModel(0x106);
      bridge.Reset();
    }

    // Members are destroyed in reverse order, so the bridge goes before the bus it is attached to.
    CPCIBus pci;
    // The two answers differ from each other and from 0, so a value read back tells which device
    // replied, or that none did.
    CRecordingDevice real3d{ 0x16C311DB };
    CRecordingDevice scsi{ 0x00100100 };
    CMPC10x bridge;
  };

  // Reset values that differ from 0, by offset.
  std::map<int, uint8_t> ResetTable(uint32_t model)
  {
    std::map<int, uint8_t> t = {
      { 0x00, 0x57 }, { 0x01, 0x10 },
      { 0x04, 0x06 }, { 0x06, 0x80 }, { 0x0A, 0x06 },
      { 0xA9, 0xFF }, { 0xAA, 0x10 }, { 0xAC, 0x0C }, { 0xAE, 0x0C }, { 0xAF, 0x06 },
      { 0xBB, 0x04 },
      { 0xF0, 0x02 }, { 0xF1, 0xFF }, { 0xF6, 0x03 },
      { 0xFC, 0x10 },
    };
    // Offsets set only in the other branch are absent for 0x105, which the reset test takes to
    // mean 0.
    if (model == 0x105)
      t[0x02] = 0x01;
    else
    {
      t[0x02] = 0x02;
      t[0x0D] = 0x08;
      t[0x72] = 0xCD;
      t[0xC1] = 0x01;
      t[0xE0] = 0xFF; t[0xE1] = 0x0F; t[0xE2] = 0x42;
      t[0xEA] = 0x20;
    }
    return t;
  }
}

TEST_F(MPC10x, ResetTablesOfBothModels)
{
  for (uint32_t model : { 0x105u, 0x106u })
  {
    SCOPED_TRACE(model);
    bridge.SetModel(model);
    // Every register gets a non-zero value first, so a register that Reset skipped would show up,
    // including those that should return to 0. The counter is an int because a uint8_t would wrap
    // at 255 and never end the loop.
    for (int i = 0; i < 256; i++)
      bridge.WriteRegister(uint8_t(i), 0xAA);
    // Selects a device on the bus, so that an address surviving Reset would send the read below to
    // device 13.
    bridge.WriteConfigAddress(Address(13, 0x10));
    bridge.Reset();
    std::map<int, uint8_t> expected = ResetTable(model);
    for (int i = 0; i < 256; i++)
    {
      auto it = expected.find(i);
      EXPECT_EQ(it == expected.end() ? 0 : it->second, bridge.GetRegister(uint8_t(i))) << "offset " << i;
    }
    // The address went back to the bridge's register 0.
    EXPECT_EQ(model == 0x105 ? 0x57100100u : 0x57100200u, bridge.ReadConfigData(32, 0));
    // The read after Reset was answered by the bridge itself.
    EXPECT_TRUE(real3d.calls.empty());
  }
}

TEST_F(MPC10x, BridgeRegisterReadsByWidth)
{
  struct Read { uint8_t reg; uint32_t bits, offset, value; };
  // The byte at the lowest offset ends up most significant, and narrower reads are right-aligned.
  // For 0xA8 with offset 3 the read starts at 0xAB, and the bytes 00 0C 00 0C give 0x000C000C.
  const Read cases[] = {
    { 0x00, 16, 0, 0x5710 },
    { 0x00, 32, 0, 0x57100200 },
    { 0x00, 8, 1, 0x10 },
    { 0x00, 16, 2, 0x0200 },
    { 0x04, 32, 0, 0x06008000 },
    { 0xA8, 32, 0, 0x00FF1000 },
    { 0xA8, 32, 3, 0x000C000C },   // offset added to the register
    { 0xFC, 32, 0, 0x10000000 },
    { 0xFC, 32, 3, 0x00000000 },   // bytes 0xFF to 0x102: the last three are outside
    { 0xFF, 16, 0, 0x0000 },
    { 0xFF, 8, 3, 0x00 },
  };
  for (const Read &c : cases)
  {
    bridge.WriteConfigAddress(Address(0, c.reg));
    EXPECT_EQ(c.value, bridge.ReadConfigData(c.bits, c.offset)) << std::hex << int(c.reg) << " " << c.bits << " " << c.offset;
  }
}

TEST_F(MPC10x, BridgeRegisterWritesStayInside)
{
  bridge.WriteConfigAddress(Address(0, 0x40));
  // The bytes become 11 22 33 44, then 11 22 AA BB after the 16-bit write at offset 2, then 11 CC
  // AA BB after the 8-bit write at offset 1.
  bridge.WriteConfigData(32, 0, 0x11223344);
  bridge.WriteConfigData(16, 2, 0xAABB);
  bridge.WriteConfigData(8, 1, 0xCC);
  EXPECT_EQ(0x11CCAABBu, bridge.ReadConfigData(32, 0));

  // Past the end: the bytes that fit are stored, the rest dropped.
  bridge.WriteConfigAddress(Address(0, 0xFE));
  // 0x55 goes to 0xFE and 0x66 to 0xFF; 0x77 and 0x88 would belong to 0x100 and 0x101 and are
  // dropped.
  bridge.WriteConfigData(32, 0, 0x55667788);
  EXPECT_EQ(0x55, bridge.GetRegister(0xFE));
  EXPECT_EQ(0x66, bridge.GetRegister(0xFF));
  bridge.WriteConfigAddress(Address(0, 0xFF));
  // 0xFF + 3 is 0x102, so neither byte has a place.
  bridge.WriteConfigData(16, 3, 0x9999);
  EXPECT_EQ(0x66, bridge.GetRegister(0xFF));
  // Wholly past the end: the selected address is untouched as well.
  bridge.WriteConfigData(32, 3, 0x11223344);
  // Reading 0x66 shows that register 0xFF is still the one selected.
  EXPECT_EQ(0x66u, bridge.ReadConfigData(8, 0));
  EXPECT_TRUE(real3d.calls.empty());
  EXPECT_TRUE(scsi.calls.empty());
  // Nothing wrapped round onto the first registers.
  bridge.WriteConfigAddress(Address(0, 0));
  EXPECT_EQ(0x57100200u, bridge.ReadConfigData(32, 0));
}

TEST_F(MPC10x, ConfigAddressIsByteReversed)
{
  // Written as 0x00680080: bus 0, device 13, function 0, register 0.
  bridge.WriteConfigAddress(0x00680080);
  // The literal does not go through Address(), so this checks the byte order independently of that
  // helper.
  EXPECT_EQ(0x16C311DBu, bridge.ReadConfigData(32, 0));
  ASSERT_EQ(1u, real3d.calls.size());
  EXPECT_EQ((CRecordingDevice::Call{ 13, 0, 32, 0, 0, false }), real3d.calls[0]);
  EXPECT_TRUE(scsi.calls.empty());
}

TEST_F(MPC10x, RegisterForwardedToDevices)
{
  // The low four bits of the register are dropped and the rest is divided by 4: 0x1C becomes 0x10,
  // then 0x04; 0xFF becomes 0xF0, then 0x3C. Width and offset reach the device unchanged.
  struct Forward { uint32_t reg, deviceReg; };
  const Forward cases[] = {
    { 0x00, 0x00 }, { 0x04, 0x00 }, { 0x08, 0x00 }, { 0x0F, 0x00 },
    { 0x10, 0x04 }, { 0x1C, 0x04 }, { 0x20, 0x08 }, { 0x40, 0x10 },
    { 0xF0, 0x3C }, { 0xFF, 0x3C },
  };
  for (const Forward &c : cases)
  {
    scsi.calls.clear();
    // The function number is decoded but not passed on.
    bridge.WriteConfigAddress(Address(14, c.reg, 0, 5));
    bridge.ReadConfigData(16, 2);
    bridge.WriteConfigData(8, 1, 0xAB);
    ASSERT_EQ(2u, scsi.calls.size()) << c.reg;
    EXPECT_EQ((CRecordingDevice::Call{ 14, c.deviceReg, 16, 2, 0, false }), scsi.calls[0]) << c.reg;
    EXPECT_EQ((CRecordingDevice::Call{ 14, c.deviceReg, 8, 1, 0xAB, true }), scsi.calls[1]) << c.reg;
  }
}

TEST_F(MPC10x, UnknownDeviceAndOtherBus)
{
  ScopedRecordingLogger log;
  // Device 16 is not attached. The other bus number gives one message but does not stop the
  // accesses, which still look the device up by its number.
  bridge.WriteConfigAddress(Address(16, 0x00, 1));
  EXPECT_EQ(0u, bridge.ReadConfigData(32, 0));
  bridge.WriteConfigData(32, 0, 0x1234);
  EXPECT_EQ((std::vector<std::string>{
              "Multiple PCI buses detected!\n",
              "PCI read request for unknown device (device=16,reg=0)\n",
              "PCI write request for unknown device (device=16, reg=0, data=1234)\n" }),
            log->debug);
  EXPECT_TRUE(log->errors.empty());
}

TEST_F(MPC10x, FirstDeviceOfANumberAnswers)
{
  // Its answer differs from the first device 13's, so the value read shows which of the two was
  // found.
  CRecordingDevice second{ 0xDEADBEEF };
  pci.AttachDevice(13, &second);
  bridge.WriteConfigAddress(Address(13, 0));
  EXPECT_EQ(0x16C311DBu, bridge.ReadConfigData(32, 0));
  EXPECT_TRUE(second.calls.empty());
  // The bridge keeps its bus, but the bus no longer has any devices, so the same read now gives 0.
  pci.Init();
  EXPECT_EQ(0u, bridge.ReadConfigData(32, 0));
}

TEST_F(MPC10x, InvalidAccessSize)
{
  ScopedRecordingLogger log;
  bridge.WriteConfigAddress(Address(0, 0x00));
  // A width other than 8, 16 or 32 logs an error; the read gives 0 and the write stores nothing,
  // or register 0 would not still be 0x57.
  EXPECT_EQ(0u, bridge.ReadConfigData(24, 0));
  bridge.WriteConfigData(24, 0, 0xFFFFFF);
  EXPECT_EQ((std::vector<std::string>{ "MPC10x internal error: invalid access size (24-bits)",
                                       "MPC10x internal error: invalid access size (24-bits)" }),
            log->errors);
  EXPECT_EQ(0x57, bridge.GetRegister(0));
}

TEST_F(MPC10x, LittleEndianModeMessage)
{
  ScopedRecordingLogger log;
  // The message does not block the write: the value is stored all the same.
  bridge.WriteRegister(0xA8, 0x20);
  EXPECT_EQ(std::vector<std::string>{ "MPC10x little endian mode not yet implemented!" }, log->errors);
  EXPECT_EQ(0x20, bridge.GetRegister(0xA8));
  // Neither the same value at the next offset nor 0x10 at 0xA8 adds a message, so the count stays
  // at 1.
  bridge.WriteRegister(0xA9, 0x20);
  bridge.WriteRegister(0xA8, 0x10);
  EXPECT_EQ(1u, log->errors.size());
}

TEST(MPC10xModel, SetModel)
{
  // Created before the bridge so that the constructor's message is recorded.
  ScopedRecordingLogger log;
  CMPC10x bridge;
  EXPECT_EQ(0x105u, bridge.GetModel());
  bridge.SetModel(0x106);
  EXPECT_EQ(0x106u, bridge.GetModel());
  // An unknown model does not leave the current 0x106 in place; it falls back to 0x105 and logs an
  // error.
  bridge.SetModel(0x107);
  EXPECT_EQ(0x105u, bridge.GetModel());
  EXPECT_EQ(std::vector<std::string>{ "Src/Model3/MPC10x:317: Invalid MPC10x model number (107)." }, log->errors);
  EXPECT_EQ((std::vector<std::string>{ "Built MPC10x\n", "MPC10x set to MPC106\n", "MPC10x set to MPC105\n" }), log->debug);
}

TEST(PCIBus, LifeCycleMessages)
{
  // Outlives the inner scope so that the destructors' messages are caught, the bridge's before the
  // bus's.
  ScopedRecordingLogger log;
  {
    CPCIBus pci;
    CRecordingDevice dev{ 0 };
    pci.AttachDevice(14, &dev);
    CMPC10x bridge;
    bridge.AttachPCIBus(&pci);
    bridge.Reset();
  }
  EXPECT_EQ((std::vector<std::string>{ "Built PCI bus\n", "Attached device 14 to PCI bus\n", "Built MPC10x\n",
                                       "MPC10x connected to a PCI bus\n", "MPC105 reset\n", "Destroyed MPC10x\n",
                                       "Destroyed PCI bus\n" }),
            log->debug);
}

TEST(MPC10xNoBus, OtherDevicesReadZero)
{
  CMPC10x bridge;
  bridge.Reset();
  bridge.WriteConfigAddress(Address(13, 0));
  EXPECT_EQ(0u, bridge.ReadConfigData(32, 0));
  // Nothing to compare here: the write only has to return without a bus to go to.
  bridge.WriteConfigData(32, 0, 1);
}

TEST_F(MPC10x, SaveLoadContinuesIdentically)
{
  CStateRoundTrip file;
  bridge.WriteRegister(0x80, 0x12);
  bridge.WriteConfigAddress(Address(0, 0x80));
  file.Save([&](CStateFile *f) { bridge.SaveState(f); });

  std::vector<uint8_t> block = file.Block("MPC10x", 272);
  ASSERT_EQ(272u, block.size());
  EXPECT_EQ(0x57, block[0]);
  EXPECT_EQ(0x12, block[0x80]);
  EXPECT_EQ(0u, LE32(block, 256));      // bus
  EXPECT_EQ(0u, LE32(block, 260));      // device
  EXPECT_EQ(0u, LE32(block, 264));      // function
  EXPECT_EQ(0x80u, LE32(block, 268));   // register

  // After its own reset this bridge has 0 at 0x80 and register 0 selected, so the 0x12 it reads
  // below can only come from the loaded block.
  CMPC10x other;
  other.SetModel(0x106);
  other.Reset();
  other.AttachPCIBus(&pci);
  ASSERT_EQ(OK, other.LoadState(&file.Load()));
  // Both bridges get the same accesses without a new address write, so the restored address is
  // what selects 0x80. The write at offset 1 turns 12 00 into 12 34.
  for (CMPC10x *b : { &bridge, &other })
  {
    EXPECT_EQ(0x12000000u, b->ReadConfigData(32, 0));
    b->WriteConfigData(8, 1, 0x34);
    EXPECT_EQ(0x1234u, b->ReadConfigData(16, 0));
  }
  for (int i = 0; i < 256; i++)
    EXPECT_EQ(bridge.GetRegister(uint8_t(i)), other.GetRegister(uint8_t(i)));
}

// The 256 register bytes, then bus, device, function and register of the
// configuration address, 32 bits each.
TEST_F(MPC10x, BlockLayout)
{
  // The overrides keep the little-endian address fields in range: bus and register fit in one
  // byte, device is at most 0x1F and function at most 7.
  ExpectSavedAsLoaded(bridge, "MPC10x",
                      PatternBlock(272, { { 257, 0 }, { 258, 0 }, { 259, 0 }, { 260, 0x1F }, { 261, 0 }, { 262, 0 },
                                          { 263, 0 }, { 264, 7 }, { 265, 0 }, { 266, 0 }, { 267, 0 }, { 269, 0 },
                                          { 270, 0 }, { 271, 0 } }));
}

TEST_F(MPC10x, MissingOrCorruptBlock)
{
  CStateRoundTrip file;
  std::vector<uint8_t> outOfRange(272, 0);
  outOfRange[268] = 0x00;
  // Little-endian 00 01 is 0x100, one past the last of the 256 registers.
  outOfRange[269] = 0x01;  // register 0x100
  struct Damaged { const char *name; std::vector<uint8_t> bytes; };
  // A wrong block name, a block one byte short, and a full-sized block with a bad register. Their
  // register bytes are all 0, so a load that copied them before failing would wipe the reset
  // values checked below.
  const Damaged cases[] = {
    { "Other", std::vector<uint8_t>(272, 0) },
    { "MPC10x", std::vector<uint8_t>(271, 0) },
    { "MPC10x", outOfRange },
  };
  for (const Damaged &c : cases)
  {
    ScopedRecordingLogger log;
    file.SaveRaw(c.name, c.bytes);
    CStateFile in;
    ASSERT_EQ(OK, in.Load(file.Path()));
    // The cases share one bridge, so each failed load must leave its registers intact for the
    // next.
    EXPECT_EQ(FAIL, bridge.LoadState(&in));
    EXPECT_EQ(std::vector<std::string>{ "Unable to load MPC106 state. Save state file is corrupt." }, log->errors);
    bridge.WriteConfigAddress(Address(0, 0));
    EXPECT_EQ(0x57100200u, bridge.ReadConfigData(32, 0));
  }
}
