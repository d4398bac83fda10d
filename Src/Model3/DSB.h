#ifndef INCLUDED_MODEL3_DSB_H
#define INCLUDED_MODEL3_DSB_H

// The Digital Sound Boards, which play MPEG music from their own ROM. Both
// take the sound board's command bytes into a 256-byte queue, run their own
// processor program on them and mix their music into the sound board's
// front pair once per frame.

#include "Util/BusInterface.h"
#include "Util/Result.h"

#include <cstdint>

class CStateFile;
namespace Util { namespace Config { class Node; } }

class CDSB : public IBus
{
public:
  // A command byte from the sound board. The queue has no full check: 256
  // unread bytes make it look empty.
  virtual void SendCommand(uint8_t data)
  {
    m_fifo[m_fifoIdxW] = data;
    m_fifoIdxW = (m_fifoIdxW + 1) & 0xFF;
  }

  // Adds one frame of music (735 samples) into the two buffers.
  virtual void RunFrame(float *audioL, float *audioR) = 0;
  virtual void Reset() = 0;
  virtual void SaveState(CStateFile *state) = 0;
  virtual Result LoadState(CStateFile *state) = 0;
  virtual Result Init(const uint8_t *progROM, const uint8_t *mpegROM) = 0;
  virtual ~CDSB() = default;

protected:
  explicit CDSB(const Util::Config::Node &config) : m_config(config) {}
  CDSB(const CDSB &) = delete;
  CDSB &operator=(const CDSB &) = delete;

  bool QueueEmpty() const { return m_fifoIdxR == m_fifoIdxW; }

  const Util::Config::Node &m_config;
  uint8_t m_fifo[256] = {};
  int m_fifoIdxR = 0;
  int m_fifoIdxW = 0;
};

#endif
