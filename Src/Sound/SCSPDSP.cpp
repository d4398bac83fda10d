/*
 * Interprets the effects DSP's program, one run per output sample, and decodes the address window
 * through which its memories are reached. A reset leaves the DSP stopped; a write that reaches
 * address 0xBF0 starts it and measures how many steps are in use. A run executes those steps over
 * the slot inputs in mixs and the delay memory in sound RAM and builds new efreg outputs. When it
 * completes, it lowers dec and clears mixs for the next sample.
 */
#include "Sound/SCSPDSP.h"

#include <algorithm>
#include <cstring>

namespace
{
  inline int32_t SignExtend24(uint32_t v)
  {
    return int32_t(v << 8) >> 8;
  }

  inline int32_t SignExtend13(uint32_t v)
  {
    return int32_t(v << 19) >> 19;
  }

  inline int32_t Clamp24(int64_t v)
  {
    return int32_t(std::clamp<int64_t>(v, -0x800000, 0x7FFFFF));
  }

  inline uint16_t LoadWord(const uint8_t *ram, uint32_t index)
  {
    uint16_t w;
    std::memcpy(&w, ram + index * 2, sizeof(w));
    return w;
  }

  inline void StoreWord(uint8_t *ram, uint32_t index, uint16_t w)
  {
    std::memcpy(ram + index * 2, &w, sizeof(w));
  }

  // The word array a write at 'address' (0x700-0xBFF) lands in, the word's
  // index in it and the array's length.
  struct WordTarget
  {
    uint16_t *array;
    uint32_t index;
    uint32_t length;
  };

  // Valid only for addresses that pass InWindow. 0x7C0-0x7FF mirrors the madrs words at 0x780, so
  // 0x784 and 0x7C4 both reach madrs[2].
  WordTarget Target(ScspDsp &dsp, uint32_t address)
  {
    if (address < 0x780)
      return { reinterpret_cast<uint16_t *>(dsp.coef), (address - 0x700) >> 1, 64 };
    if (address < 0x7C0)
      return { dsp.madrs, (address - 0x780) >> 1, 32 };
    if (address < 0x800)
      return { dsp.madrs, (address - 0x7C0) >> 1, 32 };
    return { dsp.mpro, (address - 0x800) >> 1, 512 };
  }

  inline bool InWindow(uint32_t address)
  {
    return address >= 0x700 && address < 0xC00;
  }
}

void ScspDspReset(ScspDsp &dsp)
{
  dsp = ScspDsp{};
  // ScspDspRun masks addresses with rbl - 1, so the length must be a nonzero power of two.
  dsp.rbl = 8192;
  dsp.stopped = true;
}

void ScspDspStart(ScspDsp &dsp)
{
  dsp.stopped = false;
  int last = 0;
  // Finds the last step with a nonzero word, so that runs leave out the empty tail. An empty
  // program gives 0 steps.
  for (int step = 127; step >= 0; --step)
  {
    const uint16_t *w = &dsp.mpro[step * 4];
    if (w[0] | w[1] | w[2] | w[3])
    {
      last = step + 1;
      break;
    }
  }
  dsp.lastStep = last;
}

uint16_t ScspDspPack(int32_t value)
{
  uint32_t v = uint32_t(value);
  uint32_t sign = (v >> 23) & 1;
  // A set bit in t marks a change between neighbouring bits, so the exponent counts the repeated
  // sign bits, up to 12. 0x100000 has two: it shifts up by 2 to 0x400000, whose bit 22 is implied,
  // and packs to 0x1000.
  uint32_t t = v ^ (v << 1);
  uint32_t exponent = 0;
  while (exponent < 12 && !(t & (0x800000u >> exponent)))
    ++exponent;
  uint32_t m = exponent < 12 ? (v << exponent) & 0x3FFFFF : v << 11;
  return uint16_t((sign << 15) | (exponent << 11) | ((m >> 11) & 0x7FF));
}

int32_t ScspDspUnpack(uint16_t word)
{
  uint32_t sign = word >> 15;
  uint32_t exponent = (word >> 11) & 0xF;
  uint32_t u = uint32_t(word & 0x7FF) << 11;
  if (exponent > 11)
  {
    // Exponents from 12 up have no implied bit: they shift by 11 and bit 22 copies the sign. Below
    // that, bit 22 is the opposite of the sign, so word 0 unpacks to 0x400000.
    exponent = 11;
    u |= sign << 22;
  }
  else
    u |= (sign ^ 1) << 22;
  u |= sign << 23;
  return SignExtend24(u) >> exponent;
}

