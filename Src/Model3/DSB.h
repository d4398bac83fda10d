#ifndef INCLUDED_MODEL3_DSB_H
#define INCLUDED_MODEL3_DSB_H

// The Digital Sound Boards, which play MPEG music from their own ROM. Both
// take the sound board's command bytes into a 256-byte queue, run their own
// processor program on them, drive the MPEG music player (one stream: start,
// end, loop window) and once per frame add the resampled music into the
// sound board's front pair.
//
//   CDSB1  a Z80 (4 MHz) that controls the stream through I/O ports
//   CDSB2  a 68000 (11 MHz) that controls it through a command port with a
//          small byte protocol; it shares the one 68000 core with the sound
//          board, installing its own context around each use
//
// Files:
//   DSB.h         these classes
//   DSB.cpp       CDSB, the command queue, and CDSBBoard, what both boards
//                 share: memory, stream windows, the frame with its music
//                 decoding and mixing, reset, and the state blocks with
//                 their common fields
//   DSB1.cpp      CDSB1: Z80 memory and ports, its frame, volume and fields,
//                 "DSB1 Z80"
//   DSB2.cpp      CDSB2: 68000 memory map, command port, its frame, volumes
//                 and fields, "DSB2 68K"
//
// SendCommand runs on the PowerPC's thread while RunFrame may run on the
// sound thread: each side moves only its own end of the queue.
//
// MPEG ROM offsets are 24-bit, so every stream and loop window lies inside
// the 16 MB MPEG ROM the board hands over.

#include "CPU/68K/68K.h"
#include "CPU/Z80/Z80.h"
#include "Sound/MPEG.h"
#include "Util/BusInterface.h"
#include "Util/Result.h"
#include "Util/StateLoad.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CStateFile;
namespace Util { namespace Config { class Node; } }
namespace Util { class CStateBlockReader; class CStateBlockWriter; }

class CDSB : public IBus
{
public:
  static constexpr int kBufferSamples = 802;

  // A command byte from the sound board. The queue has no full check: 256
  // unread bytes make it look empty.
  virtual void SendCommand(uint8_t data);

  // Adds one frame of music (735 samples) into the two buffers.
  virtual void RunFrame(float *audioL, float *audioR) = 0;
  virtual void Reset() = 0;
  virtual void SaveState(CStateFile *state) = 0;
  virtual Result LoadState(CStateFile *state, StateLoad mode = StateLoad::Apply) = 0;

  // Keeps the program ROM (128 KB) and the MPEG ROM (16 MB), not owned, in
  // the order the board's processor reads them.
  virtual Result Init(const uint8_t *progROM, const uint8_t *mpegROM) = 0;
  virtual ~CDSB() = default;

  CDSB(const CDSB &) = delete;
  CDSB &operator=(const CDSB &) = delete;

protected:
  explicit CDSB(const Util::Config::Node &config);

  bool QueueEmpty() const { return m_fifoIdxR == m_fifoIdxW.load(std::memory_order_acquire); }
  uint8_t PopCommand();
  void ClearQueue();

  const Util::Config::Node &m_config;
  uint8_t m_fifo[256] = {};
  int m_fifoIdxR = 0;
  std::atomic<int> m_fifoIdxW{0};
};

// What both boards are built on: their RAM and sample buffers, the stream
// windows, the frame (the processor's program, then decoding and mixing)
// and the state blocks, named after the board ("DSB1"), that begin with the
// common fields and end with the board's own. Each board supplies its
// processor and its registers through the hooks below.
class CDSBBoard : public CDSB
{
public:
  Result Init(const uint8_t *progROM, const uint8_t *mpegROM) override;
  void Reset() override;
  void RunFrame(float *audioL, float *audioR) override;
  void SaveState(CStateFile *state) override;
  Result LoadState(CStateFile *state, StateLoad mode = StateLoad::Apply) override;
  ~CDSBBoard() override;

protected:
  // name: the board's name in its messages and its state block; fieldBytes:
  // the size of the board's own fields in that block.
  CDSBBoard(const Util::Config::Node &config, const char *name, uint32_t ramBytes, uint32_t fieldBytes);

  // The processor, once the memory exists.
  virtual void InitProcessor() = 0;
  // The registers and the processor, after the music and the queue.
  virtual void ResetBoard() = 0;
  // One frame of the board's program.
  virtual void RunProcessor() = 0;
  // Mixes the decoded frame with the board's volumes and channel mode.
  virtual void MixMusic(float *audioL, float *audioR) = 0;
  virtual void WriteFields(Util::CStateBlockWriter &out) const = 0;
  // Reads the board's fields and, when applying, takes them over; false,
  // changing nothing, when they are short or cannot belong to a saved board.
  virtual bool ReadFields(Util::CStateBlockReader &in, StateLoad mode) = 0;
  // The processor's own state block.
  virtual void SaveProcessor(CStateFile *state) = 0;
  virtual Result LoadProcessor(CStateFile *state, StateLoad mode) = 0;

  // Mixes one frame from the given inputs and keeps what the resampler
  // left over.
  void MixFrame(float *audioL, float *audioR, int16_t *inL, int16_t *inR, int volumeL, int volumeR);

