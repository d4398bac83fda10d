// Boundary values of the instruction set on data registers: one table of
// cases, each an instruction with D0, D1 and the condition codes before and
// after, its cycle count and, for traps and branches, where it continues.

#include "M68KTestSupport.h"

using namespace M68KTest;

namespace
{
  // Zero works as a marker because Run swaps it for the address after the code, so a case that
  // really continues at address 0 cannot be written with it.
  constexpr uint32_t Next = 0; // wantPC: the word after the code

  // The rows fill this aggregate by position, so a new field belongs at the end with a default
  // value. One inserted among the uint32_t fields would shift the values of the existing rows, and
  // the result could still compile.
  struct RegCase
  {
    const char *name;
    // The opcode word comes first, then its extension words. Their count matters too: with Next,
    // the three words of ANDI_L_register put the expected PC at ResetPC + 6.
    std::vector<uint16_t> code;
    // Both registers are set in full, so the bits above the operand size show whether a byte or
    // word instruction leaves them alone: adding 0x01 to 0xAAAAAA7F as a byte must give
    // 0xAAAAAA80. Run ORs ccr into the status register, so it may hold condition code bits and
    // nothing else.
    uint32_t d0, d1, ccr;
    // A row states all three results, including those that must stay as they were. DIVU_overflow,
    // for one, expects its dividend 0x10000 back in D1.
    uint32_t wantD0, wantD1, wantCCR;
    // Covers exception entry as well as the instruction: CHK takes 10 cycles in bounds and 50 when
    // it traps.
    int cycles;
    // An absolute address, not a displacement. A branch counts from the word after its opcode, so
    // BEQ_B_taken with displacement 6 lands at ResetPC + 2 + 6 = ResetPC + 8.
    uint32_t wantPC = Next;
  };

  // GoogleTest finds this operator by argument-dependent lookup when it prints a parameter, so it
  // has to stay in the namespace of RegCase. Without it a failing case would be shown as the raw
  // bytes of the struct.
  std::ostream &operator<<(std::ostream &os, const RegCase &c)
  {
    return os << c.name;
  }

  // The five instantiations below all feed this one suite, each under its own prefix, so a case
  // name has to be unique within its group but not across groups.
  class RegisterCases : public CCoreFixture, public ::testing::WithParamInterface<RegCase>
  {
  };

  // Runs one instruction and checks the whole outcome. The checks are EXPECT rather than ASSERT,
  // so a case with a wrong cycle count still reports its registers, flags and PC.
  TEST_P(RegisterCases, Run)
  {
    const RegCase &c = GetParam();
    // Words go to consecutive even addresses from ResetPC. The PC itself is not set here, so the
    // fixture must have left it at ResetPC.
    for (unsigned i = 0; i < c.code.size(); i++)
      bus.Poke16(ResetPC + 2 * i, c.code[i]);
    // 0x2700 is supervisor mode with interrupt mask 7 and tracing off. RESET_instruction depends
    // on the supervisor bit, since in user mode that opcode takes a privilege violation instead of
    // running.
    SetSR(0x2700 | c.ccr);
    SetD(0, c.d0);
    SetD(1, c.d1);
    // This check does the work as well as the comparison: Step runs the instruction, so the reads
    // of D, CCR and PC have to stay below it.
    EXPECT_EQ(Step(), c.cycles);
    EXPECT_EQ(D(0), c.wantD0);
    EXPECT_EQ(D(1), c.wantD1);
    // X is compared together with N, Z, V and C, which is how rows such as CMP_B_keeps_X and
    // TST_L_keeps_X catch an instruction that touches it by mistake.
    EXPECT_EQ(CCR(), c.wantCCR);
    // For a case without its own wantPC the code length decides: DBF_expires has two words and
    // must end at ResetPC + 4, while DBF_branches names ResetPC + 0x12, which is 2 for the opcode
    // plus the displacement 0x10.
    EXPECT_EQ(PC(), c.wantPC == Next ? ResetPC + 2 * static_cast<uint32_t>(c.code.size()) : c.wantPC);
  }

