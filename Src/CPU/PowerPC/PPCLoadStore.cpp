// Loads and stores: integer, byte-reversed, multiple, string, reserved and
// floating point. Every access goes to the attached bus with the effective
// address unchanged (no translation, no alignment exception).

#include "CPU/PowerPC/PPCHotOps.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{
  using namespace PPCHot;

  // Byte-reversed.
  inline uint16_t Swap16(uint16_t v) { return __builtin_bswap16(v); }
  // The unsigned halfword zero-extends into the register: a bus value of 0x1234 loads as
  // 0x00003412.
  void LoadHalfReversed(uint32_t w, uint32_t ea) { s.gpr[FieldD(w)] = Swap16(Read16(ea)); }
  void LoadWordReversed(uint32_t w, uint32_t ea) { s.gpr[FieldD(w)] = __builtin_bswap32(Read32(ea)); }
  void StoreHalfReversed(uint32_t w, uint32_t ea) { Write16(ea, Swap16((uint16_t)s.gpr[FieldD(w)])); }
  void StoreWordReversed(uint32_t w, uint32_t ea) { Write32(ea, __builtin_bswap32(s.gpr[FieldD(w)])); }

  // Floating point.
  void LoadSingle(uint32_t w, uint32_t ea)
  {
    float f = std::bit_cast<float>(Read32(ea));
    // Registers hold double bit patterns, so a single is widened on load; the conversion is exact
    // for every number.
    double d = (double)f;
    uint64_t bits = std::bit_cast<uint64_t>(d);
    if (std::isnan(f))
      bits |= 0x0008000000000000ULL; // arrives quiet whatever the host does
    s.fpr[FieldD(w)] = bits;
  }

  // The 64 bits are copied without passing through a host double, so NaN patterns arrive
  // unchanged.
  void LoadDouble(uint32_t w, uint32_t ea) { s.fpr[FieldD(w)] = Read64(ea); }

  void StoreSingle(uint32_t w, uint32_t ea)
  {
    uint64_t bits = s.fpr[FieldD(w)];
    uint32_t single;
    // An exponent of all ones with a non-zero fraction is a NaN. Infinities have a zero fraction
    // and take the ordinary conversion below.
    if ((bits & 0x7FF0000000000000ULL) == 0x7FF0000000000000ULL && (bits & 0x000FFFFFFFFFFFFFULL))
    {
      // A NaN is not rounded: it keeps its sign and the top of its fraction,
      // quiet or signalling, as the architecture's bit conversion gives.
      single = (uint32_t)(bits >> 32 & 0x80000000) | 0x7F800000 | (uint32_t)(bits >> 29 & 0x007FFFFF);
    }
    else
    {
      // The cast rounds to single precision, so a value with more fraction bits than a float holds
      // loses them here.
      single = std::bit_cast<uint32_t>((float)std::bit_cast<double>(bits));
    }
    Write32(ea, single);
  }

  void StoreDouble(uint32_t w, uint32_t ea) { Write64(ea, s.fpr[FieldD(w)]); }
  // Stores the low word of the register's bit pattern as it stands, with no conversion from
  // floating point.
  void StoreIntegerWord(uint32_t w, uint32_t ea) { Write32(ea, (uint32_t)s.fpr[FieldD(w)]); }

  // Multiple.

  void lmw(uint32_t w)
  {
    // The address is worked out once, before the loop can overwrite the base register. Registers
    // rD to 31 are loaded from successive words: rD = 29 reads three words, at ea, ea + 4 and ea +
    // 8.
    uint32_t ea = EA_D(w);
    for (unsigned r = FieldD(w); r < 32; r++, ea += 4)
      s.gpr[r] = Read32(ea);
  }

  void stmw(uint32_t w)
  {
    uint32_t ea = EA_D(w);
    for (unsigned r = FieldD(w); r < 32; r++, ea += 4)
      Write32(ea, s.gpr[r]);
  }

  // String: bytes fill registers from the most significant byte down,
  // wrapping from GPR 31 to GPR 0.

  void LoadString(unsigned rd, uint32_t ea, unsigned count)
  {
    // With rd = 31 and count = 5, GPR 31 takes the first four bytes and GPR 0 takes the fifth in
    // its top byte. A count of 0 changes no register.
    unsigned r = rd;
    for (unsigned i = 0; i < count; i++)
    {
      unsigned shift = 24 - 8 * (i & 3);
      if ((i & 3) == 0)
      {
        // The first byte belongs to rd itself, so the register number advances only from the fifth
        // byte on.
        if (i != 0)
          r = (r + 1) & 31;
        // Clearing on the first byte lets the others be ORed in and leaves zeros in the unfilled
        // low bytes of the last register.
        s.gpr[r] = 0;
      }
      s.gpr[r] |= (uint32_t)Read8(ea + i) << shift;
    }
  }

  void StoreString(unsigned rs, uint32_t ea, unsigned count)
  {
    unsigned r = rs;
    for (unsigned i = 0; i < count; i++)
    {
      // Follows the same register order as LoadString, so a string stored with the same register
      // and count matches what was loaded.
      if ((i & 3) == 0 && i != 0)
        r = (r + 1) & 31;
      Write8(ea + i, (uint8_t)(s.gpr[r] >> (24 - 8 * (i & 3))));
    }
  }

  inline unsigned ImmediateCount(uint32_t w)
  {
    unsigned nb = FieldB(w);
    // The five-bit field can't hold 32, so 0 stands for it: eight full registers.
    return nb ? nb : 32;
  }

  // The rB field holds the byte count here, so the address is rA alone, or 0 when the rA field is
  // 0.
  void lswi(uint32_t w) { LoadString(FieldD(w), RegA0(w), ImmediateCount(w)); }
  // The count comes from the low seven bits of XER, 0 to 127. Address and count are passed by
  // value, so loading over the base or index register doesn't disturb the transfer.
  void lswx(uint32_t w) { LoadString(FieldD(w), EA_X(w), s.xer & XER_COUNT); }
  void stswi(uint32_t w) { StoreString(FieldD(w), RegA0(w), ImmediateCount(w)); }
  void stswx(uint32_t w) { StoreString(FieldD(w), EA_X(w), s.xer & XER_COUNT); }

  // Reserved.

  void lwarx(uint32_t w)
  {
    uint32_t ea = EA_X(w);
    s.reservedAddress = ea;
    // Sets the flag that stwcx_rc needs to find before it stores.
    s.reserved = 1;
    s.gpr[FieldD(w)] = Read32(ea);
  }

  // Stores only while a reservation is held and reports the outcome in CR0: EQ for a store, EQ
  // clear for none. The SO copy from XER is put in either way, and LT and GT are always clear.
  void stwcx_rc(uint32_t w)
  {
    uint8_t so = (uint8_t)(s.xer >> 31);
    if (s.reserved)
    {
      Write32(EA_X(w), s.gpr[FieldD(w)]);
      // The reservation is used up by the store, so a second stwcx_rc fails unless another lwarx
      // comes between.
      s.reserved = 0;
      s.reservedAddress = 0;
      s.cr[0] = CR_EQ | so;
    }
    else
    {
      s.cr[0] = so;
    }
  }

  // The access functions take an effective address as well as the instruction word, so the Form
  // templates wrap them into handlers that take the word alone. The multiple, string and reserved
  // handlers work out their own addresses and are listed directly.
  const PPCInstructionDescriptor descriptors[] = {
    { 34, -1, FormD<LoadByte> }, { 35, -1, FormDU<LoadByte> },
    { 31, 87, FormX<LoadByte> }, { 31, 119, FormXU<LoadByte> },
    { 40, -1, FormD<LoadHalf> }, { 41, -1, FormDU<LoadHalf> },
    { 31, 279, FormX<LoadHalf> }, { 31, 311, FormXU<LoadHalf> },
    { 42, -1, FormD<LoadHalfAlgebraic> }, { 43, -1, FormDU<LoadHalfAlgebraic> },
    { 31, 343, FormX<LoadHalfAlgebraic> }, { 31, 375, FormXU<LoadHalfAlgebraic> },
    { 32, -1, FormD<LoadWord> }, { 33, -1, FormDU<LoadWord> },
    { 31, 23, FormX<LoadWord> }, { 31, 55, FormXU<LoadWord> },
    { 38, -1, FormD<StoreByte> }, { 39, -1, FormDU<StoreByte> },
    { 31, 215, FormX<StoreByte> }, { 31, 247, FormXU<StoreByte> },
    { 44, -1, FormD<StoreHalf> }, { 45, -1, FormDU<StoreHalf> },
    { 31, 407, FormX<StoreHalf> }, { 31, 439, FormXU<StoreHalf> },
    { 36, -1, FormD<StoreWord> }, { 37, -1, FormDU<StoreWord> },
    { 31, 151, FormX<StoreWord> }, { 31, 183, FormXU<StoreWord> },
    { 31, 790, FormX<LoadHalfReversed> }, { 31, 534, FormX<LoadWordReversed> },
    { 31, 918, FormX<StoreHalfReversed> }, { 31, 662, FormX<StoreWordReversed> },
    { 46, -1, lmw }, { 47, -1, stmw },
    { 31, 597, lswi }, { 31, 533, lswx }, { 31, 725, stswi }, { 31, 661, stswx },
    { 31, 20, lwarx }, { 31, 150, stwcx_rc },
  };
}