void ScspDspRun(ScspDsp &dsp)
{
  if (dsp.stopped)
    return;

  std::memset(dsp.efreg, 0, sizeof(dsp.efreg));
  int32_t acc = 0;
  int32_t memval = 0;
  int32_t frcReg = 0;
  int32_t yReg = 0;
  int32_t adrsReg = 0;
  const int last = std::clamp(dsp.lastStep, 0, 128);

  for (int n = 0; n < last; ++n)
  {
    const uint16_t *ins = &dsp.mpro[n * 4];
    const uint32_t i0 = ins[0], i1 = ins[1], i2 = ins[2], i3 = ins[3];

    const uint32_t tra = (i0 >> 8) & 0x7F;
    const bool twt = i0 & 0x80;
    const uint32_t twa = i0 & 0x7F;

    const bool xsel = i1 & 0x8000;
    const uint32_t ysel = (i1 >> 13) & 3;
    const uint32_t ira = (i1 >> 6) & 0x3F;
    const bool iwt = i1 & 0x20;
    const uint32_t iwa = i1 & 0x1F;

    const bool table = i2 & 0x8000;
    const bool mwt = i2 & 0x4000;
    const bool mrd = i2 & 0x2000;
    const bool ewt = i2 & 0x1000;
    const uint32_t ewa = (i2 >> 8) & 0xF;
    const bool adrl = i2 & 0x80;
    const bool frcl = i2 & 0x40;
    const uint32_t shift = (i2 >> 4) & 3;
    const bool yrl = i2 & 0x8;
    const bool negb = i2 & 0x4;
    const bool zero = i2 & 0x2;
    const bool bsel = i2 & 0x1;

    const bool nofl = i3 & 0x8000;
    const uint32_t coefIndex = (i3 >> 9) & 0x3F;
    const uint32_t masa = (i3 >> 2) & 0x1F;
    const bool adreb = i3 & 0x2;
    const bool nxadr = i3 & 0x1;

    int32_t inputs;
    if (ira < 0x20)
      inputs = dsp.mems[ira];
    else if (ira < 0x30)
      inputs = int32_t(uint32_t(dsp.mixs[ira - 0x20]) << 4);
    else if (ira < 0x32)
      inputs = int32_t(dsp.exts[ira - 0x30]) * 256;
    else
      return;  // the rest of this run, DEC and MIXS stay as they are
    inputs = SignExtend24(uint32_t(inputs));

    if (iwt)
    {
      dsp.mems[iwa] = memval;
      if (ira == iwa)
        inputs = memval;
    }

    // dec falls by one per completed run, so a value stored at twa is found at tra = twa + 1 on
    // the next sample.
    const int32_t tempValue = SignExtend24(uint32_t(dsp.temp[(tra + dsp.dec) & 0x7F]));

    // Operand selection without branches: the program's fields vary from
    // step to step, so these are poorly predicted.
    int32_t b = bsel ? acc : tempValue;
    b = negb ? int32_t(0u - uint32_t(b)) : b;
    b = zero ? 0 : b;

    const int32_t x = xsel ? inputs : tempValue;

    // Y is a signed 13-bit factor with 12 fraction bits: 0x800 halves x. The Y register is loaded
    // only after it is read here, so a step sees the value an earlier one left.
    const int32_t ySources[4] = { frcReg, dsp.coef[coefIndex] >> 3, (yReg >> 11) & 0x1FFF, (yReg >> 4) & 0xFFF };
    const int32_t y = ySources[ysel];
    yReg = yrl ? inputs : yReg;

    // SHIFT 0 and 1 saturate ACC or 2 x ACC; 2 and 3 wrap 2 x ACC or ACC.
    const int64_t scaled = (shift == 1 || shift == 2) ? int64_t(acc) * 2 : int64_t(acc);
    // Uses acc from before this step's product is added. With acc 0x500000, shift 1 saturates the
    // double to 0x7FFFFF while shift 2 wraps it to -0x600000.
    const int32_t shifted = shift < 2 ? Clamp24(scaled) : SignExtend24(uint32_t(scaled));

    const int64_t product = (int64_t(x) * SignExtend13(uint32_t(y))) >> 12;
    acc = int32_t(uint32_t(int64_t(b) + product));

    if (twt)
      dsp.temp[(twa + dsp.dec) & 0x7F] = shifted;

    if (frcl)
      frcReg = shift == 3 ? (shifted & 0xFFF) : ((shifted >> 11) & 0x1FFF);

    if (mrd || mwt)
    {
      uint32_t addr = dsp.madrs[masa];
      if (!table)
        addr += dsp.dec;
      if (adreb)
        addr += uint32_t(adrsReg) & 0xFFF;
      if (nxadr)
        addr += 1;
      // Table addresses are fixed within 64K words. Others move down one word per run with dec in
      // a ring of rbl words, so a word stored through one madrs value is read a sample later
      // through the next higher one.
      addr &= table ? 0xFFFFu : (dsp.rbl - 1);
      addr += dsp.rbp * 4096;
      // The limit is 0x80000 words, or 1 MB: rbp 0x7F plus an offset of 0x1000 already reaches it
      // and falls back to word 0.
      if (addr >= 0x80000)
        addr = 0;
      // Only odd steps touch RAM; on even steps the address is dropped.
      if ((n & 1) && dsp.ram)
      {
        if (mrd)
        {
          const uint16_t w = LoadWord(dsp.ram, addr);
          memval = nofl ? int32_t(int16_t(w)) * 256 : ScspDspUnpack(w);
        }
        if (mwt)
          StoreWord(dsp.ram, addr, nofl ? uint16_t(shifted >> 8) : ScspDspPack(shifted));
      }
    }

    // Set after the address is formed, so adrsReg counts from the next step on.
    if (adrl)
      adrsReg = shift == 3 ? ((shifted >> 12) & 0xFFF) : (inputs >> 16);

    if (ewt)
      dsp.efreg[ewa] = int16_t(uint16_t(dsp.efreg[ewa]) + uint16_t(shifted >> 8));
  }

  --dsp.dec;
  std::memset(dsp.mixs, 0, sizeof(dsp.mixs));
}