  // GoogleTest accepts letters, digits and underscores in a parameter name and requires names to
  // be unique in an instantiation. Because other characters turn into underscores, "A-B" and "A_B"
  // would collide.
  std::string CaseName(const ::testing::TestParamInfo<RegCase> &info)
  {
    std::string name = info.param.name;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (char &ch : name)
      if (!std::isalnum(static_cast<unsigned char>(ch)))
        ch = '_';
    return name;
  }

  // ---- Integer arithmetic ----
  INSTANTIATE_TEST_SUITE_P(
    Arithmetic, RegisterCases,
    ::testing::Values(
      RegCase{ "ADD_B_overflow_keeps_upper_bits", { 0xD200 }, 0x01, 0xAAAAAA7F, 0, 0x01, 0xAAAAAA80, N | V, 4 },
      RegCase{ "ADDQ_B_8_carries", { 0x5001 }, 0, 0xF8, 0, 0, 0x00, X | Z | C, 4 },
      RegCase{ "SUBQ_B_8_of_8", { 0x5101 }, 0, 0x08, N, 0, 0, Z, 4 },
      RegCase{ "SUBX_L_zero_with_X", { 0x9380 }, 0, 0, X | Z, 0, 0xFFFFFFFF, X | N | C, 8 },
      RegCase{ "NEG_B_most_negative", { 0x4400 }, 0x80, 0, 0, 0x80, 0, X | N | V | C, 4 },
      RegCase{ "NEG_B_zero", { 0x4400 }, 0, 0, X | C, 0, 0, Z, 4 },
      RegCase{ "NEG_L_register", { 0x4480 }, 1, 0, 0, 0xFFFFFFFF, 0, X | N | C, 6 },
      RegCase{ "NEGX_B_zero_with_X", { 0x4000 }, 0, 0, X | Z, 0xFF, 0, X | N | C, 4 },
      RegCase{ "ADDX_B_zero_keeps_Z_set", { 0xD300 }, 0, 0, Z, 0, 0, Z, 4 },
      RegCase{ "ADDX_B_zero_keeps_Z_clear", { 0xD300 }, 0, 0, 0, 0, 0, 0, 4 },
      RegCase{ "ADDX_L_carry_in", { 0xD380 }, 0xFFFFFFFF, 0, X | Z, 0xFFFFFFFF, 0, X | Z | C, 8 },
      RegCase{ "TST_L_keeps_X", { 0x4A80 }, 0x80000000, 0, X | V | C, 0x80000000, 0, X | N, 4 },
      RegCase{ "CMP_B_keeps_X", { 0xB200 }, 1, 0x101, X, 1, 0x101, X | Z, 4 },
      RegCase{ "CMP_W_borrow", { 0xB240 }, 2, 1, 0, 2, 1, N | C, 4 },
      RegCase{ "CMP_L_overflow", { 0xB280 }, 1, 0x80000000, 0, 1, 0x80000000, V, 6 }),
    CaseName);