  // Opens the stream from start to end, not looping.
  void PlayWindow(int32_t start, int32_t end);
  // Makes start to end the stream's window, looping, keeping its position.
  void SetLoopWindow(int32_t start, int32_t end);
  // An MPEG ROM offset of a saved board: 24 bits.
  static bool ValidOffset(int64_t offset) { return offset >= 0 && offset <= 0xFFFFFF; }

  const uint8_t *m_progROM = nullptr;
  const uint8_t *m_mpegROM = nullptr;
  uint8_t *m_ram = nullptr;
  int16_t *m_mpegL = nullptr;
  int16_t *m_mpegR = nullptr;

  // The windows last given to the player, for the state blocks.
  int32_t m_currentLoopStart = 0;
  int32_t m_currentLoopLength = 0;
  int32_t m_playStart = 0;
  int32_t m_playEnd = 0;

private:
  // The fields the state blocks begin with, as read before they are used.
  struct CommonState
  {
    bool streamSet = false;
    int32_t offset = 0;
    int32_t playStart = 0, playEnd = 0;
    int32_t loopStart = 0, loopLength = 0;
    uint8_t fifo[256] = {};
    int32_t readIndex = 0, writeIndex = 0;
  };

  bool MusicEnabled() const;
  // The music settings off: no decoding, nothing audible.
  void SilentFrame(float *audioL, float *audioR);
  // Decodes the samples the resampler needs after those it kept.
  void DecodeFrame();
  void ResetMusic();

  void WriteCommonState(Util::CStateBlockWriter &out) const;
  // Reads the common fields (the RAM into ramCopy); false when they are
  // short or cannot belong to a saved board.
  bool ReadCommonState(Util::CStateBlockReader &in, CommonState &common, uint8_t *ramCopy) const;
  // Takes the fields over; after the processor's block, the stream.
  void ApplyCommonState(const CommonState &common, const uint8_t *ramCopy);
  void RestoreStream(const CommonState &common);

  const char *m_name;
  uint32_t m_ramBytes;
  uint32_t m_fieldBytes;
  std::unique_ptr<uint8_t[]> m_ramStore;
  std::unique_ptr<int16_t[]> m_sampleStore;  // left, then right
  DsbResampler m_resampler;
  int m_retainedSamples = 0;
};

class CDSB1 : public CDSBBoard
{
public:
  static constexpr uint32_t kRAMBytes = 0x8000;

  explicit CDSB1(const Util::Config::Node &config);

  // The Z80's memory (program ROM below 0x8000, RAM above) and ports.
  uint8_t Read8(uint32_t addr) override;
  void Write8(uint32_t addr, uint8_t data) override;
  uint8_t IORead8(uint32_t portNum) override;
  void IOWrite8(uint32_t portNum, uint8_t data) override;

private:
  void InitProcessor() override;
  void ResetBoard() override;
  void RunProcessor() override;
  void MixMusic(float *audioL, float *audioR) override;
  void WriteFields(Util::CStateBlockWriter &out) const override;
  bool ReadFields(Util::CStateBlockReader &in, StateLoad mode) override;
  void SaveProcessor(CStateFile *state) override;
  Result LoadProcessor(CStateFile *state, StateLoad mode) override;

  void SetLoopTo(int end);

  int32_t m_startAddr = 0;
  int32_t m_endAddr = 0;
  int32_t m_playMode = 0;
  int32_t m_loopStart = 0;
  int32_t m_loopEnd = 0;
  int32_t m_addr1 = 0;
  int32_t m_addr2 = 0;
  uint8_t m_status = 1;
  uint8_t m_spare = 0;
  uint8_t m_volume = 127;
  uint8_t m_stereo = 0;
  CZ80 m_z80;
};

class CDSB2 : public CDSBBoard
{
public:
  static constexpr uint32_t kRAMBytes = 0x20000;

  explicit CDSB2(const Util::Config::Node &config);

  // The 68000's memory map.
  uint8_t Read8(uint32_t addr) override;
  uint16_t Read16(uint32_t addr) override;
  uint32_t Read32(uint32_t addr) override;
  void Write8(uint32_t addr, uint8_t data) override;
  void Write16(uint32_t addr, uint16_t data) override;
  void Write32(uint32_t addr, uint32_t data) override;

private:
  void InitProcessor() override;
  void ResetBoard() override;
  void RunProcessor() override;
  void MixMusic(float *audioL, float *audioR) override;
  void WriteFields(Util::CStateBlockWriter &out) const override;
  bool ReadFields(Util::CStateBlockReader &in, StateLoad mode) override;
  void SaveProcessor(CStateFile *state) override;
  Result LoadProcessor(CStateFile *state, StateLoad mode) override;

  uint16_t Word(uint32_t addr) const;
  void WriteCommandPort(uint8_t data);
  void Play();
  void Stop();

  uint8_t m_cmdLatch = 0;
  int32_t m_mpegState = 0;
  int32_t m_mpegStart = 0;
  int32_t m_mpegEnd = 0;
  bool m_playing = false;
  uint8_t m_volume[2] = {0xFF, 0xFF};  // left, right
  uint8_t m_stereo = 0;                // channel mode: 0 stereo, 1 left, 2 right
  Cpu68KContext m_m68k{};
  int m_cyclesRun = 0;
  int m_nextTimerInterrupt = 0;
};

// The Z80's interrupt acknowledge: RST 38h in mode 0, the vector byte 0x38
// in mode 2.
int32_t Dsb1IrqAck(CZ80 *z80);

#endif
