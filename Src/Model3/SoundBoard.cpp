// The sound board's life cycle, reset, frame and MIDI input, and the 68000
// callbacks used by the core and the SCSP module.

#include "Model3/SoundBoard.h"

#include "Model3/DSB.h"
#include "Sound/Audio.h"
#include "Sound/SCSP.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

namespace
{
  // The interrupt level raised last and not yet acknowledged.
  int s_irqLevel = 0;

  constexpr int kMaxVolume = 200;
}

int SoundBoardRun68K(int cycles)
{
  // A budget of 100 during which the core ran 104 cycles gives 4, the overshoot the caller can
  // take off a later budget.
  return Cpu68KRun(cycles) - cycles;
}

void SoundBoardSetIrq(int level)
{
  // With level 5 raised and not acknowledged, a request for 3 puts 5 on the line again and leaves
  // s_irqLevel at 5. Level 0 skips this test, so it drops the line and the remembered level.
  if (level != 0 && level <= s_irqLevel)
  {
    Cpu68KSetIrq(s_irqLevel);
    return;
  }
  s_irqLevel = level;
  Cpu68KSetIrq(level);
}

int SoundBoardIrqAck(int level)
{
  (void)level;
  Cpu68KSetIrq(0);
  s_irqLevel = 0;
  return -1;
}

void CSoundBoard::SyncIrqLevel()
{
  // The core keeps the level in bits 8 and up, hence the shift. It reads the live 68000, so this
  // board's context must be installed first.
  s_irqLevel = int(Core68K::live.intLevel >> 8);
}

CSoundBoard::CSoundBoard(const Util::Config::Node &config)
  : m_config(config)
{
  DebugLog("Built Sound Board\n");
}

CSoundBoard::~CSoundBoard()
{
  // The SCSP module was given pointers into m_memory, so it is shut down before that memory is
  // freed.
  ScspShutdown();
  m_memory.reset();
  m_dsb = nullptr;
  m_programROM = m_sampleROM = m_sampleWindow = nullptr;
  m_ram1 = m_ram2 = nullptr;
  m_frontLeft = m_frontRight = m_rearLeft = m_rearRight = nullptr;
  DebugLog("Destroyed Sound Board\n");
}

Result CSoundBoard::Init(const uint8_t *programROM, const uint8_t *sampleROM)
{
  m_initialised = false;
  m_bank = 0;
  m_programROM = programROM;
  m_sampleROM = sampleROM;
  m_sampleWindow = sampleROM;

  m_memory.reset(new (std::nothrow) Memory());
  if (!m_memory)
    return ErrorLog("Insufficient memory for sound board (needs %1.1f MB).", double(sizeof(Memory)) / 1048576.0);
  m_ram1 = m_memory->ram1;
  m_ram2 = m_memory->ram2;
  m_frontLeft = m_memory->frontLeft;
  m_frontRight = m_memory->frontRight;
  m_rearLeft = m_memory->rearLeft;
  m_rearRight = m_memory->rearRight;

  Cpu68KRestoreContext(&m_m68k);
  Cpu68KInit();
  Cpu68KAttachBus(this);
  Cpu68KSetIrqCallback(SoundBoardIrqAck);
  SyncIrqLevel();
  Cpu68KSaveContext(&m_m68k);

  ScspSetOutputBuffers(m_frontLeft, m_frontRight, m_rearLeft, m_rearRight, kSamplesPerFrame);
  ScspSetCallbacks(SoundBoardRun68K, SoundBoardSetIrq);

  // The RAMs are attached only after a successful start; until m_initialised is set, RunFrame and
  // SendMidi do nothing.
  const Result result = ScspStartup(m_config, 2);
  if (result == OK)
  {
    ScspAttachRAM(0, m_ram1);
    ScspAttachRAM(1, m_ram2);
    m_initialised = true;
  }
  return result;
}

void CSoundBoard::ConnectDSB(CDSB *dsb)
{
  m_dsb = dsb;
  DebugLog("Sound Board connected to DSB\n");
}

void CSoundBoard::SetBank(uint8_t bank)
{
  m_bank = bank;
  m_sampleWindow = (bank & 0x10) ? m_sampleROM + kSampleBankOffset : m_sampleROM;
}

void CSoundBoard::Reset()
{
  // This must come before Cpu68KReset: a 68000 takes its stack pointer and program counter from
  // address 0, which this board maps to RAM 1.
  if (m_memory && m_programROM)
    std::memcpy(m_ram1, m_programROM, 16);
  SetBank(0);

  Cpu68KRestoreContext(&m_m68k);
  Cpu68KReset();
  SyncIrqLevel();
  Cpu68KSaveContext(&m_m68k);

  if (m_dsb)
    m_dsb->Reset();
  DebugLog("Sound Board Reset\n");
}

void CSoundBoard::ScaleOutput(float scale)
{
  for (float *buffer : {m_frontLeft, m_frontRight, m_rearLeft, m_rearRight})
    for (int i = 0; i < kSamplesPerFrame; ++i)
      buffer[i] *= scale;
}

bool CSoundBoard::RunFrame()
{
  if (!m_initialised)
    return true;

  if (m_config.Get("EmulateSound").ValueAs<bool>())
  {
    // The 68000 runs inside ScspRenderFrame through SoundBoardRun68K, so its context is installed
    // before and saved after.
    Cpu68KRestoreContext(&m_m68k);
    ScspRenderFrame();
    Cpu68KSaveContext(&m_m68k);
  }
  else
    for (float *buffer : {m_frontLeft, m_frontRight, m_rearLeft, m_rearRight})
      std::fill_n(buffer, kSamplesPerFrame, 0.0f);

  // The setting is a percentage: 50 gives a gain of 0.5, and 250 is clamped to 200, a gain of 2.
  const int volume = std::clamp(m_config.Get("SoundVolume").ValueAs<int>(), 0, kMaxVolume);
  ScaleOutput(0.01f * float(volume));

  // Mixing comes after ScaleOutput, so "SoundVolume" does not scale this music, and it is still
  // added when "EmulateSound" is off.
  if (m_dsb)
    m_dsb->RunFrame(m_frontLeft, m_frontRight);

  const bool flipStereo = m_config.Get("FlipStereo").ValueAs<bool>();
  return QueueAudioFrame(kSamplesPerFrame, m_frontLeft, m_frontRight, m_rearLeft, m_rearRight, flipStereo);
}

void CSoundBoard::SendMidi(uint8_t data)
{
  if (!m_initialised)
    return;
  ScspPushMidiIn(data);
  if (m_dsb)
    m_dsb->SendCommand(data);
}
