// The "SCSP x 2" state block: a save in the middle of a note continues
// identically after a load; damaged blocks are refused or brought into range.

#include "SCSPTestSupport.h"
#include "Util/StateFile.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace ScspTest;

namespace
{
  // The block is 314 shared bytes followed by two chip records of equal size: (10952 - 314) / 2 =
  // 5319 bytes each, so the second chip starts at 5633.
  constexpr uint32_t kBlockBytes = 10952;
  constexpr uint32_t kChip1 = 314;                 // first chip's record in the block
  // The 50 bytes before the slots include the ring-buffer pointer at 48 and the master flag at 49,
  // which puts slot 0 at 364.
  constexpr uint32_t kSlot0 = kChip1 + 48 + 2;
  constexpr uint32_t kSlotBytes = 103;
  // 364 + 32 * 103 = 3660. The DSP's last step, at 1969 from here, takes the final four bytes of
  // the chip record: 3660 + 1973 = 5633.
  constexpr uint32_t kDsp1 = kSlot0 + 32 * kSlotBytes;

  class ScspState : public Fixture
  {
  protected:
    void SetUp() override
    {
      // mkdtemp replaces the X characters in place, so the path has to sit in a writable string;
      // afterwards it holds the real name.
      std::string pattern = (std::filesystem::temp_directory_path() / "velmorante-scsp-XXXXXX").string();
      ASSERT_NE(mkdtemp(pattern.data()), nullptr);
      dir = pattern;
      Fixture::SetUp();
    }

    void TearDown() override
    {
      Fixture::TearDown();
      // The error_code overload does not throw, so a folder that cannot be removed does not fail
      // the test.
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }

    std::string Path(const char *name) const { return (std::filesystem::path(dir) / name).string(); }

    void Save(const std::string &path)
    {
      CStateFile file;
      ASSERT_EQ(file.Create(path, "Velmorante Save State", "test"), OK);
      ScspSaveBlock(&file);
      ASSERT_EQ(file.Close(), OK);
    }

    Result Load(const std::string &path)
    {
      CStateFile file;
      if (file.Load(path) != OK)
        return FAIL;
      return ScspLoadBlock(&file);
    }

    std::vector<uint8_t> BlockBytes(const std::string &path)
    {
      CStateFile file;
      // The 16 spare bytes let a block that has grown show up as a size other than kBlockBytes
      // instead of being cut to the expected length.
      std::vector<uint8_t> data(kBlockBytes + 16);
      EXPECT_EQ(file.Load(path), OK);
      EXPECT_EQ(file.FindBlock("SCSP x 2"), OK);
      data.resize(file.Read(data.data(), uint32_t(data.size())));
      return data;
    }

    void WriteBlock(const std::string &path, const char *name, const std::vector<uint8_t> &data)
    {
      CStateFile file;
      ASSERT_EQ(file.Create(path, "Velmorante Save State", "test"), OK);
      file.NewBlock(name, "test");
      file.Write(data.data(), uint32_t(data.size()));
      ASSERT_EQ(file.Close(), OK);
    }

    // Stores v least significant byte first, so 0x80000000 becomes 00 00 00 80. The vector is not
    // grown: offset + 3 must lie inside it.
    static void Put32(std::vector<uint8_t> &d, uint32_t offset, uint32_t v)
    {
      for (int i = 0; i < 4; ++i)
        d[offset + uint32_t(i)] = uint8_t(v >> (8 * i));
    }