std::span<const PPCInstructionDescriptor> PPCLoadStoreDescriptors()
{
  return descriptors;
}

// Writes the floating-point loads and stores straight into the opcode tables instead of listing
// them as descriptors. Refilling ppcPrimaryTable or ppcTable31 afterwards would lose these
// entries.
void PPCInstallLoadStoreHandlers()
{
  ppcPrimaryTable[48] = FormD<LoadSingle>;
  ppcPrimaryTable[49] = FormDU<LoadSingle>;
  ppcTable31[535] = FormX<LoadSingle>;
  ppcTable31[567] = FormXU<LoadSingle>;
  ppcPrimaryTable[50] = FormD<LoadDouble>;
  ppcPrimaryTable[51] = FormDU<LoadDouble>;
  ppcTable31[599] = FormX<LoadDouble>;
  ppcTable31[631] = FormXU<LoadDouble>;
  ppcPrimaryTable[52] = FormD<StoreSingle>;
  ppcPrimaryTable[53] = FormDU<StoreSingle>;
  ppcTable31[663] = FormX<StoreSingle>;
  ppcTable31[695] = FormXU<StoreSingle>;
  ppcPrimaryTable[54] = FormD<StoreDouble>;
  ppcPrimaryTable[55] = FormDU<StoreDouble>;
  ppcTable31[727] = FormX<StoreDouble>;
  ppcTable31[759] = FormXU<StoreDouble>;
  // This store has only the indexed form, so it gets a single entry.
  ppcTable31[983] = FormX<StoreIntegerWord>;
}