  // ---- Multiply, divide, BCD, CHK ----
  constexpr uint32_t ChkHandler = HandlerOf(6);
  // D0 is the source and D1 the destination, except for NBCD, which works on D0. Divisions leave
  // the remainder in the upper word and the quotient in the lower: 10 / 3 gives 0x00010003, and -7
  // / 2 gives quotient -3 and remainder -1, so 0xFFFFFFFD. A quotient that does not fit sets V and
  // leaves D1 alone. In ABCD_not_decimal the low digits 15 + 15 = 30 exceed 9, so 6 is added: 36
  // is 0x24. CHK compares the low word of D1 with D0, so 0xFFFF0005 passes a bound of 5.
  INSTANTIATE_TEST_SUITE_P(
    MulDivBcd, RegisterCases,
    ::testing::Values(
      RegCase{ "MULU_FFFF_squared", { 0xC2C0 }, 0xFFFF, 0x1234FFFF, 0, 0xFFFF, 0xFFFE0001, N, 54 },
      RegCase{ "MULS_minus_one_squared", { 0xC3C0 }, 0xFFFF, 0x1234FFFF, 0, 0xFFFF, 1, 0, 54 },
      RegCase{ "MULU_zero", { 0xC2C0 }, 0, 0xFFFFFFFF, N | V | C, 0, 0, Z, 54 },
      RegCase{ "DIVU_quotient_and_remainder", { 0x82C0 }, 3, 10, 0, 3, 0x00010003, 0, 140 },
      RegCase{ "DIVU_overflow", { 0x82C0 }, 1, 0x10000, N | Z | C, 1, 0x10000, N | Z | V, 140 },
      RegCase{ "DIVU_largest_quotient", { 0x82C0 }, 1, 0xFFFF, 0, 1, 0xFFFF, N, 140 },
      RegCase{ "DIVS_negative_dividend", { 0x83C0 }, 2, 0xFFFFFFF9, 0, 2, 0xFFFFFFFD, N, 158 },
      RegCase{ "DIVS_overflow_32768", { 0x83C0 }, 1, 0x8000, 0, 1, 0x8000, V, 158 },
      RegCase{ "DIVS_most_negative_by_minus_one_overflows", { 0x83C0 }, 0xFFFF, 0x80000000, Z | C, 0xFFFF,
               0x80000000, Z | V, 158 },
      RegCase{ "DIVS_quotient_minus_32768_fits", { 0x83C0 }, 1, 0xFFFF8000, 0, 1, 0x00008000, N, 158 },
      RegCase{ "DIVS_zero_quotient", { 0x83C0 }, 0x10, 0x0F, N, 0x10, 0x000F0000, Z, 158 },
      RegCase{ "ABCD_99_plus_01", { 0xC300 }, 0x01, 0x99, Z, 0x01, 0x00, X | Z | C, 6 },
      RegCase{ "ABCD_45_plus_45", { 0xC300 }, 0x45, 0x45, 0, 0x45, 0x90, N | V, 6 },
      RegCase{ "ABCD_not_decimal", { 0xC300 }, 0x0F, 0x0F, 0, 0x0F, 0x24, 0, 6 },
      RegCase{ "ABCD_with_X", { 0xC300 }, 0x19, 0x29, X, 0x19, 0x49, 0, 6 },
      RegCase{ "SBCD_00_minus_01", { 0x8300 }, 0x01, 0x00, 0, 0x01, 0x99, X | N | C, 6 },
      RegCase{ "SBCD_10_minus_01", { 0x8300 }, 0x01, 0x10, 0, 0x01, 0x09, 0, 6 },
      RegCase{ "NBCD_20", { 0x4800 }, 0x20, 0, 0, 0x80, 0, X | N | V | C, 6 },
      RegCase{ "NBCD_01", { 0x4800 }, 0x01, 0, 0, 0x99, 0, X | N | C, 6 },
      RegCase{ "NBCD_zero_without_X", { 0x4800 }, 0x1200, 0, Z | C, 0x1200, 0, N | Z, 6 },
      RegCase{ "NBCD_zero_with_X", { 0x4800 }, 0, 0, X | Z, 0x99, 0, X | N | C, 6 },
      RegCase{ "CHK_in_bounds_zero", { 0x4380 }, 5, 0, N | V | C, 5, 0, N | Z, 10 },
      RegCase{ "CHK_in_bounds_upper", { 0x4380 }, 5, 0xFFFF0005, 0, 5, 0xFFFF0005, 0, 10 },
      RegCase{ "CHK_negative_traps", { 0x4380 }, 5, 0xFFFF, 0, 5, 0xFFFF, N, 50, ChkHandler },
      RegCase{ "CHK_above_bound_traps", { 0x4380 }, 5, 6, N, 5, 6, 0, 50, ChkHandler },
      RegCase{ "CHK_negative_bound_traps", { 0x4380 }, 0xFFFF, 0, N, 0xFFFF, 0, Z, 50, ChkHandler }),
    CaseName);