    // Both chips busy: enveloped and looping slots with LFOs and pitch
    // steps, a DSP delay program writing RAM, timers and MIDI.
    void StartBusyScene()
    {
      for (int c = 0; c < 2; ++c)
      {
        // Chip 1's words are XORed with 0x5555 so that the chips play different data, and state
        // swapped between them would be heard: for i = 1, 0x03D1 against 0x5684.
        for (uint32_t i = 0; i < 0x400; ++i)
          PokeWord(c, 0x10000 + 2 * i, uint16_t((i * 977) ^ (c * 0x5555)));
        for (int n = 0; n < 32; n += 3)
        {
          // Slot 3, for example, starts at 0x10030, loops from 53 to 315 with loop control 3 and
          // plays 16-bit data; slots divisible by 6 play 8-bit data. The ranges stay inside the 2
          // KB filled above.
          SetUpDirectSlot(c, n, 0x10000 + uint32_t(n) * 16, uint16_t(50 + n), uint16_t(300 + n * 5), unsigned(n) & 3, n % 6 == 0);
          // This replaces the 0x0100 (SDIR) that SetUpDirectSlot wrote, so it has to follow that
          // call; otherwise the envelope would stay bypassed.
          SlotWrite(c, n, 0x0C, uint16_t(n & 0x0F));                          // envelope, some attenuation
          SlotWrite(c, n, 0x08, uint16_t((3 << 11) | (4 << 6) | (8 + n % 20)));  // D2R, D1R, AR
          SlotWrite(c, n, 0x0A, uint16_t((n % 5) << 10 | (12 << 5) | 10));    // KRS, DL, RR
          SlotWrite(c, n, 0x10, uint16_t(((n % 3) << 11) | (n * 37)));        // OCT, FNS
          SlotWrite(c, n, 0x12, uint16_t(((10 + n % 20) << 10) | ((n % 3) << 8) | ((n % 4) << 5) | ((n % 3) << 3) | (n % 5)));
          SlotWrite(c, n, 0x14, uint16_t(((n & 15) << 3) | 5));               // ISEL, IMXL
          // Only slots below 16 get a nonzero low byte: slot 3 is given 0xC3A3, slot 18 0xC200.
          SlotWrite(c, n, 0x16, uint16_t(0xC000 | ((n % 16) << 8) | (n < 16 ? 0xA0 | (n % 8) : 0)));
          KeyOn(c, n);
        }
        // Delay line: INPUTS -> ACC -> RAM, read back 20 samples later into EFREG.
        const uint16_t program[] = {
          0, 0xA800 | (0x21 << 6 & 0x0FC0), 0x0002, 0,
          0, 0, 0x0005, 0,
          0, 0, 0x0001, 0,
          0, 0, 0x4001, 0x0000,
          0, 0, 0x0001, 0,
          0, 0, 0x2000, 0x0004,
          0, 0xA020, 0x0002, 0,
          0, 0, 0x0005, 0,
          0, 0, 0x1001, 0,
          0, 0, 0x1301, 0,
        };
        ScspChipWrite16(c, 0x700, 0x8000);
        ScspChipWrite16(c, 0x780, 0x0100);
        // The two addresses differ by 0x14 = 20, which gives the delay of 20 samples.
        ScspChipWrite16(c, 0x782, 0x0114);
        // Forty words, four to a step, make the ten steps that BlockLayout expects as the DSP's
        // last step.
        for (unsigned i = 0; i < sizeof(program) / 2; ++i)
          ScspChipWrite16(c, 0x800 + 2 * i, program[i]);
        ScspChipWrite16(c, 0xBF0, 0);
        ScspChipWrite16(c, 0x402, uint16_t((1 << 7) | 0x30));  // RBP 0x30, 16K ring
      }
      ScspChipWrite16(0, 0x418, 0x0220);
      ScspChipWrite16(0, 0x41A, 0x0580);
      ScspChipWrite16(0, 0x424, 0x00C8);
      ScspChipWrite16(0, 0x41E, 0x01C8);
      for (int i = 0; i < 5; ++i)
        ScspPushMidiIn(uint8_t(0x90 + i));
      // Twenty bytes stay below the limit of 32 for the write index, so it ends at 20 without
      // wrapping.
      for (int i = 0; i < 20; ++i)
        ScspChipWrite16(0, 0x406, uint16_t(i));
    }

    std::string dir;
  };
}

