/*
 * Turns operands into 32-bit PowerPC instruction words that test programs load into memory. A few
 * format helpers mask and shift the fields into place, and the named encoders call them with fixed
 * opcodes. Everything is constexpr and without state, so words can be built in constant tables.
 * Register numbers are cut to five bits rather than checked, and invalid forms are encoded like
 * valid ones, so the caller answers for the operands.
 */
#ifndef INCLUDED_TESTS_CPU_POWERPC_PPCENCODE_H
#define INCLUDED_TESTS_CPU_POWERPC_PPCENCODE_H

// Instruction encoders for hand-written PowerPC test programs, by the
// architecture's instruction formats.

#include <cstdint>

namespace PPCEncode
{
  // Immediate form. The value is cut to 16 bits, so signed callers cast through uint16_t first.
  // LWZ(3, 4, 8) gives 0x80640008. The opcode is not masked and must stay below 64.
  constexpr uint32_t D(unsigned op, unsigned d, unsigned a, uint32_t imm)
  {
    return op << 26 | (d & 31) << 21 | (a & 31) << 16 | (imm & 0xFFFF);
  }
  // Register form with a 10-bit extended opcode and Rc in the lowest bit. OR(3, 4, 4) gives
  // 0x7C832378.
  constexpr uint32_t X(unsigned op, unsigned d, unsigned a, unsigned b, unsigned xo, unsigned rc = 0)
  {
    return op << 26 | (d & 31) << 21 | (a & 31) << 16 | (b & 31) << 11 | (xo & 0x3FF) << 1 | (rc & 1);
  }
  // Like X, but the top bit of the extended opcode field is OE, which leaves nine bits for xo.
  // ADD(3, 3, 4, 1, 1) gives 0x7C632615, the "addo." form.
  constexpr uint32_t XO(unsigned d, unsigned a, unsigned b, unsigned xo, unsigned oe, unsigned rc)
  {
    return 31u << 26 | (d & 31) << 21 | (a & 31) << 16 | (b & 31) << 11 | (oe & 1) << 10 | (xo & 0x1FF) << 1 | (rc & 1);
  }
  // Four-register form. A multiply takes its second factor in c and leaves b at 0, while an add
  // uses b.
  constexpr uint32_t A(unsigned op, unsigned d, unsigned a, unsigned b, unsigned c, unsigned xo, unsigned rc = 0)
  {
    return op << 26 | (d & 31) << 21 | (a & 31) << 16 | (b & 31) << 11 | (c & 31) << 6 | (xo & 31) << 1 | (rc & 1);
  }
  // Rotate form, with the mask bounds counted from the most significant bit. RLWINM(3, 4, 2, 0,
  // 29) gives 0x5483103A.
  constexpr uint32_t M(unsigned op, unsigned s, unsigned a, unsigned sh, unsigned mb, unsigned me, unsigned rc = 0)
  {
    return op << 26 | (s & 31) << 21 | (a & 31) << 16 | (sh & 31) << 11 | (mb & 31) << 6 | (me & 31) << 1 | (rc & 1);
  }
  // Swaps the two 5-bit halves of the register number, as the instruction stores them: 268 is 8
  // and 12, so the field becomes 12 * 32 + 8 = 392.
  constexpr uint32_t SprField(unsigned spr) { return ((spr & 0x1F) << 5 | (spr >> 5)) & 0x3FF; }

