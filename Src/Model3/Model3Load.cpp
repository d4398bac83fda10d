// LoadGame: ROM placement in the pool, the processor, Real3D and bridge
// configuration from the game's stepping, the daughter boards, and the game
// information printed on loading.

#include "Model3/Model3.h"

#include "Model3/DriveBoard/BillBoard.h"
#include "Model3/DriveBoard/JoystickBoard.h"
#include "Model3/DriveBoard/SkiBoard.h"
#include "Model3/DriveBoard/WheelBoard.h"
#include "ROMs/ROMSet.h"
#include "Util/Format.h"
#include "Util/Logger.h"

#include <algorithm>
#include <iostream>
#include <new>
#include <set>
#include <string>

namespace
{
  struct Stepping
  {
    const char *text;
    PPCConfig ppc;
    uint32_t bridge;
  };

  // Bus-frequency code 7 is 66 MHz.
  constexpr Stepping kSteppings[] = {
    { "2.0", { 0x71202, 0x25, 7 }, 0x106 },
    { "2.1", { 0x71202, 0x25, 7 }, 0x106 },
    { "1.5", { 0x60103, 0x15, 7 }, 0x105 },
    { "1.0", { 0x71202, 0x10, 7 }, 0x105 },
  };

  const Stepping *FindStepping(const std::string &text)
  {
    for (const Stepping &s : kSteppings)
    {
      if (text == s.text)
        return &s;
    }
    return nullptr;
  }

  // Bytes at the start of a destination of destSize that copying the region
  // writes: the region itself and every patch that fits.
  size_t CopyExtent(const ROM &rom, size_t destSize)
  {
    if (!rom.data || rom.size == 0)
      return 0;
    size_t extent = size_t(std::min<uint64_t>(rom.size, destSize));
    for (const ROM::Patch &patch : rom.patches)
    {
      const uint64_t end = uint64_t(patch.offset) + patch.bits / 8;
      if (end <= destSize)
        extent = std::max(extent, size_t(end));
    }
    return extent;
  }

  size_t RoundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

  // Copies a region of up to `half` bytes twice, so that it is seen in both
  // halves of a destination of 2 x `half`; a larger region fills it once.
  // Returns the extent written in each half (the whole, for one copy), so
  // that the byte-order swap can pass over the zeros behind it.
  size_t CopyMirrored(const ROM &rom, uint8_t *dest, size_t half, bool &mirrored)
  {
    mirrored = rom.size <= half;
    if (!mirrored)
    {
      rom.CopyTo(dest, 2 * half);
      return CopyExtent(rom, 2 * half);
    }
    rom.CopyTo(dest, half);
    rom.CopyTo(dest + half, half);
    return CopyExtent(rom, half);
  }

  // Swaps the words of what a mirrored copy wrote.
  void FlipMirrored(void (*flip)(void *, size_t), uint8_t *dest, size_t half, size_t extent, bool mirrored,
                    size_t unit)
  {
    extent = RoundUp(extent, unit);
    flip(dest, extent);
    if (mirrored)
      flip(dest + half, extent);
  }

  void PrintLine(const std::string &label, const std::string &text)
  {
    std::cout << label << text << std::endl;
  }
}

Result CModel3::PlaceROMs(const ROMSet &romSet)
{
  bool mirrored = false;
  const ROM crom = romSet.Get("crom");
  if (crom.size > kCROMSize)
    return ErrorLog("CROM region is 0x%llx bytes long; at most 0x%zx bytes fit.",
                    static_cast<unsigned long long>(crom.size), kCROMSize);

  CopyMirrored(romSet.Get("vrom"), m_vrom, kVROMSize / 2, mirrored);
  const ROM bankedCROM = romSet.Get("banked_crom");
  bool bankedMirrored = false;
  const size_t bankedExtent = CopyMirrored(bankedCROM, m_cromBanked, kBankedCROMSize / 2, bankedMirrored);

  // The fixed CROM ends at the top of its 8 MB; the banked CROM's first
  // bytes fill what is left below it.
  const size_t cromSize = size_t(crom.size);
  crom.CopyTo(m_crom + (kCROMSize - cromSize), cromSize);
  if (cromSize < kCROMSize)
    bankedCROM.CopyTo(m_crom, kCROMSize - cromSize);

  bool samplesMirrored = false;
  const size_t samplesExtent = CopyMirrored(romSet.Get("sound_samples"), m_sampleROM, kSampleROMSize / 2, samplesMirrored);
  romSet.Get("sound_program").CopyTo(m_soundROM, kSoundROMSize);
  romSet.Get("mpeg_program").CopyTo(m_dsbROM, kDSBROMSize);
  romSet.Get("mpeg_music").CopyTo(m_mpegROM, kMPEGROMSize);
  romSet.Get("driveboard_program").CopyTo(m_driveROM, kDriveROMSize);

  // Patches went in in the ROM set's byte order; now the ROMs read by words
  // go to host order. Only what the copies wrote is swapped: the zeros
  // behind it read the same either way.
  Util::FlipEndian32(m_crom, kCROMSize);
  FlipMirrored(Util::FlipEndian32, m_cromBanked, kBankedCROMSize / 2, bankedExtent, bankedMirrored, 4);
  Util::FlipEndian16(m_soundROM, kSoundROMSize);
  FlipMirrored(Util::FlipEndian16, m_sampleROM, kSampleROMSize / 2, samplesExtent, samplesMirrored, 2);
  return OK;
}