uint16_t ScspDspRead16(const ScspDsp &dsp, uint32_t address)
{
  const uint32_t a = address & ~1u;
  if (a < 0x700)
    return 0;
  if (a < 0x780)
    return uint16_t(dsp.coef[(a - 0x700) >> 1]);
  if (a < 0x7C0)
    return dsp.madrs[(a - 0x780) >> 1];
  if (a < 0x800)
    return dsp.madrs[(a - 0x7C0) >> 1];
  if (a < 0xC00)
    return dsp.mpro[(a - 0x800) >> 1];

  // The wider memories show as pairs of words, high half first: 0xE84 is the upper half of
  // mixs[1], 0xE86 the lower.
  auto half = [a](int32_t v) { return uint16_t((a & 2) ? (uint32_t(v) & 0xFFFF) : (uint32_t(v) >> 16)); };
  if (a < 0xE00)
    return half(dsp.temp[(a >> 2) & 0x7F]);
  if (a < 0xE80)
    return half(dsp.mems[(a >> 2) & 0x1F]);
  if (a < 0xEC0)
    return half(dsp.mixs[(a >> 2) & 0xF]);
  if (a < 0xEE0)
    return uint16_t(dsp.efreg[(a - 0xEC0) >> 1]);
  if (a < 0xEE4)
    return uint16_t(dsp.exts[(a - 0xEE0) >> 1]);
  return 0;
}

void ScspDspWrite8(ScspDsp &dsp, uint32_t address, uint8_t value, bool legacy)
{
  if (!InWindow(address))
    return;
  if (legacy && address >= 0x7C0 && address < 0x800)
    return;
  WordTarget t = Target(dsp, address);
  uint16_t &w = t.array[t.index];
  if (address & 1)
    w = uint16_t((w & 0xFF00) | value);
  else
    w = uint16_t((w & 0x00FF) | (value << 8));
  if ((address & ~1u) == 0xBF0)
    ScspDspStart(dsp);
}

void ScspDspWrite16(ScspDsp &dsp, uint32_t address, uint16_t value, bool legacy)
{
  const uint32_t a = address & ~1u;
  if (!InWindow(a))
    return;
  if (legacy && a >= 0x7C0 && a < 0x800)
    dsp.mpro[(a - 0x7C0) >> 1] = value;  // older behaviour: the word after MADRS's end
  else
  {
    WordTarget t = Target(dsp, a);
    t.array[t.index] = value;
  }
  if (a == 0xBF0)
    ScspDspStart(dsp);
}

void ScspDspWrite32(ScspDsp &dsp, uint32_t address, uint32_t value, bool)
{
  const uint32_t a = address & ~1u;
  if (!InWindow(a))
    return;
  WordTarget t = Target(dsp, a);
  t.array[t.index] = uint16_t(value >> 16);
  // The low word goes to the next entry of the same memory; past its end it is dropped.
  if (t.index + 1 < t.length)
    t.array[t.index + 1] = uint16_t(value);
  // The start word may arrive as either half. Both halves are stored by now, so the step count
  // includes them.
  if (a == 0xBF0 || (a + 2 == 0xBF0))
    ScspDspStart(dsp);
}