  // ---- Logical, shift, rotate, bit ----
  INSTANTIATE_TEST_SUITE_P(
    LogicShiftBit, RegisterCases,
    ::testing::Values(
      RegCase{ "AND_B_keeps_upper_bits", { 0xC200 }, 0x0F, 0xFFFFFF3C, 0, 0x0F, 0xFFFFFF0C, 0, 4 },
      RegCase{ "AND_L_register", { 0xC280 }, 0xF0F0F0F0, 0x8F0F0F0F, V | C, 0xF0F0F0F0, 0x80000000, N, 8 },
      RegCase{ "NOT_W_keeps_upper_bits", { 0x4641 }, 0, 0x12340000, 0, 0, 0x1234FFFF, N, 4 },
      RegCase{ "EOR_L_self_is_zero", { 0xB180 }, 0x1234, 0, X | N | V | C, 0, 0, X | Z, 8 },
      RegCase{ "ANDI_L_register", { 0x0281, 0x0F0F, 0x0F0F }, 0, 0xFFFFFFFF, 0, 0, 0x0F0F0F0F, 0, 14 },
      RegCase{ "ORI_L_register", { 0x0081, 0x8000, 0x0000 }, 0, 1, 0, 0, 0x80000001, N, 16 },
      RegCase{ "EORI_L_register", { 0x0A81, 0xFFFF, 0xFFFF }, 0, 0xFFFFFFFF, 0, 0, 0, Z, 16 },
      RegCase{ "LSL_B_by_8", { 0xE129 }, 8, 0xFFFFFF01, 0, 8, 0xFFFFFF00, X | Z | C, 22 },
      RegCase{ "LSL_B_by_9", { 0xE129 }, 9, 0xFFFFFF01, X | C, 9, 0xFFFFFF00, Z, 24 },
      RegCase{ "LSR_L_by_32", { 0xE0A9 }, 32, 0x80000000, 0, 32, 0, X | Z | C, 72 },
      RegCase{ "LSR_L_by_33", { 0xE0A9 }, 33, 0x80000000, X | C, 33, 0, Z, 74 },
      RegCase{ "ASR_W_by_40", { 0xE061 }, 40, 0x00008000, 0, 40, 0x0000FFFF, X | N | C, 86 },
      RegCase{ "ASR_B_immediate_1", { 0xE201 }, 0, 0x81, 0, 0, 0xC0, X | N | C, 8 },
      RegCase{ "ASL_B_1_sets_V", { 0xE301 }, 0, 0x40, 0, 0, 0x80, N | V, 8 },
      RegCase{ "ASL_B_by_8", { 0xE121 }, 8, 0xFF, 0, 8, 0, X | Z | V | C, 22 },
      RegCase{ "ASL_B_by_9", { 0xE121 }, 9, 0xFF, X | C, 9, 0, Z | V, 24 },
      RegCase{ "ASL_W_1_of_C000_no_V", { 0xE341 }, 0, 0xC000, 0, 0, 0x8000, X | N | C, 8 },
      RegCase{ "ASL_L_by_31_sign_changes", { 0xE1A1 }, 31, 0x00000001, 0, 31, 0x80000000, N | V, 70 },
      RegCase{ "count_64_is_zero", { 0xE1A9 }, 64, 0x1234, X | V | C, 64, 0x1234, X, 8 },
      RegCase{ "count_128_is_zero", { 0xE0A9 }, 128, 0x80000000, V | C, 128, 0x80000000, N, 8 },
      RegCase{ "ROXL_B_by_9", { 0xE131 }, 9, 0x5A, X, 9, 0x5A, X | C, 24 },
      RegCase{ "ROXL_B_by_1_through_X", { 0xE131 }, 1, 0x80, X, 1, 0x01, X | C, 8 },
      RegCase{ "ROXR_W_by_0_with_X", { 0xE071 }, 0, 0x1234, X, 0, 0x1234, X | C, 6 },
      RegCase{ "ROXR_B_immediate_1", { 0xE211 }, 0, 0x01, 0, 0, 0x00, X | Z | C, 8 },
      RegCase{ "ROXL_L_by_63", { 0xE1B1 }, 63, 0, 0, 63, 0, Z, 134 },
      RegCase{ "ROL_L_by_32", { 0xE1B9 }, 32, 0x80000001, 0, 32, 0x80000001, N | C, 72 },
      RegCase{ "ROL_W_by_4_keeps_X", { 0xE179 }, 4, 0x12341234, X, 4, 0x12342341, X | C, 14 },
      RegCase{ "ROR_B_by_8", { 0xE019 }, 0, 0x80, 0, 0, 0x80, N | C, 22 },
      RegCase{ "BTST_register_modulo_32", { 0x0101 }, 33, 0x2, Z, 33, 0x2, 0, 6 },
      RegCase{ "BTST_clear_bit", { 0x0101 }, 0, 0x2, 0, 0, 0x2, Z, 6 },
      RegCase{ "BTST_D0_immediate_013C", { 0x013C, 0x0004 }, 10, 0, Z, 10, 0, 0, 8 },
      RegCase{ "BSET_static_31", { 0x08C1, 0x001F }, 0, 0, 0, 0, 0x80000000, Z, 12 },
      RegCase{ "BSET_static_7", { 0x08C1, 0x0007 }, 0, 0, 0, 0, 0x80, Z, 12 },
      RegCase{ "BCLR_dynamic_low_bit", { 0x0181 }, 3, 0x8, Z, 3, 0, 0, 10 },
      RegCase{ "BCLR_dynamic_high_bit", { 0x0181 }, 20, 0x100000, Z, 20, 0, 0, 10 },
      RegCase{ "BCHG_dynamic", { 0x0141 }, 36, 0, 0, 36, 0x10, Z, 8 },
      RegCase{ "TAS_register_bit_7_only", { 0x4AC1 }, 0, 0x12345601, V | C, 0, 0x12345681, 0, 4 },
      RegCase{ "TAS_register_zero", { 0x4AC1 }, 0, 0, 0, 0, 0x80, Z, 4 }),
    CaseName);

