// One video frame (57.52416 Hz): the PowerPC's share of cycles with the
// vertical-blank sequence of interrupts, the hand-over of render-side data,
// the drawing, and the daughter boards' frames.

#include "Model3/Model3.h"

#include "Util/Logger.h"
#include "Util/NewConfig.h"

namespace
{
  constexpr float kFrameRate = 57.52416f;
  // Cycles of one slice while the game services its vertical-blank interrupt.
  constexpr uint32_t kBlankSlice = 1000;
  // One sound-port interrupt pulse: asserted, then deasserted, for this long.
  constexpr uint32_t kPulseHalf = 200;
  constexpr uint32_t kPulseCycles = 2 * kPulseHalf;
  constexpr uint32_t kMaxPulseCycles = 51600;   // 129 pulses
}

uint32_t CModel3::PowerPCFrequency() const
{
  const Util::Config::Node &node = m_ppcFrequencyNode ? *m_ppcFrequencyNode : m_config["PowerPCFrequency"];
  return node.ValueAs<unsigned>();
}

void CModel3::RunPowerPCFrame()
{
  const uint32_t mhz = PowerPCFrequency();
  const uint32_t frameCycles = uint32_t(float(mhz * 1000000u) / kFrameRate);
  const uint32_t firstPart = uint32_t(33.0f * float(frameCycles) / 100.0f);
  uint32_t remaining = frameCycles - firstPart;

  // The timebase keeps its rate against the emulated cycles whatever the
  // frequency.
  const uint32_t coreClock = PPCGetCoreClock();
  if (coreClock != 0)
    PPCSetTimebaseDivisor(int((uint32_t(PPCGetMultiplier()) * mhz * 2000000u) / coreClock));

  if (!m_frameReady)
  {
    PPCExecute(int(remaining));
    return;
  }

  m_tileGen.StartVerticalBlank();
  m_gpu.StartVerticalBlank(int32_t(float(frameCycles) * 0.005f));
  PPCExecute(int(firstPart));
  m_irq.Assert(kIRQVerticalBlank);

  // The game's handler runs in short slices until it acknowledges.
  while ((m_irq.ReadEnableMask() & kIRQVerticalBlank) && (m_irq.ReadPendingBits() & kIRQVerticalBlank) &&
         remaining > kBlankSlice)
  {
    PPCExecute(int(kBlankSlice));
    remaining -= kBlankSlice;
  }

  // Sound-port pulses while the game asks for them, at most 129; they stop
  // early when fewer cycles remain than one pulse takes.
  uint32_t pulseCycles = 0;
  while ((m_soundControl & 0x20) && pulseCycles < kMaxPulseCycles && remaining >= kPulseCycles)
  {
    if (!(m_irq.ReadEnableMask() & kIRQSoundPort))
      break;
    remaining -= kPulseCycles;
    pulseCycles += kPulseCycles;
    m_irq.Assert(kIRQSoundPort);
    PPCExecute(int(kPulseHalf));
    m_irq.Deassert(kIRQSoundPort);
    PPCExecute(int(kPulseHalf));
  }

  m_irq.Assert(kIRQEndOfBlank);
  m_gpu.FinishVerticalBlank();
  m_tileGen.FinishVerticalBlank();
  PPCExecute(int(remaining));
}

void CModel3::HandOverFrame()
{
  m_gpu.RefreshSnapshots();
  m_tileGen.RefreshSnapshots();
  m_frameReady = true;
}

void CModel3::RenderFrame()
{
  const bool prepared = m_prepareFrame ? m_prepareFrame() : true;
  if (prepared && m_frameReady)
  {
    m_tileGen.BeginFrame();
    m_gpu.BeginFrame();
    m_tileGen.PreRenderFrame();
    m_tileGen.RenderFrameBottom();
    m_gpu.RenderFrame();
    m_tileGen.RenderFrameTop();
    m_gpu.EndFrame();
    m_tileGen.EndFrame();
  }
  if (m_presentFrame)
    m_presentFrame();
}

void CModel3::RunFrame()
{
  // After a threading error the surviving board threads end before the
  // main thread runs their components itself.
  if (m_started && !m_multiThreaded)
  {
    if (!StopThreads())
      return;
  }
  if (m_multiThreaded)
    RunFrameMultiThreaded();
  else
    RunFrameSingleThreaded();
}

void CModel3::RunFrameSingleThreaded()
{
  RunPowerPCFrame();
  HandOverFrame();
  RenderFrame();
  m_soundBoard.RunFrame();
  if (DriveBoardAttached())
    m_driveBoard->RunFrame();
  if (m_netBoard && m_netBoard->IsRunning())
    m_netBoard->RunFrame();
}

void CModel3::RunFrameMultiThreaded()
{
  const char *where = "CModel3::RunFrame";
  if (!m_started && !LaunchThreads())
  {
    ThreadingError(where);
    return;
  }

  // The "MainBoard" thread runs the PowerPC frame while this thread draws
  // the frame handed over at the end of the previous one.
  const bool mainThread = m_mainBoardThread != nullptr;
  const bool driveThread = m_driveBoardThread != nullptr;
  if (mainThread && !m_mainBoardSemaphore->Post())
    return ThreadingError(where);
  if (driveThread && !m_driveBoardSemaphore->Post())
    return ThreadingError(where);
  if (!mainThread)
  {
    RunPowerPCFrame();
    HandOverFrame();
  }
  RenderFrame();
  if (!WaitForBoardThreads())
    return ThreadingError(where);
  if (mainThread)
    HandOverFrame();

  // The emulated network board shares the 68000 core with the sound thread.
  if (m_netBoard && m_netBoard->IsRunning() && m_config["SimulateNet"].ValueAs<bool>())
    m_netBoard->RunFrame();
}