  // Integer.
  constexpr uint32_t ADDI(unsigned d, unsigned a, int16_t v) { return D(14, d, a, (uint16_t)v); }
  constexpr uint32_t ADDIS(unsigned d, unsigned a, uint16_t v) { return D(15, d, a, v); }
  constexpr uint32_t ADDIC(unsigned d, unsigned a, int16_t v) { return D(12, d, a, (uint16_t)v); }
  // Works because addi reads base field 0 as the value zero, not as r0. The immediate is
  // sign-extended.
  constexpr uint32_t LI(unsigned d, int16_t v) { return ADDI(d, 0, v); }
  // The logical encoders take the destination first, as in assembly, but the instruction keeps the
  // source in the upper register field; hence the swapped s and a.
  constexpr uint32_t ORI(unsigned a, unsigned s, uint16_t v) { return D(24, s, a, v); }
  constexpr uint32_t ORIS(unsigned a, unsigned s, uint16_t v) { return D(25, s, a, v); }
  constexpr uint32_t NOP() { return ORI(0, 0, 0); }
  constexpr uint32_t ADD(unsigned d, unsigned a, unsigned b, unsigned oe = 0, unsigned rc = 0) { return XO(d, a, b, 266, oe, rc); }
  // Computes b - a, the reverse of the argument order.
  constexpr uint32_t SUBF(unsigned d, unsigned a, unsigned b, unsigned oe = 0, unsigned rc = 0) { return XO(d, a, b, 40, oe, rc); }
  constexpr uint32_t SUBFME(unsigned d, unsigned a, unsigned oe = 0, unsigned rc = 0) { return XO(d, a, 0, 232, oe, rc); }
  constexpr uint32_t NEG(unsigned d, unsigned a, unsigned oe = 0, unsigned rc = 0) { return XO(d, a, 0, 104, oe, rc); }
  constexpr uint32_t MULLW(unsigned d, unsigned a, unsigned b, unsigned oe = 0, unsigned rc = 0) { return XO(d, a, b, 235, oe, rc); }
  constexpr uint32_t DIVW(unsigned d, unsigned a, unsigned b, unsigned oe = 0, unsigned rc = 0) { return XO(d, a, b, 491, oe, rc); }
  constexpr uint32_t DIVWU(unsigned d, unsigned a, unsigned b, unsigned oe = 0, unsigned rc = 0) { return XO(d, a, b, 459, oe, rc); }
  // The compare field takes the top three bits of the d slot and l the lowest, so cr7 with l = 0
  // encodes as 28.
  constexpr uint32_t CMP(unsigned crf, unsigned l, unsigned a, unsigned b) { return X(31, crf << 2 | l, a, b, 0); }
  constexpr uint32_t CMPI(unsigned crf, unsigned a, int16_t v) { return D(11, crf << 2, a, (uint16_t)v); }
  constexpr uint32_t AND(unsigned a, unsigned s, unsigned b, unsigned rc = 0) { return X(31, s, a, b, 28, rc); }
  constexpr uint32_t OR(unsigned a, unsigned s, unsigned b, unsigned rc = 0) { return X(31, s, a, b, 444, rc); }
  constexpr uint32_t XOR(unsigned a, unsigned s, unsigned b, unsigned rc = 0) { return X(31, s, a, b, 316, rc); }
  constexpr uint32_t SLW(unsigned a, unsigned s, unsigned b, unsigned rc = 0) { return X(31, s, a, b, 24, rc); }
  constexpr uint32_t SRW(unsigned a, unsigned s, unsigned b, unsigned rc = 0) { return X(31, s, a, b, 536, rc); }
  constexpr uint32_t SRAW(unsigned a, unsigned s, unsigned b, unsigned rc = 0) { return X(31, s, a, b, 792, rc); }
  // The shift count is a constant placed in the slot of the b register.
  constexpr uint32_t SRAWI(unsigned a, unsigned s, unsigned sh, unsigned rc = 0) { return X(31, s, a, sh, 824, rc); }
  constexpr uint32_t RLWINM(unsigned a, unsigned s, unsigned sh, unsigned mb, unsigned me, unsigned rc = 0) { return M(21, s, a, sh, mb, me, rc); }

  // Branches.
  constexpr uint32_t B(int32_t disp, unsigned aa = 0, unsigned lk = 0) { return 18u << 26 | ((uint32_t)disp & 0x03FFFFFC) | aa << 1 | lk; }
  // The displacement is in bytes and loses its low two bits, where aa and lk go. Those two are not
  // masked and must be 0 or 1.
  constexpr uint32_t BC(unsigned bo, unsigned bi, int16_t disp, unsigned aa = 0, unsigned lk = 0)
  {
    return 16u << 26 | (bo & 31) << 21 | (bi & 31) << 16 | ((uint16_t)disp & 0xFFFC) | aa << 1 | lk;
  }
  constexpr uint32_t BCLR(unsigned bo, unsigned bi, unsigned lk = 0) { return X(19, bo, bi, 0, 16, lk); }
  // BO = 20 branches unconditionally, so BI is ignored: 0x4E800020.
  constexpr uint32_t BLR() { return BCLR(20, 0); }
  constexpr uint32_t BCCTR(unsigned bo, unsigned bi, unsigned lk = 0) { return X(19, bo, bi, 0, 528, lk); }
  // BO = 16 decrements CTR and branches while it is not zero, without testing a condition bit.
  constexpr uint32_t BDNZ(int16_t disp) { return BC(16, 0, disp); }

