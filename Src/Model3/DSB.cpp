// The part both Digital Sound Boards share: the command queue, the music
// decoding and mixing, and the fields their state blocks begin with.

#include "Model3/DSB.h"

#include "Model3/DSBState.h"
#include "Util/NewConfig.h"

#include <algorithm>
#include <cstring>

CDSB::CDSB(const Util::Config::Node &config)
  : m_config(config)
  , m_resampler(config)
{
}

void CDSB::SendCommand(uint8_t data)
{
  const int w = m_fifoIdxW.load(std::memory_order_relaxed);
  m_fifo[w] = data;
  m_fifoIdxW.store((w + 1) & 0xFF, std::memory_order_release);
}

uint8_t CDSB::PopCommand()
{
  const uint8_t data = m_fifo[m_fifoIdxR];
  m_fifoIdxR = (m_fifoIdxR + 1) & 0xFF;
  return data;
}

void CDSB::ClearQueue()
{
  std::memset(m_fifo, 0, sizeof(m_fifo));
  m_fifoIdxR = 0;
  m_fifoIdxW.store(0, std::memory_order_release);
}

void CDSB::AttachBlock(uint8_t *ram, int16_t *left, int16_t *right)
{
  m_ram = ram;
  m_mpegL = left;
  m_mpegR = right;
}

bool CDSB::MusicEnabled() const
{
  return m_config.Get("EmulateDSB").ValueAs<bool>();
}

void CDSB::ResetMusic()
{
  MpegHalt();
  m_retainedSamples = 0;
  DsbResamplerReset(m_resampler);
  ClearQueue();
}

void CDSB::DecodeFrame()
{
  MpegFillSamples(m_mpegL + m_retainedSamples, m_mpegR + m_retainedSamples, kDsbInputSamples - m_retainedSamples);
}

void CDSB::MixFrame(float *audioL, float *audioR, int16_t *inL, int16_t *inR, int volumeL, int volumeR)
{
  m_retainedSamples = DsbResampleMix(m_resampler, audioL, audioR, inL, inR, volumeL, volumeR);
}

void CDSB::SilentFrame(float *audioL, float *audioR)
{
  std::fill_n(m_mpegL, kDsbInputSamples, int16_t(0));
  std::fill_n(m_mpegR, kDsbInputSamples, int16_t(0));
  MixFrame(audioL, audioR, m_mpegL, m_mpegR, 0, 0);
}

void CDSB::PlayWindow(int32_t start, int32_t end)
{
  m_currentLoopStart = 0;
  m_currentLoopLength = 0;
  m_playStart = start;
  m_playEnd = end;
  MpegOpenStream(m_mpegROM + start, end - start, false);
}

void CDSB::SetLoopWindow(int32_t start, int32_t end)
{
  m_currentLoopStart = start;
  m_currentLoopLength = end - start;
  MpegSetLoopWindow(m_mpegROM + start, end - start, true);
}

void CDSB::WriteCommonState(CDsbStateWriter &out, uint32_t ramBytes) const
{
  out.U8(MpegHasStream() ? 1 : 0);
  out.I32(MpegStreamOffset());
  out.I32(0);
  out.I32(m_playStart);
  out.I32(m_playEnd);
  out.I32(m_currentLoopStart);
  out.I32(m_currentLoopLength);
  out.Bytes(m_ram, ramBytes);
  out.Bytes(m_fifo, sizeof(m_fifo));
  out.I32(m_fifoIdxR);
  out.I32(m_fifoIdxW.load(std::memory_order_relaxed));
}

bool CDSB::ReadCommonState(CDsbStateReader &in, uint32_t ramBytes, CommonState &common, uint8_t *ramCopy)
{
  common.streamSet = in.U8() == 1;
  common.offset = in.I32();
  in.I32();
  common.playStart = in.I32();
  common.playEnd = in.I32();
  common.loopStart = in.I32();
  common.loopLength = in.I32();
  in.Bytes(ramCopy, ramBytes);
  in.Bytes(common.fifo, sizeof(common.fifo));
  common.readIndex = in.I32();
  common.writeIndex = in.I32();

  // Windows a board can have given the player, and queue positions.
  const auto index = [](int32_t i) { return i >= 0 && i <= 0xFF; };
  return in.Good() && ValidOffset(common.playStart) && ValidOffset(common.playEnd) &&
         ValidOffset(common.loopStart) &&
         ValidOffset(int64_t(common.loopStart) + std::max<int32_t>(common.loopLength, 0)) &&
         index(common.readIndex) && index(common.writeIndex);
}

void CDSB::ApplyCommonState(const CommonState &common, const uint8_t *ramCopy, uint32_t ramBytes)
{
  std::memcpy(m_ram, ramCopy, ramBytes);
  std::memcpy(m_fifo, common.fifo, sizeof(m_fifo));
  m_fifoIdxR = common.readIndex;
  m_fifoIdxW.store(common.writeIndex, std::memory_order_release);
  m_playStart = common.playStart;
  m_playEnd = common.playEnd;
  m_currentLoopStart = common.loopStart;
  m_currentLoopLength = common.loopLength;
}

void CDSB::RestoreStream(const CommonState &common)
{
  if (!common.streamSet)
  {
    MpegHalt();
    return;
  }
  MpegOpenStream(m_mpegROM + common.playStart, common.playEnd - common.playStart, false);
  if (common.loopLength != 0)
    MpegSetLoopWindow(m_mpegROM + common.loopStart, common.loopLength, true);
  MpegSeek(common.offset);
}