TEST_F(ScspState, SaveInTheMiddleOfANoteContinuesIdentically)
{
  StartBusyScene();
  RenderSamples(500);
  ScspChipRead16(0, 0x404);                      // one MIDI byte taken
  const std::string path = Path("busy.st");
  Save(path);
  // The DSP program writes RAM during the reference render, so the contents at the moment of the
  // save must be copied before it.
  const std::vector<uint8_t> ram0 = ram[0], ram1 = ram[1];

  TheBoard().irqLevels.clear();
  const auto expected = RenderSamples(1500);
  const std::vector<int> expectedIrqs = TheBoard().irqLevels;
  bool sound = false;
  for (float v : expected[0])
    sound = sound || v != 0.0f;
  // Without this, two silent renders would compare equal and prove nothing.
  EXPECT_TRUE(sound);

  // A fresh module, the RAM as the sound board restores it, then the block.
  ScspShutdown();
  ASSERT_EQ(ScspStartup(*config, 2), OK);
  ScspAttachRAM(0, ram[0].data());
  ScspAttachRAM(1, ram[1].data());
  // The copies have the size of the originals, so the assignment reuses the storage and the
  // pointers attached above stay valid.
  ram[0] = ram0;
  ram[1] = ram1;
  ASSERT_EQ(Load(path), OK);

  TheBoard().irqLevels.clear();
  const auto again = RenderSamples(1500);
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(again[size_t(c)], expected[size_t(c)]) << "channel " << c;
  EXPECT_EQ(TheBoard().irqLevels, expectedIrqs);
  // 0x90 was read before the save, so the next byte in the restored queue has to be 0x91.
  EXPECT_EQ(ScspChipRead16(0, 0x404) & 0xFF, 0x91);
}

TEST_F(ScspState, BlockLayout)
{
  StartBusyScene();
  RenderSamples(10);
  const std::string path = Path("layout.st");
  Save(path);
  const std::vector<uint8_t> d = BlockBytes(path);
  ASSERT_EQ(d.size(), kBlockBytes);
  // MIDI-out bytes, then the write index.
  EXPECT_EQ(d[12 + 4], 4);
  EXPECT_EQ(d[28], 20);
  // Chip 1's master flag, slot 3's first register word, the DSP's last step.
  EXPECT_EQ(d[kChip1 + 49], 1);
  // Register words are stored low byte first; slot 3 begins at 364 + 309 = 673.
  EXPECT_EQ(d[kSlot0 + 3 * kSlotBytes] | (d[kSlot0 + 3 * kSlotBytes + 1] << 8), SlotRead(0, 3, 0));
  EXPECT_EQ(d[kDsp1 + 1969], 10);
}

TEST_F(ScspState, MissingOrShortBlockChangesNothing)
{
  CaptureErrors();
  // A marker that both refused loads must leave in place.
  SlotWrite(0, 5, 0x04, 0x1234);
  const std::string other = Path("other.st");
  WriteBlock(other, "Sound Board", std::vector<uint8_t>(100, 0xFF));
  EXPECT_EQ(Load(other), FAIL);
  const std::string shortBlock = Path("short.st");
  // One byte too few, all 0xFF: if anything were applied before the length is checked, the marker
  // or the envelope volume would change.
  WriteBlock(shortBlock, "SCSP x 2", std::vector<uint8_t>(kBlockBytes - 1, 0xFF));
  EXPECT_EQ(Load(shortBlock), FAIL);
  EXPECT_EQ(SlotRead(0, 5, 0x04), 0x1234);
  EXPECT_EQ(Slot(0, 5).envVolume, 0);
  // One message for each refused load. The assertion also guards the index below.
  ASSERT_EQ(logger->errors.size(), 2u);
  EXPECT_EQ(logger->errors[0], "Unable to load SCSP state. Save state file is corrupt.");
}

