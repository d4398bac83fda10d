/*
 * Checks the disassembler by running hand-assembled instruction words through PPCDisassemble and
 * comparing the return code and both output strings with a table. Several words appear twice, with
 * and without simplification, to pin down both spellings. Relative branches also depend on the
 * address passed in, since their targets are printed as absolute addresses. A second test calls
 * PPCGetSPRName directly, with the register number in the swapped form that instructions use.
 */
#include "CPU/PowerPC/PPCDisasm.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
  // One call and what it must produce. A new row needs nothing but the word and its expected
  // texts, as the loop in the test below handles all rows alike.
  struct Case
  {
    uint32_t word;
    // Matters for relative branches: 0x4BFFFFFC at 0x1000 has a displacement of -4 and prints
    // 0x00000FFC. The absolute ba prints 0x00000100 whatever the address.
    uint32_t addr;
    // Selects extended mnemonics and folded operands. 0x3860FFFF is "addi r3,0,-0x01" when false
    // and "li r3,0xFFFFFFFF" when true; rlwinm turns its pair 0,29 into the mask 0xFFFFFFFC.
    bool simplify;
    // 0 for a valid instruction, 1 for an invalid form or no match. An invalid form still yields
    // its text: lswi r3,r4,32 loads eight registers, r3 to r10, and so overwrites its base r4. The
    // stswi with the same operands only reads them and returns 0.
    int result;
    const char *mnemonic;
    // Condition bits print as field and flag: bit 6 is cr1[eq], four bits per field. A base field
    // of 0 means the value zero, so a load without a base shows a plain address such as
    // 0xFFFFFFF0, with the displacement sign-extended.
    const char *operands;
  };

  // Words assembled by hand from the architecture's encodings.
  const Case cases[] = {
    // The edge cases: nop, a backward branch, an invalid update form, an unnamed SPR, no match.
    { 0x60000000, 0, true,  0, "nop", "" },
    { 0x60000000, 0, false, 0, "ori", "r0,r0,0x0000" },
    { 0x4BFFFFFC, 0x1000, false, 0, "b", "0x00000FFC" },
    { 0x84630000, 0, false, 1, "lwzu", "r3,0x00(r3)" },
    { 0x7C7C42A6, 0, false, 0, "mfspr", "r3,284" },
    { 0x00000000, 0, false, 1, "", "" },
    // Integer arithmetic with OE/Rc suffixes and immediates.
    { 0x7C632214, 0, false, 0, "add", "r3,r3,r4" },
    { 0x7C632615, 0, false, 0, "addo.", "r3,r3,r4" },
    { 0x3860FFFF, 0, false, 0, "addi", "r3,0,-0x01" },
    { 0x3863FFF0, 0, false, 0, "addi", "r3,r3,-0x10" },
    { 0x3860FFFF, 0, true,  0, "li", "r3,0xFFFFFFFF" },
    { 0x3C601234, 0, true,  0, "li", "r3,0x12340000" },
    { 0x3C641234, 0, true,  0, "addi", "r3,r4,0x12340000" },
    { 0x3C641234, 0, false, 0, "addis", "r3,r4,0x1234" },
    { 0x7C6401D4, 0, false, 0, "addme", "r3,r4" },
    { 0x7C641850, 0, true,  0, "sub", "r3,r3,r4" },
    { 0x7C641850, 0, false, 0, "subf", "r3,r4,r3" },
    { 0x1C640010, 0, false, 0, "mulli", "r3,r4,0x10" },
    { 0x7C641896, 0, false, 0, "mulhw", "r3,r4,r3" },
    // Logic, shifts and rotates.
    { 0x7C832378, 0, true,  0, "mr", "r3,r4" },
    { 0x7C832379, 0, true,  0, "mr.", "r3,r4" },
    { 0x7C832378, 0, false, 0, "or", "r3,r4,r4" },
    { 0x7C8320F8, 0, true,  0, "not", "r3,r4" },
    { 0x70830FF0, 0, false, 0, "andi.", "r3,r4,0x0FF0" },
    { 0x6483ABCD, 0, true,  0, "ori", "r3,r4,0xABCD0000" },
    { 0x7C830034, 0, false, 0, "cntlzw", "r3,r4" },
    { 0x7C831E70, 0, false, 0, "srawi", "r3,r4,3" },
    { 0x5483103A, 0, false, 0, "rlwinm", "r3,r4,2,0,29" },
    { 0x5483103A, 0, true,  0, "rlwinm", "r3,r4,2,0xFFFFFFFC" },
    { 0x5483063E, 0, true,  0, "and", "r3,r4,0x000000FF" },
    { 0x5083F706, 0, true,  0, "rlwimi", "r3,r4,30,0xF000000F" },
    { 0x5083F00E, 0, true,  0, "rlwimi", "r3,r4,30,0xFF000000" },
    { 0x5C83283F, 0, false, 0, "rlwnm.", "r3,r4,r5,0,31" },
    // Compares and condition-register logic.
    { 0x2C830010, 0, false, 0, "cmpi", "cr1,0,r3,0x10" },
    { 0x28830010, 0, false, 0, "cmpli", "cr1,0,r3,0x0010" },
    { 0x7F832000, 0, false, 0, "cmp", "cr7,0,r3,r4" },
    { 0x4C221A02, 0, false, 0, "crand", "cr0[gt],cr0[eq],cr0[so]" },
    { 0x4D880000, 0, false, 0, "mcrf", "cr3,cr2" },
    // Branches.
    { 0x4BFFFFFD, 0x1000, false, 0, "bl", "0x00000FFC" },
    { 0x48000102, 0x1000, false, 0, "ba", "0x00000100" },
    { 0x41820010, 0x2000, false, 0, "bc", "0x0C,cr0[eq],0x00002010" },
    { 0x41820010, 0x2000, true,  0, "bt", "cr0[eq],0x00002010" },
    { 0x40860011, 0x2000, true,  0, "bfl", "cr1[eq],0x00002010" },
    { 0x4200FFF8, 0x2000, false, 0, "bc", "0x10,0,0x00001FF8" },
    { 0x4E800020, 0, false, 0, "bclr", "0x14,0" },
    { 0x4D820421, 0, false, 0, "bcctrl", "0x0C,cr0[eq]" },
    { 0x44000002, 0, false, 0, "sc", "" },
    { 0x4C000064, 0, false, 0, "rfi", "" },
    // Loads and stores.
    { 0x80640008, 0, false, 0, "lwz", "r3,0x08(r4)" },
    { 0x80600010, 0, false, 0, "lwz", "r3,0x00000010" },
    { 0x8060FFF0, 0, false, 0, "lwz", "r3,0xFFFFFFF0" },
    { 0x9421FFF0, 0, false, 0, "stwu", "r1,-0x10(r1)" },
    { 0x94200000, 0, false, 1, "stwu", "r1,0x00(r0)" },
    { 0x7C64282E, 0, false, 0, "lwzx", "r3,r4,r5" },
    { 0x7C60282E, 0, false, 0, "lwzx", "r3,0,r5" },
    { 0x7C64286E, 0, false, 0, "lwzux", "r3,r4,r5" },
    { 0x7C64292D, 0, false, 0, "stwcx.", "r3,r4,r5" },
    { 0xBBC1FFF8, 0, false, 0, "lmw", "r30,-0x08(r1)" },
    { 0x7C6404AA, 0, false, 1, "lswi", "r3,r4,32" },
    { 0x7C6424AA, 0, false, 0, "lswi", "r3,r4,4" },
    { 0x7FE004AA, 0, false, 1, "lswi", "r31,0,32" },
    { 0x7C6324AA, 0, false, 1, "lswi", "r3,r3,4" },
    { 0x7C6414AA, 0, false, 0, "lswi", "r3,r4,2" },
    { 0x7C64242A, 0, false, 0, "lswx", "r3,r4,r4" },
    { 0x7C641C2A, 0, false, 1, "lswx", "r3,r4,r3" },
    { 0x7C6405AA, 0, false, 0, "stswi", "r3,r4,32" },
    // Floating point.
    { 0xC8240010, 0, false, 0, "lfd", "f1,0x10(r4)" },
    { 0xC4240010, 0, false, 0, "lfsu", "f1,0x10(r4)" },
    { 0xC4200010, 0, false, 1, "lfsu", "f1,0x10(r0)" },
    { 0x7C2404AE, 0, false, 0, "lfdx", "f1,r4,r0" },
    { 0x7C2007AE, 0, false, 0, "stfiwx", "f1,0,r0" },
    { 0xFC22182A, 0, false, 0, "fadd", "f1,f2,f3" },
    { 0xEC2200F2, 0, false, 0, "fmuls", "f1,f2,f3" },
    { 0xFC2220FB, 0, false, 0, "fmadd.", "f1,f2,f3,f4" },
    { 0xFC20101E, 0, false, 0, "fctiwz", "f1,f2" },
    { 0xFC811000, 0, false, 0, "fcmpu", "cr1,f1,f2" },
    { 0xFC20048E, 0, false, 0, "mffs", "f1" },
    { 0xFC60008C, 0, false, 0, "mtfsb0", "fpscr[3]" },
    { 0xFF80F10C, 0, false, 0, "mtfsfi", "cr7,0xF" },
    { 0xFDFE0D8E, 0, false, 0, "mtfsf", "0xFF,f1" },
    // System and cache.
    { 0x7C6000A6, 0, false, 0, "mfmsr", "r3" },
    { 0x7C6803A6, 0, false, 0, "mtspr", "lr,r3" },
    { 0x7C7A02A6, 0, false, 0, "mfspr", "r3,srr0" },
    { 0x7C70FAA6, 0, false, 0, "mfspr", "r3,hid0" },
    { 0x7C6C42E6, 0, false, 0, "mftb", "r3,tbl" },
    { 0x7C6FF120, 0, false, 0, "mtcrf", "0xFF,r3" },
    { 0x7C6304A6, 0, false, 0, "mfsr", "r3,sr3" },
    { 0x7C0027EC, 0, false, 0, "dcbz", "0,r4" },
    { 0x7C0327EC, 0, false, 0, "dcbz", "r3,r4" },
    { 0x7C0004AC, 0, false, 0, "sync", "" },
    { 0x7C002264, 0, false, 0, "tlbie", "r4" },
    { 0x7C0027A4, 0, false, 0, "tlbld", "r4" },
    { 0x7C832008, 0, false, 0, "tw", "4,r3,r4" },
    { 0x0C830010, 0, false, 0, "twi", "4,r3,0x10" },
    // Reserved bits set: no entry matches.
    { 0x7C64282F, 0, false, 1, "", "" },
  };
}