  // Loads and stores.
  constexpr uint32_t LWZ(unsigned d, unsigned a, int16_t disp) { return D(32, d, a, (uint16_t)disp); }
  // The update form writes the address back to a, so a must be neither 0 nor equal to d.
  constexpr uint32_t LWZU(unsigned d, unsigned a, int16_t disp) { return D(33, d, a, (uint16_t)disp); }
  constexpr uint32_t LBZ(unsigned d, unsigned a, int16_t disp) { return D(34, d, a, (uint16_t)disp); }
  constexpr uint32_t LBZU(unsigned d, unsigned a, int16_t disp) { return D(35, d, a, (uint16_t)disp); }
  // With a = 0 the displacement is the whole address. It is signed, so this reaches up to 0x7FFF
  // directly.
  constexpr uint32_t STW(unsigned s, unsigned a, int16_t disp) { return D(36, s, a, (uint16_t)disp); }
  constexpr uint32_t STWU(unsigned s, unsigned a, int16_t disp) { return D(37, s, a, (uint16_t)disp); }
  constexpr uint32_t STB(unsigned s, unsigned a, int16_t disp) { return D(38, s, a, (uint16_t)disp); }
  constexpr uint32_t LMW(unsigned d, unsigned a, int16_t disp) { return D(46, d, a, (uint16_t)disp); }
  // Stores s through r31, one word each, so STMW(29, ...) writes three words.
  constexpr uint32_t STMW(unsigned s, unsigned a, int16_t disp) { return D(47, s, a, (uint16_t)disp); }
  constexpr uint32_t LFD(unsigned d, unsigned a, int16_t disp) { return D(50, d, a, (uint16_t)disp); }
  constexpr uint32_t STFD(unsigned s, unsigned a, int16_t disp) { return D(54, s, a, (uint16_t)disp); }
  // nb is a byte count: 32 masks to 0, which the instruction reads as 32.
  constexpr uint32_t LSWI(unsigned d, unsigned a, unsigned nb) { return X(31, d, a, nb, 597); }
  constexpr uint32_t LSWX(unsigned d, unsigned a, unsigned b) { return X(31, d, a, b, 533); }
  constexpr uint32_t LWARX(unsigned d, unsigned a, unsigned b) { return X(31, d, a, b, 20); }
  // Rc is fixed at 1, because this instruction exists only in its recording form.
  constexpr uint32_t STWCX(unsigned s, unsigned a, unsigned b) { return X(31, s, a, b, 150, 1); }
  constexpr uint32_t DCBZ(unsigned a, unsigned b) { return X(31, 0, a, b, 1014); }

  // System.
  constexpr uint32_t MFSPR(unsigned d, unsigned spr) { return 31u << 26 | (d & 31) << 21 | SprField(spr) << 11 | 339u << 1; }
  // Takes the special register first and the source second, the reverse of MFSPR. The 10-bit field
  // fills both the a and b slots.
  constexpr uint32_t MTSPR(unsigned spr, unsigned s) { return 31u << 26 | (s & 31) << 21 | SprField(spr) << 11 | 467u << 1; }
  constexpr uint32_t MFTB(unsigned d, unsigned tbr) { return 31u << 26 | (d & 31) << 21 | SprField(tbr) << 11 | 371u << 1; }
  constexpr uint32_t MFMSR(unsigned d) { return X(31, d, 0, 0, 83); }
  constexpr uint32_t MTMSR(unsigned s) { return X(31, s, 0, 0, 146); }
  constexpr uint32_t MTSR(unsigned sr, unsigned s) { return X(31, s, sr & 15, 0, 210); }
  constexpr uint32_t MFSR(unsigned d, unsigned sr) { return X(31, d, sr & 15, 0, 595); }
  constexpr uint32_t MTSRIN(unsigned s, unsigned b) { return X(31, s, 0, b, 242); }
  constexpr uint32_t MFSRIN(unsigned d, unsigned b) { return X(31, d, 0, b, 659); }
  constexpr uint32_t RFI() { return X(19, 0, 0, 0, 50); }
  constexpr uint32_t SC() { return 17u << 26 | 2; }
  // to is a mask of trap conditions in the d slot; 4 traps on equality.
  constexpr uint32_t TW(unsigned to, unsigned a, unsigned b) { return X(31, to, a, b, 4); }
  constexpr uint32_t TWI(unsigned to, unsigned a, int16_t v) { return D(3, to, a, (uint16_t)v); }

  // Floating point (opcode 63, or 59 for single forms).
  constexpr uint32_t FA(unsigned op, unsigned xo, unsigned d, unsigned a, unsigned b, unsigned c = 0, unsigned rc = 0) { return A(op, d, a, b, c, xo, rc); }
  // For compares such as fcmpu, d carries the condition field shifted left by two, so cr1 is
  // passed as 4.
  constexpr uint32_t FX63(unsigned xo, unsigned d, unsigned a, unsigned b, unsigned rc = 0) { return X(63, d, a, b, xo, rc); }
}

#endif
