// CSkiBoard: the simulated ski pad board.

#include "Model3/DriveBoard/SkiBoard.h"

#include "Util/Logger.h"

namespace
{
  constexpr uint8_t kStartupFirstReply = 0xCF;
  constexpr uint8_t kStartupFramesPerReply = 5;
  // Counters 0 to 19 make four replies of five frames each: 0xCF, 0xCE, 0xCD and 0xCC.
  constexpr uint8_t kStartupLastCount = 19;
  constexpr uint8_t kReadyReply = 0x80;
}

CSkiBoard::CSkiBoard(const Util::Config::Node &config)
  : CDriveBoard(config)
{
  m_dip1 = 0xCF;
  DebugLog("Built Drive Board (ski pad)\n");
}

uint8_t CSkiBoard::Read8(uint32_t addr)
{
  (void)addr;
  return 0xFF;
}

void CSkiBoard::Write8(uint32_t addr, uint8_t data)
{
  (void)addr;
  (void)data;
}

DriveBoardType CSkiBoard::GetType() const
{
  return DriveBoardType::Ski;
}

unsigned CSkiBoard::GetForceFeedbackStrength() const
{
  return 0;
}

void CSkiBoard::SetForceFeedbackStrength(unsigned strength)
{
  (void)strength;
}

Result CSkiBoard::Init(const uint8_t *romPtr)
{
  Result result = CDriveBoard::Init(romPtr);
  m_simulated = true;
  return result;
}

// Start-up moves on with the frames that RunFrame counts, not with the number of reads; only the
// read that finds the count past 19 ends it and gives the ready reply. After that the last 0xD
// command chooses what is returned.
uint8_t CSkiBoard::Read()
{
  if (!IsActive())
    return 0xFF;

  if (!m_programReady)
  {
    // One copy serves both the comparison and the division, so a count that moves on meanwhile
    // cannot mix two values. Counter 7 gives 0xCF - 1 = 0xCE.
    const uint8_t counter = m_startupCounter;
    if (counter <= kStartupLastCount)
      return uint8_t(kStartupFirstReply - counter / kStartupFramesPerReply);
    m_programReady = true;
    return kReadyReply;
  }

  switch (m_replySelect)
  {
  case 0:
    // Returns the value before the increment, so successive reads count upwards.
    return m_replyCounter.fetch_add(1);
  case 1:
    return m_dip1;
  default:
    return 0xFF;
  }
}

void CSkiBoard::Write(uint8_t data)
{
  if (!IsActive() || !m_simulated)
    return;

  const uint8_t low = data & 0x0F;
  switch (data >> 4)
  {
  case 0x1:
    if (data == 0x10)
      Vibrate(0);
    break;
  case 0x4:
    // Times 17 spreads the nibble over the whole byte: 0x48 gives 136 and 0x4F gives 255.
    Vibrate(uint8_t(low * 17));
    break;
  case 0xA:
    if (data == 0xA5)
      Vibrate(0x55);
    else if (data == 0xA6)
      Vibrate(0);
    break;
  case 0xD:
    // Bit 3 is dropped, so 0xD9 selects reply 1 just as 0xD1 does.
    m_replySelect = low & 7;
    break;
  default:
    break;
  }
}

void CSkiBoard::Vibrate(uint8_t strength)
{
  // The game may repeat a command freely: only a change of strength reaches the host device.
  if (strength == m_lastVibration)
    return;
  m_lastVibration = strength;
  SendForceFeedback(EDriveInput::SkiX, FFVibrate, float(strength) / 255.0f);
}

void CSkiBoard::RunFrame()
{
  if (m_simulated && !m_programReady)
    m_startupCounter.fetch_add(1);
}

void CSkiBoard::Reset()
{
  CDriveBoard::Reset();
  // A reset stops what the pad was doing: the host device is told, so that
  // it does not go on vibrating while the game starts again.
  Vibrate(0);
  // Disable calls Vibrate(0) again, which sends nothing as the strength is already 0.
  if (!ForceFeedbackEnabled())
    Disable();
}

void CSkiBoard::Disable()
{
  Vibrate(0);
  CDriveBoard::Disable();
}

Result CSkiBoard::LoadState(CStateFile *file, StateLoad mode)
{
  Result result = CDriveBoard::LoadState(file, mode);
  // The vibration is not saved: whatever ran before the load is stopped.
  if (mode == StateLoad::Apply && IsActive())
    Vibrate(0);
  return result;
}