  // ---- Data movement ----
  INSTANTIATE_TEST_SUITE_P(
    Move, RegisterCases,
    ::testing::Values(
      RegCase{ "SWAP", { 0x4841 }, 0, 0x0000FFFF, V | C, 0, 0xFFFF0000, N, 4 },
      RegCase{ "EXT_W", { 0x4881 }, 0, 0x12340080, 0, 0, 0x1234FF80, N, 4 },
      RegCase{ "EXT_L", { 0x48C1 }, 0, 0x12348000, 0, 0, 0xFFFF8000, N, 4 },
      RegCase{ "EXT_L_zero", { 0x48C1 }, 0, 0x12340000, N, 0, 0, Z, 4 },
      RegCase{ "MOVEQ_minus_one", { 0x72FF }, 0, 0, Z, 0, 0xFFFFFFFF, N, 4 },
      RegCase{ "MOVE_B_immediate_zero_keeps_upper_bytes", { 0x123C, 0x0000 }, 0, 0xFFFFFFFF, N, 0, 0xFFFFFF00, Z, 8 },
      RegCase{ "MOVE_B_immediate_low_byte", { 0x123C, 0x1280 }, 0, 0, 0, 0, 0x80, N, 8 },
      RegCase{ "MOVE_W_keeps_X", { 0x3200 }, 0x8000, 0, X | V | C, 0x8000, 0x8000, X | N, 4 },
      RegCase{ "EXG_D0_D1", { 0xC141 }, 1, 2, 0, 2, 1, 0, 6 }),
    CaseName);