Result CModel3::LoadGame(const Game &game, const ROMSet &romSet)
{
  m_game = Game();
  if (!m_pool || !m_netBoard)
    return ErrorLog("Cannot load a game into the Model 3 board before it is initialized.");

  if (PlaceROMs(romSet) != OK)
    return FAIL;

  const Stepping *stepping = FindStepping(game.stepping);
  if (!stepping)
    return ErrorLog("Cannot configure Model 3 because game uses unrecognized stepping (%s).", game.stepping.c_str());
  m_pciBridge.SetModel(stepping->bridge);
  m_scsiAtC0 = game.stepping == "1.0";
  if (!game.pci_bridge.empty())
  {
    if (game.pci_bridge == "MPC105")
      m_pciBridge.SetModel(0x105);
    else if (game.pci_bridge == "MPC106")
      m_pciBridge.SetModel(0x106);
    else
      ErrorLog("Unknown PCI bridge specified in ROM set definition file (%s). Defaulting to MPC%X.",
               game.pci_bridge.c_str(), m_pciBridge.GetModel());
  }

  PPCInit(stepping->ppc);
  PPCAttachBus(this);
  m_fetchRegions[0] = { 0x00000000, 0x007FFFFF, reinterpret_cast<const uint32_t *>(m_ram) };
  m_fetchRegions[1] = { 0xFF800000, 0xFFFFFFFF, reinterpret_cast<const uint32_t *>(m_crom) };
  m_fetchRegions[2] = { 0, 0, nullptr };
  PPCSetFetchRegions(m_fetchRegions);
  PPCSetDirectRAM(m_ram, uint32_t(kRAMSize));
  m_ppcAttached = true;

  const uint32_t step = uint32_t(game.stepping[0] - '0') * 16 + uint32_t(game.stepping[2] - '0');
  uint32_t real3dID = game.real3d_pci_id;
  if (real3dID == 0)
    real3dID = step <= 0x1F ? 0x16C311DB : 0x178611DB;
  m_gpu.SetStepping(step, real3dID);

  if (MakeDSB(game, romSet) != OK)
    return FAIL;
  m_soundBoard.ConnectDSB(m_dsb.get());
  if (MakeDriveBoard(game, romSet) != OK)
    return FAIL;

  PrintGameInfo(game);
  m_game = game;

  m_netAttached = false;
  m_netBoard->SetGame(m_game);
  const Result netResult = m_netBoard->Init(m_netRAM, m_netBuffer);
  // Stepping 1.0 keeps the window at 0xC0000000 for the 53C810.
  if (netResult == OK)
    m_netAttached = m_netBoard->IsAttached() && game.stepping != "1.0";
  return netResult;
}

Result CModel3::MakeDSB(const Game &game, const ROMSet &romSet)
{
  if (romSet.Get("mpeg_program").size == 0)
    return OK;

  if (game.mpeg_board == "DSB1")
    m_dsb.reset(new (std::nothrow) CDSB1(m_config));
  else if (game.mpeg_board == "DSB2")
  {
    // The 68000 reads its program by words.
    Util::FlipEndian16(m_dsbROM, kDSBROMSize);
    m_dsb.reset(new (std::nothrow) CDSB2(m_config));
  }
  else
  {
    if (game.mpeg_board.empty())
      ErrorLog("No MPEG board type defined in game XML for MPEG ROMs.");
    else
      ErrorLog("Unknown MPEG board type '%s'. Only 'DSB1' and 'DSB2' are supported.", game.mpeg_board.c_str());
    return OK;
  }
  if (!m_dsb)
    return ErrorLog("Insufficient memory for Digital Sound Board object.");
  return m_dsb->Init(m_dsbROM, m_mpegROM);
}

Result CModel3::MakeDriveBoard(const Game &game, const ROMSet &romSet)
{
  const bool haveROM = romSet.Get("driveboard_program").size != 0;
  switch (game.drive_board)
  {
  case DriveBoardType::Wheel:
    if (haveROM)
      m_driveBoard = std::make_unique<CWheelBoard>(m_config);
    break;
  case DriveBoardType::Joystick:
    if (haveROM)
      m_driveBoard = std::make_unique<CJoyBoard>(m_config);
    break;
  case DriveBoardType::Billboard:
    if (haveROM)
      m_driveBoard = std::make_unique<CBillBoard>(m_config);
    break;
  case DriveBoardType::Ski:
    m_driveBoard = std::make_unique<CSkiBoard>(m_config);
    break;
  default:
    break;
  }
  if (m_driveBoard)
    return m_driveBoard->Init(m_driveROM);
  m_driveBoard = std::make_unique<CDriveBoard>(m_config);
  return m_driveBoard->InitWithoutROM();
}

void CModel3::PrintGameInfo(const Game &game) const
{
  std::string title = game.title;
  if (!game.version.empty())
    title += " (" + game.version + ")";
  PrintLine("    Title:          ", title);
  PrintLine("    ROM Set:        ", game.name);
  PrintLine("    Developer:      ", game.manufacturer);
  PrintLine("    Year:           ", std::to_string(game.year));
  PrintLine("    Stepping:       ", game.stepping);

  std::set<std::string> extras;
  if (m_dsb)
    extras.insert("Digital Sound Board (Type " + game.mpeg_board + ")");
  if (DriveBoardAttached())
    extras.insert(m_driveBoard->GetType() == DriveBoardType::Billboard ? "Billboard" : "Drive Board");
  if (game.netboard)
    extras.insert("Net Board");
  if (!extras.empty())
  {
    std::string items;
    for (const std::string &item : extras)
      items += (items.empty() ? "" : ", ") + item;
    PrintLine("    Extra Hardware: ", items);
  }
  std::cout << std::endl;
}
