// Branches and condition-register instructions.

#include "CPU/PowerPC/PPCHotOps.h"

namespace
{
  using namespace PPCHot;

  // Condition-register logic on bits crbD, crbA, crbB.
  template <bool (*Op)(bool, bool)>
  void CrLogic(uint32_t w)
  {
    // Both source bits are read before the result is stored, so crbD may be the same bit as crbA
    // or crbB.
    SetCRBit(FieldD(w), Op(GetCRBit(FieldA(w)), GetCRBit(FieldB(w))));
  }

  constexpr bool And(bool a, bool b) { return a && b; }
  constexpr bool AndC(bool a, bool b) { return a && !b; }
  constexpr bool Eqv(bool a, bool b) { return a == b; }
  constexpr bool Nand(bool a, bool b) { return !(a && b); }
  constexpr bool Nor(bool a, bool b) { return !(a || b); }
  constexpr bool Or(bool a, bool b) { return a || b; }
  constexpr bool OrC(bool a, bool b) { return a || !b; }
  constexpr bool Xor(bool a, bool b) { return a != b; }

  void mcrf(uint32_t w) { s.cr[FieldCrfD(w)] = s.cr[FieldCrfS(w)]; }

  void mcrxr(uint32_t w)
  {
    // The top four XER bits are copied before they are cleared: XER 0xA0000005 leaves 0xA in the
    // field and 5 in XER.
    s.cr[FieldCrfD(w)] = (uint8_t)(s.xer >> 28);
    s.xer &= 0x0FFFFFFF;
  }

  void mfcr(uint32_t w) { s.gpr[FieldD(w)] = GetCR(); }

  void mtcrf(uint32_t w)
  {
    uint32_t fxm = (w >> 12) & 0xFF;
    uint32_t v = s.gpr[FieldD(w)];
    // Bit 0x80 of the mask selects field 0, the most significant digit. From 0x12345678, mask 0x80
    // stores 1 in field 0 and mask 0x01 stores 8 in field 7.
    for (unsigned field = 0; field < 8; field++)
    {
      if (fxm & (0x80 >> field))
        s.cr[field] = (v >> (28 - field * 4)) & 0xF;
    }
  }

  // Each row is primary opcode, extended opcode and handler. The -1 marks opcodes without an
  // extended part, which BuildOpcodeTables files by primary opcode alone.
  const PPCInstructionDescriptor descriptors[] = {
    { 18, -1, b }, { 16, -1, bc }, { 19, 16, bclr }, { 19, 528, bcctr },
    { 19, 257, CrLogic<And> }, { 19, 129, CrLogic<AndC> }, { 19, 289, CrLogic<Eqv> },
    { 19, 225, CrLogic<Nand> }, { 19, 33, CrLogic<Nor> }, { 19, 449, CrLogic<Or> },
    { 19, 417, CrLogic<OrC> }, { 19, 193, CrLogic<Xor> },
    { 19, 0, mcrf }, { 31, 512, mcrxr }, { 31, 19, mfcr }, { 31, 144, mtcrf },
  };
}

std::span<const PPCInstructionDescriptor> PPCBranchDescriptors()
{
  return descriptors;
}