TEST(PPCDisassembler, WordsToTexts)
{
  for (const Case &c : cases)
  {
    // Filled beforehand so that rows expecting empty strings prove that the call writes a
    // terminator even when nothing matches.
    char mnemonic[PPC_DISASM_MNEMONIC_SIZE] = "junk";
    char operands[PPC_DISASM_OPERAND_SIZE] = "junk";
    int result = PPCDisassemble(c.word, c.addr, mnemonic, operands, c.simplify);
    // Names the failing word, since all rows share the same three checks.
    SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
    EXPECT_EQ(c.result, result);
    EXPECT_STREQ(c.mnemonic, mnemonic);
    EXPECT_STREQ(c.operands, operands);
  }
}

// Covers named registers and the fallback: a number without a name, such as 284, is printed in
// decimal.
TEST(PPCDisassembler, SPRNamesAppendOrNumber)
{
  const struct { uint32_t spr; const char *text; } cases[] = {
    { 1, "xer" }, { 8, "lr" }, { 9, "ctr" }, { 22, "dec" }, { 272, "sprg0" }, { 287, "pvr" },
    { 531, "ibat1l" }, { 543, "dbat3l" }, { 1008, "hid0" }, { 1013, "dabr" }, { 284, "284" },
    { 0, "0" },
  };
  for (const auto &c : cases)
  {
    // PPCGetSPRName appends to the string already in the buffer, so the buffer must hold a
    // terminated one. The prefix has to survive the call.
    char buf[PPC_DISASM_OPERAND_SIZE] = "x=";
    // Instructions store the two 5-bit halves of the number swapped. 272 has 16 as its low half
    // and 8 as its high half, giving a field of 16 * 32 + 8 = 520.
    uint32_t field = ((c.spr & 0x1F) << 5) | (c.spr >> 5);
    PPCGetSPRName(buf, field);
    EXPECT_EQ(std::string("x=") + c.text, buf) << "spr " << c.spr;
  }
}
