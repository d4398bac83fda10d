#ifndef INCLUDED_MODEL3_DRIVEBOARD_STATEIO_H
#define INCLUDED_MODEL3_DRIVEBOARD_STATEIO_H

// Internal helpers of the drive boards' state blocks: single bytes, 16-bit
// little-endian words and reads that must get every byte they ask for.

#include "Util/StateFile.h"

#include <cstdint>

namespace DriveBoardState
{
  inline void PutByte(CStateFile *file, uint8_t value)
  {
    file->Write(&value, 1);
  }

  inline void PutWord(CStateFile *file, uint16_t value)
  {
    const uint8_t bytes[2] = { uint8_t(value), uint8_t(value >> 8) };
    file->Write(bytes, 2);
  }

  inline bool GetBytes(CStateFile *file, void *buffer, uint32_t count)
  {
    return file->Read(buffer, count) == count;
  }

  inline bool GetByte(CStateFile *file, uint8_t &value)
  {
    return GetBytes(file, &value, 1);
  }

  inline bool GetWord(CStateFile *file, uint16_t &value)
  {
    uint8_t bytes[2];
    if (!GetBytes(file, bytes, 2))
      return false;
    value = uint16_t(bytes[0] | (bytes[1] << 8));
    return true;
  }
}

#endif
