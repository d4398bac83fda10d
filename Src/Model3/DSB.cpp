// The part both Digital Sound Boards share: the command queue (CDSB), and
// (CDSBBoard) their memory, the frame with its music decoding and mixing,
// reset, and the state blocks with the fields they begin with.

#include "Model3/DSB.h"

#include "Util/Logger.h"
#include "Util/NewConfig.h"
#include "Util/StateBlock.h"
#include "Util/StateFile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace
{
  // The common fields: stream set, offset, a spare, the play and loop
  // windows, then (after the RAM) the queue and its two indexes.
  constexpr uint32_t kCommonFieldBytes = 1 + 4 + 4 + 4 * 4 + 256 + 2 * 4;
  constexpr const char *kCorrupt = "Unable to load Digital Sound Board state. Save state file is corrupt.";
}

CDSB::CDSB(const Util::Config::Node &config)
  : m_config(config)
{
}

// Stores the byte before publishing the new index with release order, so a reader that loads the
// index with acquire order also sees the byte. The index wraps from 255 to 0, and nothing here
// waits for the reader.
void CDSB::SendCommand(uint8_t data)
{
  const int w = m_fifoIdxW.load(std::memory_order_relaxed);
  m_fifo[w] = data;
  m_fifoIdxW.store((w + 1) & 0xFF, std::memory_order_release);
}

// Does not test for an empty queue: the caller must know that a byte is waiting. The read index is
// a plain integer, so popping belongs to one thread.
uint8_t CDSB::PopCommand()
{
  const uint8_t data = m_fifo[m_fifoIdxR];
  m_fifoIdxR = (m_fifoIdxR + 1) & 0xFF;
  return data;
}

// Resets both ends of the queue, so no SendCommand or PopCommand may run alongside it.
void CDSB::ClearQueue()
{
  std::memset(m_fifo, 0, sizeof(m_fifo));
  m_fifoIdxR = 0;
  m_fifoIdxW.store(0, std::memory_order_release);
}

// Allocates no memory; that is left to Init, which can report failure. The field byte count is the
// size of the derived board's own part of the state block, and LoadState relies on it.
CDSBBoard::CDSBBoard(const Util::Config::Node &config, const char *name, uint32_t ramBytes, uint32_t fieldBytes)
  : CDSB(config)
  , m_name(name)
  , m_ramBytes(ramBytes)
  , m_fieldBytes(fieldBytes)
  , m_resampler(config)
{
  DebugLog("Built %s Board\n", m_name);
}

CDSBBoard::~CDSBBoard()
{
  DebugLog("Destroyed %s Board\n", m_name);
}

// Keeps the ROM pointers without copying, so both ROMs must outlive the board. Either both buffers
// are allocated, zeroed, or neither is kept, and SaveState and LoadState take a missing RAM to
// mean that the board is not initialised.
Result CDSBBoard::Init(const uint8_t *progROM, const uint8_t *mpegROM)
{
  m_progROM = progROM;
  m_mpegROM = mpegROM;
  m_ramStore.reset(new (std::nothrow) uint8_t[m_ramBytes]());
  m_sampleStore.reset(new (std::nothrow) int16_t[2 * kBufferSamples]());
  if (!m_ramStore || !m_sampleStore)
  {
    m_ramStore.reset();
    m_sampleStore.reset();
    m_ram = nullptr;
    m_mpegL = m_mpegR = nullptr;
    const double bytes = double(m_ramBytes) + 2.0 * kBufferSamples * sizeof(int16_t);
    return ErrorLog("Insufficient memory for %s board (needs %1.1f MB).", m_name, bytes / 1048576.0);
  }
  m_ram = m_ramStore.get();
  m_mpegL = m_sampleStore.get();
  // Both channels share one allocation, the right one starting kBufferSamples in.
  m_mpegR = m_mpegL + kBufferSamples;
  InitProcessor();
  m_retainedSamples = 0;
  return OK;
}

void CDSBBoard::Reset()
{
  ResetMusic();
  ResetBoard();
  DebugLog("%s Reset\n", m_name);
}

bool CDSBBoard::MusicEnabled() const
{
  return m_config.Get("EmulateDSB").ValueAs<bool>();
}

// The retained count and the resampler state describe the same leftover input, so they are cleared
// together. Commands still queued are lost.
void CDSBBoard::ResetMusic()
{
  MpegHalt();
  m_retainedSamples = 0;
  DsbResamplerReset(m_resampler);
  ClearQueue();
}

// The processor runs first, so a stream it opens or stops takes effect in the samples decoded for
// this same frame.
void CDSBBoard::RunFrame(float *audioL, float *audioR)
{
  if (!MusicEnabled())
  {
    SilentFrame(audioL, audioR);
    return;
  }
  RunProcessor();
  DecodeFrame();
  MixMusic(audioL, audioR);
}

// Tops up the input after the samples carried over from the last mix: with 10 retained, decoding
// starts at index 10 and asks for kDsbInputSamples - 10.
void CDSBBoard::DecodeFrame()
{
  MpegFillSamples(m_mpegL + m_retainedSamples, m_mpegR + m_retainedSamples, kDsbInputSamples - m_retainedSamples);
}

void CDSBBoard::MixFrame(float *audioL, float *audioR, int16_t *inL, int16_t *inR, int volumeL, int volumeR)
{
  // The result is the number of input samples not yet consumed, which the next DecodeFrame writes
  // behind.
  m_retainedSamples = DsbResampleMix(m_resampler, audioL, audioR, inL, inR, volumeL, volumeR);
}