TEST_F(ScspState, DamagedValuesAreBroughtIntoRange)
{
  StartBusyScene();
  RenderSamples(20);
  const std::string path = Path("good.st");
  Save(path);
  std::vector<uint8_t> d = BlockBytes(path);
  ASSERT_EQ(d.size(), kBlockBytes);

  d[28] = 200;                                   // MIDI-out write index
  d[kChip1 + 48] = 200;                          // ring-buffer pointer
  const uint32_t slot3 = kSlot0 + 3 * kSlotBytes;
  // The sample start takes eight bytes, low half first, and both halves are filled with ones.
  Put32(d, slot3 + 33, 0xFFFFFFFF);              // sample start (low half)
  Put32(d, slot3 + 37, 0xFFFFFFFF);
  Put32(d, slot3 + 60, 0x7FFFFFFF);              // envelope volume
  d[slot3 + 64] = 9;                             // envelope state
  // As a signed 32-bit number this is the most negative value, hence the check for a rate of at
  // least 0.
  Put32(d, slot3 + 81, 0x80000000);              // release rate
  Put32(d, kDsp1 + 1969, 0x7FFFFFFF);            // DSP last step
  Put32(d, kDsp1 + 4, 0);                        // RBL
  const std::string bad = Path("bad.st");
  WriteBlock(bad, "SCSP x 2", d);
  // Values out of range do not make the load fail; only the block's absence or a short length did
  // so above.
  ASSERT_EQ(Load(bad), OK);

  // These checks accept any value within the limits, however it was corrected; only the last step
  // is tied to an exact result, 128.
  EXPECT_LT(g_scsp.midiOutWrite, 32);
  EXPECT_LT(g_scsp.chips[0].ringPtr, 64);
  EXPECT_LE(Slot(0, 3).sampleStart, 0xFFFFFu);
  EXPECT_LE(Slot(0, 3).envVolume, 0x3FF0000);
  EXPECT_LE(Slot(0, 3).envState, 3);
  EXPECT_GE(Slot(0, 3).releaseRate, 0);
  EXPECT_EQ(g_scsp.chips[0].dsp.lastStep, 128);
  // Rendering and MIDI output still stay inside every buffer (checked by the
  // sanitizer build).
  RenderSamples(50);
  // Sends a byte through the write index that was damaged to 200.
  ScspChipWrite16(0, 0x406, 0x12);
  SUCCEED();
}

TEST_F(ScspState, RingBuffersAreNotPartOfTheState)
{
  ScspChipWrite16(0, 0x604, 0x1111);
  ScspChipWrite16(1, 0x604, 0x2222);
  const std::string path = Path("ring.st");
  Save(path);
  // Values that differ from the saved ones show that the load neither brings back 0x1111 and
  // 0x2222 nor clears the buffers.
  ScspChipWrite16(0, 0x604, 0x3333);
  ScspChipWrite16(1, 0x604, 0x4444);
  ASSERT_EQ(Load(path), OK);
  EXPECT_EQ(ScspChipRead16(0, 0x604), 0x3333);
  EXPECT_EQ(ScspChipRead16(1, 0x604), 0x4444);
}

TEST_F(ScspState, AbsentSecondChipIsSavedAsZeros)
{
  // The fixture has already started two chips, so they are shut down before starting again with
  // one.
  ScspShutdown();
  ASSERT_EQ(ScspStartup(*config, 1), OK);
  ScspChipWrite16(1, 0x44, 0xABCD);              // the record exists but is not a chip
  const std::string path = Path("one.st");
  Save(path);
  const std::vector<uint8_t> d = BlockBytes(path);
  ASSERT_EQ(d.size(), kBlockBytes);
  // Covers the whole second record, from 314 + 5319 = 5633 to the end. The 0xABCD written above
  // would show here if the record were copied out.
  for (uint32_t i = kChip1 + (kBlockBytes - kChip1) / 2; i < kBlockBytes; ++i)
    ASSERT_EQ(d[i], 0) << i;
}