  // ---- Program control ----
  INSTANTIATE_TEST_SUITE_P(
    Control, RegisterCases,
    ::testing::Values(
      RegCase{ "SEQ_true", { 0x57C1 }, 0, 0x12345600, Z, 0, 0x123456FF, Z, 6 },
      RegCase{ "SEQ_false", { 0x57C1 }, 0, 0x123456AA, 0, 0, 0x12345600, 0, 4 },
      RegCase{ "ST", { 0x50C1 }, 0, 0, 0, 0, 0xFF, 0, 6 },
      RegCase{ "SF", { 0x51C1 }, 0, 0xFF, 0, 0, 0, 0, 4 },
      RegCase{ "SGT_with_N_and_V", { 0x5EC1 }, 0, 0, N | V, 0, 0xFF, N | V, 6 },
      RegCase{ "SLE_with_N_only", { 0x5FC1 }, 0, 0, N, 0, 0xFF, N, 6 },
      RegCase{ "SHI_with_C", { 0x52C1 }, 0, 0xFF, C, 0, 0, C, 4 },
      RegCase{ "DBF_expires", { 0x51C9, 0x0010 }, 0, 0x12340000, 0, 0, 0x1234FFFF, 0, 14 },
      RegCase{ "DBF_branches", { 0x51C9, 0x0010 }, 0, 0x12340001, 0, 0, 0x12340000, 0, 10, ResetPC + 0x12 },
      RegCase{ "DBNE_condition_true", { 0x56C9, 0x0010 }, 0, 5, 0, 0, 5, 0, 12 },
      RegCase{ "DBT_only_skips", { 0x50C9, 0x0010 }, 0, 5, 0, 0, 5, 0, 12 },
      RegCase{ "BEQ_B_not_taken", { 0x6706 }, 0, 0, 0, 0, 0, 0, 8 },
      RegCase{ "BEQ_B_taken", { 0x6706 }, 0, 0, Z, 0, 0, Z, 10, ResetPC + 8 },
      RegCase{ "BNE_W_not_taken", { 0x6600, 0x0100 }, 0, 0, Z, 0, 0, Z, 12 },
      RegCase{ "BNE_W_taken", { 0x6600, 0x0100 }, 0, 0, 0, 0, 0, 0, 10, ResetPC + 0x102 },
      RegCase{ "BLT_B_backwards", { 0x6DFC }, 0, 0, N, 0, 0, N, 10, ResetPC - 2 },
      RegCase{ "TRAPV_clear", { 0x4E76 }, 0, 0, 0, 0, 0, 0, 4 },
      RegCase{ "TRAPV_set", { 0x4E76 }, 0, 0, V, 0, 0, V, 38, HandlerOf(7) },
      RegCase{ "RESET_instruction", { 0x4E70 }, 1, 2, X | C, 1, 2, X | C, 132 },
      RegCase{ "NOP", { 0x4E71 }, 1, 2, N, 1, 2, N, 4 },
      RegCase{ "ORI_to_CCR", { 0x003C, 0xFF11 }, 0, 0, C, 0, 0, X | C, 20 },
      RegCase{ "ANDI_to_CCR", { 0x023C, 0x0005 }, 0, 0, X | N | Z | V | C, 0, 0, Z | C, 20 },
      RegCase{ "EORI_to_CCR", { 0x0A3C, 0x001F }, 0, 0, X | C, 0, 0, N | Z | V, 20 },
      RegCase{ "MOVE_to_CCR", { 0x44C0 }, 0xFF0A, 0, X, 0xFF0A, 0, N | V, 12 }),
    CaseName);
}