// Silence still goes through MixFrame, so the resampler and the retained count advance as in an
// ordinary frame.
void CDSBBoard::SilentFrame(float *audioL, float *audioR)
{
  std::fill_n(m_mpegL, kDsbInputSamples, int16_t(0));
  std::fill_n(m_mpegR, kDsbInputSamples, int16_t(0));
  MixFrame(audioL, audioR, m_mpegL, m_mpegR, 0, 0);
}

// Offsets count from the start of the MPEG ROM and the end is exclusive: 0x1000 to 0x3000 plays
// 0x2000 bytes. The old loop is forgotten, so a state saved now does not bring it back.
void CDSBBoard::PlayWindow(int32_t start, int32_t end)
{
  m_currentLoopStart = 0;
  m_currentLoopLength = 0;
  m_playStart = start;
  m_playEnd = end;
  MpegOpenStream(m_mpegROM + start, end - start, false);
}

// Records a length and not an end, the form in which RestoreStream hands it back to the player.
// The play window stays as it was.
void CDSBBoard::SetLoopWindow(int32_t start, int32_t end)
{
  m_currentLoopStart = start;
  m_currentLoopLength = end - start;
  MpegSetLoopWindow(m_mpegROM + start, end - start, true);
}

// Writes the common fields, then the board's own, then the processor's separate block. LoadState
// reads in this order, so both must change together.
void CDSBBoard::SaveState(CStateFile *state)
{
  if (!m_ramStore)
    return;
  Util::CStateBlockWriter out;
  WriteCommonState(out);
  WriteFields(out);
  state->NewBlock(m_name, "Src/Model3/DSB");
  out.WriteTo(state);
  SaveProcessor(state);
}

Result CDSBBoard::LoadState(CStateFile *state, StateLoad mode)
{
  // Everything, the processor's block too, is read and checked before
  // anything of the board changes.
  const uint32_t blockBytes = kCommonFieldBytes + m_ramBytes + m_fieldBytes;
  Util::CStateBlockReader check;
  if (!m_ramStore || state->FindBlock(m_name) != OK || !check.ReadFrom(state, blockBytes))
    return ErrorLog("%s", kCorrupt);

  CommonState common;
  // A scratch copy, so that the live RAM stays intact until every check has passed.
  std::vector<uint8_t> ram(m_ramBytes);
  if (!ReadCommonState(check, common, ram.data()) || !ReadFields(check, StateLoad::Check))
    return ErrorLog("%s", kCorrupt);
  if (LoadProcessor(state, StateLoad::Check) != OK)
    return FAIL;
  if (mode == StateLoad::Check)
    return OK;

  // The second pass rereads the bytes that the first one accepted, so its results need no test;
  // this time ReadFields applies what it reads.
  check.Restart();
  ReadCommonState(check, common, ram.data());
  ReadFields(check, StateLoad::Apply);
  ApplyCommonState(common, ram.data());
  const Result result = LoadProcessor(state, StateLoad::Apply);
  // Runs even if the processor's load failed, and the failure is still returned.
  RestoreStream(common);
  return result;
}

void CDSBBoard::WriteCommonState(Util::CStateBlockWriter &out) const
{
  out.U8(MpegHasStream() ? 1 : 0);
  out.I32(MpegStreamOffset());
  // Holds a place that ReadCommonState reads and discards; dropping it would shift the fields that
  // follow.
  out.I32(0);
  out.I32(m_playStart);
  out.I32(m_playEnd);
  out.I32(m_currentLoopStart);
  out.I32(m_currentLoopLength);
  out.Bytes(m_ram, m_ramBytes);
  out.Bytes(m_fifo, sizeof(m_fifo));
  out.I32(m_fifoIdxR);
  out.I32(m_fifoIdxW.load(std::memory_order_relaxed));
}

bool CDSBBoard::ReadCommonState(Util::CStateBlockReader &in, CommonState &common, uint8_t *ramCopy) const
{
  common.streamSet = in.U8() == 1;
  common.offset = in.I32();
  in.I32();
  common.playStart = in.I32();
  common.playEnd = in.I32();
  common.loopStart = in.I32();
  common.loopLength = in.I32();
  in.Bytes(ramCopy, m_ramBytes);
  in.Bytes(common.fifo, sizeof(common.fifo));
  common.readIndex = in.I32();
  common.writeIndex = in.I32();

  // Windows a board can have given the player, and queue positions.
  const auto index = [](int32_t i) { return i >= 0 && i <= 0xFF; };
  // The loop's end is summed in 64 bits, because a large start plus a large length could overflow
  // 32 bits and pass as a valid offset.
  return in.Good() && ValidOffset(common.playStart) && ValidOffset(common.playEnd) &&
         ValidOffset(common.loopStart) &&
         ValidOffset(int64_t(common.loopStart) + std::max<int32_t>(common.loopLength, 0)) &&
         index(common.readIndex) && index(common.writeIndex);
}

// Expects values that ReadCommonState has accepted, and leaves the player alone. The write index
// is published after the queue's bytes, as in SendCommand.
void CDSBBoard::ApplyCommonState(const CommonState &common, const uint8_t *ramCopy)
{
  std::memcpy(m_ram, ramCopy, m_ramBytes);
  std::memcpy(m_fifo, common.fifo, sizeof(m_fifo));
  m_fifoIdxR = common.readIndex;
  m_fifoIdxW.store(common.writeIndex, std::memory_order_release);
  m_playStart = common.playStart;
  m_playEnd = common.playEnd;
  m_currentLoopStart = common.loopStart;
  m_currentLoopLength = common.loopLength;
}

// Opens the play window, then adds the loop, then seeks, because the saved offset belongs to the
// stream just opened. A loop length of 0 means no loop, as PlayWindow leaves it. Without a saved
// stream the player is halted, or music from before the load would play on.
void CDSBBoard::RestoreStream(const CommonState &common)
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
