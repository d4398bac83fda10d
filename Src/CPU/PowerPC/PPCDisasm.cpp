/*
 * Turns one 32-bit PowerPC instruction word into mnemonic and operand text in two caller-supplied
 * buffers. A linear scan of a static pattern table picks the first entry whose fixed bits equal
 * those of the word; that entry supplies the base name, an operand format number and rule flags.
 * The word is then split into fields, and either the simplified writer or the plain suffix and
 * operand writers append the text. The buffers carry the state between steps: each append starts
 * at the current terminator, so the register-name helper can write into the same operand buffer.
 * Validity is judged last, so an invalid form yields both text and a failing result.
 */
#include "CPU/PowerPC/PPCDisasm.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
  // Operand fields of the instruction word.
  constexpr uint32_t F_D = 0x03E00000;    // rD, rS, frD, crbD, TO, BO
  constexpr uint32_t F_A = 0x001F0000;    // rA, frA, crbA, BI
  constexpr uint32_t F_B = 0x0000F800;    // rB, frB, crbB, SH, NB
  constexpr uint32_t F_C = 0x000007C0;    // frC, MB
  constexpr uint32_t F_ME = 0x0000003E;   // ME
  constexpr uint32_t F_IMM = 0x0000FFFF;  // 16-bit immediate or displacement
  constexpr uint32_t F_CRFD = 0x03800000; // crfD
  constexpr uint32_t F_CRFS = 0x001C0000; // crfS
  constexpr uint32_t F_L = 0x00200000;    // compare length bit
  // Spans the same ten bits as F_A and F_B together, because the register number is split into two
  // 5-bit halves.
  constexpr uint32_t F_SPR = 0x001FF800;  // SPR/TBR field
  constexpr uint32_t F_SR = 0x000F0000;   // segment register number
  constexpr uint32_t F_CRM = 0x000FF000;  // mtcrf field mask
  constexpr uint32_t F_FM = 0x01FE0000;   // mtfsf field mask
  constexpr uint32_t F_U = 0x0000F000;    // mtfsfi immediate
  // Shares bit 0 with F_LK, so the bit alone does not say whether to print "." or "l"; the flags
  // of the table entry decide.
  constexpr uint32_t F_RC = 0x00000001;
  // Lies inside F_C, so in the four-operand float forms this bit belongs to frC. An entry must
  // carry the OE flag before the bit may be read as an overflow request.
  constexpr uint32_t F_OE = 0x00000400;
  constexpr uint32_t F_LK = 0x00000001;
  constexpr uint32_t F_AA = 0x00000002;

  constexpr uint32_t DAB = F_D | F_A | F_B;
  constexpr uint32_t DAIMM = F_D | F_A | F_IMM;

  // Per-entry rules. The first four permit a suffix when the matching bit is set in the word; the
  // other four select the checks made by IsValidForm.
  enum Flags : uint32_t
  {
    OE = 0x01,
    RC = 0x02,
    LK = 0x04,
    AA = 0x08,
    // The base register receives the updated address, so it may be neither 0 nor the register
    // being loaded.
    LOAD_UPDATE = 0x10,
    // Rejects a base of 0 and nothing else. The floating-point update loads use it too, since
    // their target is an f register and cannot collide with the base.
    STORE_UPDATE = 0x20,
    // Set for the load alone: the string store reads its registers, so an overlap with the base
    // destroys nothing.
    LSWI = 0x40,
    LSWX = 0x80
  };

  struct Entry
  {
    const char *mnemonic;
    // Required value of the bits outside variable. A 1 here that is also set in variable would
    // make the entry impossible to match, because those bits are cleared before the comparison.
    uint32_t match;
    // Bits that may hold anything. Every other bit is compared, so a reserved bit set in the word
    // prevents a match.
    uint32_t variable;
    // Selects the case in AppendOperands; 0 falls to the default there and prints no operands.
    int format;
    uint32_t flags;
  };

  constexpr uint32_t P(uint32_t op) { return op << 26; }
  // The extended opcode starts at bit 1, leaving bit 0 for the record or link bit. For example
  // X(31, 266) is 0x7C000214.
  constexpr uint32_t X(uint32_t op, uint32_t xo) { return (op << 26) | (xo << 1); }

  // Scanned from the top until a match. Where a bit is part of the instruction's identity it goes
  // into match and stays out of variable: "stwcx." needs bit 0 set and "sc" needs bit 1 set. Names
  // that already end in "." carry no RC flag, so the dot is not printed twice.
  constexpr Entry table[] = {
    { "add",     X(31, 266), DAB | F_OE | F_RC,              10, OE | RC },
    { "addc",    X(31, 10),  DAB | F_OE | F_RC,              10, OE | RC },
    { "adde",    X(31, 138), DAB | F_OE | F_RC,              10, OE | RC },
    { "addi",    P(14),      DAIMM,                           3, 0 },
    { "addic",   P(12),      DAIMM,                           5, 0 },
    { "addic.",  P(13),      DAIMM,                           5, 0 },
    { "addis",   P(15),      DAIMM,                           4, 0 },
    { "addme",   X(31, 234), F_D | F_A | F_OE | F_RC,        42, OE | RC },
    { "addze",   X(31, 202), F_D | F_A | F_OE | F_RC,        42, OE | RC },
    { "and",     X(31, 28),  DAB | F_RC,                     13, RC },
    { "andc",    X(31, 60),  DAB | F_RC,                     13, RC },
    { "andi.",   P(28),      DAIMM,                           6, 0 },
    { "andis.",  P(29),      DAIMM,                           6, 0 },
    { "b",       P(18),      0x03FFFFFF,                      1, LK | AA },
    { "bc",      P(16),      0x03FFFFFF,                      2, LK | AA },
    { "bcctr",   X(19, 528), F_D | F_A | F_LK,               36, LK },
    { "bclr",    X(19, 16),  F_D | F_A | F_LK,               36, LK },
    { "cmp",     X(31, 0),   F_CRFD | F_L | F_A | F_B,       19, 0 },
    { "cmpi",    P(11),      F_CRFD | F_L | F_A | F_IMM,      7, 0 },
    { "cmpl",    X(31, 32),  F_CRFD | F_L | F_A | F_B,       19, 0 },
    { "cmpli",   P(10),      F_CRFD | F_L | F_A | F_IMM,      8, 0 },
    { "cntlzw",  X(31, 26),  F_D | F_A | F_RC,               20, RC },
    { "crand",   X(19, 257), DAB,                            37, 0 },
    { "crandc",  X(19, 129), DAB,                            37, 0 },
    { "creqv",   X(19, 289), DAB,                            37, 0 },
    { "crnand",  X(19, 225), DAB,                            37, 0 },
    { "crnor",   X(19, 33),  DAB,                            37, 0 },
    { "cror",    X(19, 449), DAB,                            37, 0 },
    { "crorc",   X(19, 417), DAB,                            37, 0 },
    { "crxor",   X(19, 193), DAB,                            37, 0 },
    { "dcba",    X(31, 758), F_A | F_B,                      21, 0 },
    { "dcbf",    X(31, 86),  F_A | F_B,                      21, 0 },
    { "dcbi",    X(31, 470), F_A | F_B,                      21, 0 },
    { "dcbst",   X(31, 54),  F_A | F_B,                      21, 0 },
    { "dcbt",    X(31, 278), F_A | F_B,                      21, 0 },
    { "dcbtst",  X(31, 246), F_A | F_B,                      21, 0 },
    { "dcbz",    X(31, 1014), F_A | F_B,                     21, 0 },
    { "divw",    X(31, 491), DAB | F_OE | F_RC,              10, OE | RC },
    { "divwu",   X(31, 459), DAB | F_OE | F_RC,              10, OE | RC },
    { "eciwx",   X(31, 310), DAB,                             9, 0 },
    { "ecowx",   X(31, 438), DAB,                             9, 0 },
    { "eieio",   X(31, 854), 0,                               0, 0 },
    { "eqv",     X(31, 284), DAB | F_RC,                     13, RC },
    { "extsb",   X(31, 954), F_D | F_A | F_RC,               20, RC },
    { "extsh",   X(31, 922), F_D | F_A | F_RC,               20, RC },
    { "fabs",    X(63, 264), F_D | F_B | F_RC,               22, RC },
    { "fadd",    X(63, 21),  DAB | F_RC,                     44, RC },
    { "fadds",   X(59, 21),  DAB | F_RC,                     44, RC },
    { "fcmpo",   X(63, 32),  F_CRFD | F_A | F_B,             23, 0 },
    { "fcmpu",   X(63, 0),   F_CRFD | F_A | F_B,             23, 0 },
    { "fctiw",   X(63, 14),  F_D | F_B | F_RC,               22, RC },
    { "fctiwz",  X(63, 15),  F_D | F_B | F_RC,               22, RC },
    { "fdiv",    X(63, 18),  DAB | F_RC,                     44, RC },
    { "fdivs",   X(59, 18),  DAB | F_RC,                     44, RC },
    { "fmadd",   X(63, 29),  DAB | F_C | F_RC,               43, RC },
    { "fmadds",  X(59, 29),  DAB | F_C | F_RC,               43, RC },
    { "fmr",     X(63, 72),  F_D | F_B | F_RC,               22, RC },
    { "fmsub",   X(63, 28),  DAB | F_C | F_RC,               43, RC },
    { "fmsubs",  X(59, 28),  DAB | F_C | F_RC,               43, RC },
    { "fmul",    X(63, 25),  F_D | F_A | F_C | F_RC,         45, RC },
    { "fmuls",   X(59, 25),  F_D | F_A | F_C | F_RC,         45, RC },
    { "fnabs",   X(63, 136), F_D | F_B | F_RC,               22, RC },
    { "fneg",    X(63, 40),  F_D | F_B | F_RC,               22, RC },
    { "fnmadd",  X(63, 31),  DAB | F_C | F_RC,               43, RC },
    { "fnmadds", X(59, 31),  DAB | F_C | F_RC,               43, RC },
    { "fnmsub",  X(63, 30),  DAB | F_C | F_RC,               43, RC },
    { "fnmsubs", X(59, 30),  DAB | F_C | F_RC,               43, RC },
    { "fres",    X(59, 24),  F_D | F_B | F_RC,               22, RC },
    { "frsp",    X(63, 12),  F_D | F_B | F_RC,               22, RC },
    { "frsqrte", X(63, 26),  F_D | F_B | F_RC,               22, RC },
    { "fsel",    X(63, 23),  DAB | F_C | F_RC,               43, RC },
    { "fsqrt",   X(63, 22),  F_D | F_B | F_RC,               22, RC },
    { "fsqrts",  X(59, 22),  F_D | F_B | F_RC,               22, RC },
    { "fsub",    X(63, 20),  DAB | F_RC,                     44, RC },
    { "fsubs",   X(59, 20),  DAB | F_RC,                     44, RC },
    { "icbi",    X(31, 982), F_A | F_B,                      21, 0 },
    { "isync",   X(19, 150), 0,                               0, 0 },
    { "lbz",     P(34),      DAIMM,                          11, 0 },
    { "lbzu",    P(35),      DAIMM,                          12, LOAD_UPDATE },
    { "lbzux",   X(31, 119), DAB,                            10, LOAD_UPDATE },
    { "lbzx",    X(31, 87),  DAB,                             9, 0 },
    { "lfd",     P(50),      DAIMM,                          14, 0 },
    { "lfdu",    P(51),      DAIMM,                          15, STORE_UPDATE },
    { "lfdux",   X(31, 631), DAB,                            17, STORE_UPDATE },
    { "lfdx",    X(31, 599), DAB,                            16, 0 },
    { "lfs",     P(48),      DAIMM,                          14, 0 },
    { "lfsu",    P(49),      DAIMM,                          15, STORE_UPDATE },
    { "lfsux",   X(31, 567), DAB,                            17, STORE_UPDATE },
    { "lfsx",    X(31, 535), DAB,                            16, 0 },
    { "lha",     P(42),      DAIMM,                          11, 0 },
    { "lhau",    P(43),      DAIMM,                          12, LOAD_UPDATE },
    { "lhaux",   X(31, 375), DAB,                            10, LOAD_UPDATE },
    { "lhax",    X(31, 343), DAB,                             9, 0 },
    { "lhbrx",   X(31, 790), DAB,                             9, 0 },
    { "lhz",     P(40),      DAIMM,                          11, 0 },
    { "lhzu",    P(41),      DAIMM,                          12, LOAD_UPDATE },
    { "lhzux",   X(31, 311), DAB,                            10, LOAD_UPDATE },
    { "lhzx",    X(31, 279), DAB,                             9, 0 },
    { "lmw",     P(46),      DAIMM,                          11, 0 },
    { "lswi",    X(31, 597), DAB,                            34, LSWI },
    { "lswx",    X(31, 533), DAB,                             9, LSWX },
    { "lwarx",   X(31, 20),  DAB,                             9, 0 },
    { "lwbrx",   X(31, 534), DAB,                             9, 0 },
    { "lwz",     P(32),      DAIMM,                          11, 0 },
    { "lwzu",    P(33),      DAIMM,                          12, LOAD_UPDATE },
    { "lwzux",   X(31, 55),  DAB,                            10, LOAD_UPDATE },
    { "lwzx",    X(31, 23),  DAB,                             9, 0 },
    { "mcrf",    X(19, 0),   F_CRFD | F_CRFS,                24, 0 },
    { "mcrfs",   X(63, 64),  F_CRFD | F_CRFS,                24, 0 },
    { "mcrxr",   X(31, 512), F_CRFD,                         25, 0 },
    { "mfcr",    X(31, 19),  F_D,                            26, 0 },
    { "mffs",    X(63, 583), F_D | F_RC,                     29, RC },
    { "mfmsr",   X(31, 83),  F_D,                            26, 0 },
    { "mfspr",   X(31, 339), F_D | F_SPR,                    38, 0 },
    { "mfsr",    X(31, 595), F_D | F_SR,                     27, 0 },
    { "mfsrin",  X(31, 659), F_D | F_B,                      48, 0 },
    { "mftb",    X(31, 371), F_D | F_SPR,                    38, 0 },
    { "mtcrf",   X(31, 144), F_D | F_CRM,                    40, 0 },
    { "mtfsb0",  X(63, 70),  F_D | F_RC,                     30, RC },
    { "mtfsb1",  X(63, 38),  F_D | F_RC,                     30, RC },
    { "mtfsf",   X(63, 711), F_FM | F_B | F_RC,              41, RC },
    { "mtfsfi",  X(63, 134), F_CRFD | F_U | F_RC,            31, RC },
    { "mtmsr",   X(31, 146), F_D,                            26, 0 },
    { "mtspr",   X(31, 467), F_D | F_SPR,                    39, 0 },
    { "mtsr",    X(31, 210), F_D | F_SR,                     28, 0 },
    { "mtsrin",  X(31, 242), F_D | F_B,                      48, 0 },
    { "mulhw",   X(31, 75),  DAB | F_RC,                     10, RC },
    { "mulhwu",  X(31, 11),  DAB | F_RC,                     10, RC },
    { "mulli",   P(7),       DAIMM,                           5, 0 },
    { "mullw",   X(31, 235), DAB | F_OE | F_RC,              10, OE | RC },
    { "nand",    X(31, 476), DAB | F_RC,                     13, RC },
    { "neg",     X(31, 104), F_D | F_A | F_OE | F_RC,        42, OE | RC },
    { "nor",     X(31, 124), DAB | F_RC,                     13, RC },
    { "or",      X(31, 444), DAB | F_RC,                     13, RC },
    { "orc",     X(31, 412), DAB | F_RC,                     13, RC },
    { "ori",     P(24),      DAIMM,                           6, 0 },
    { "oris",    P(25),      DAIMM,                           6, 0 },
    { "rfi",     X(19, 50),  0,                               0, 0 },
    { "rlwimi",  P(20),      DAB | F_C | F_ME | F_RC,        46, RC },
    { "rlwinm",  P(21),      DAB | F_C | F_ME | F_RC,        46, RC },
    { "rlwnm",   P(23),      DAB | F_C | F_ME | F_RC,        47, RC },
    { "sc",      P(17) | 2,  0,                               0, 0 },
    { "slw",     X(31, 24),  DAB | F_RC,                     13, RC },
    { "sraw",    X(31, 792), DAB | F_RC,                     13, RC },
    { "srawi",   X(31, 824), DAB | F_RC,                     35, RC },
    { "srw",     X(31, 536), DAB | F_RC,                     13, RC },
    { "stb",     P(38),      DAIMM,                          11, 0 },
    { "stbu",    P(39),      DAIMM,                          12, STORE_UPDATE },
    { "stbux",   X(31, 247), DAB,                            10, STORE_UPDATE },
    { "stbx",    X(31, 215), DAB,                             9, 0 },
    { "stfd",    P(54),      DAIMM,                          14, 0 },
    { "stfdu",   P(55),      DAIMM,                          15, STORE_UPDATE },
    { "stfdux",  X(31, 759), DAB,                            17, STORE_UPDATE },
    { "stfdx",   X(31, 727), DAB,                            16, 0 },
    { "stfiwx",  X(31, 983), DAB,                            16, 0 },
    { "stfs",    P(52),      DAIMM,                          14, 0 },
    { "stfsu",   P(53),      DAIMM,                          15, STORE_UPDATE },
    { "stfsux",  X(31, 695), DAB,                            17, STORE_UPDATE },
    { "stfsx",   X(31, 663), DAB,                            16, 0 },
    { "sth",     P(44),      DAIMM,                          11, 0 },
    { "sthbrx",  X(31, 918), DAB,                             9, 0 },
    { "sthu",    P(45),      DAIMM,                          12, STORE_UPDATE },
    { "sthux",   X(31, 439), DAB,                            10, STORE_UPDATE },
    { "sthx",    X(31, 407), DAB,                             9, 0 },
    { "stmw",    P(47),      DAIMM,                          11, 0 },
    { "stswi",   X(31, 725), DAB,                            34, 0 },
    { "stswx",   X(31, 661), DAB,                             9, 0 },
    { "stw",     P(36),      DAIMM,                          11, 0 },
    { "stwbrx",  X(31, 662), DAB,                             9, 0 },
    { "stwcx.",  X(31, 150) | 1, DAB,                         9, 0 },
    { "stwu",    P(37),      DAIMM,                          12, STORE_UPDATE },
    { "stwux",   X(31, 183), DAB,                            10, STORE_UPDATE },
    { "stwx",    X(31, 151), DAB,                             9, 0 },
    { "subf",    X(31, 40),  DAB | F_OE | F_RC,              10, OE | RC },
    { "subfc",   X(31, 8),   DAB | F_OE | F_RC,              10, OE | RC },
    { "subfe",   X(31, 136), DAB | F_OE | F_RC,              10, OE | RC },
    { "subfic",  P(8),       DAIMM,                           5, 0 },
    { "subfme",  X(31, 232), F_D | F_A | F_OE | F_RC,        42, OE | RC },
    { "subfze",  X(31, 200), F_D | F_A | F_OE | F_RC,        42, OE | RC },
    { "sync",    X(31, 598), 0,                               0, 0 },
    { "tlbia",   X(31, 370), 0,                               0, 0 },
    { "tlbie",   X(31, 306), F_B,                            32, 0 },
    { "tlbsync", X(31, 566), 0,                               0, 0 },
    { "tw",      X(31, 4),   DAB,                            33, 0 },
    { "twi",     P(3),       DAIMM,                          18, 0 },
    { "xor",     X(31, 316), DAB | F_RC,                     13, RC },
    { "xori",    P(26),      DAIMM,                           6, 0 },
    { "xoris",   P(27),      DAIMM,                           6, 0 },
    { "tlbld",   X(31, 978), F_B,                            32, 0 },
    { "tlbli",   X(31, 1010), F_B,                           32, 0 },
  };
  // Adding or removing an entry stops the build until this count is changed with it.
  static_assert(sizeof(table) / sizeof(table[0]) == 190, "instruction table has 190 entries");

  const char *const crBitNames[4] = { "lt", "gt", "eq", "so" };

  // Bounded, appending text writer over a caller's fixed-size buffer.
  class Text
  {
  public:
    // Clearing the buffer here makes the later strlen calls valid and leaves an empty string if
    // nothing is appended. The size must be at least 1.
    Text(char *buf, size_t size) : m_buf(buf), m_size(size) { m_buf[0] = '\0'; }

    // The format indices are 2 and 3 because the implicit object pointer counts as argument 1.
    void Append(const char *fmt, ...) __attribute__((format(gnu_printf, 2, 3)))
    {
      // The end is measured anew on each call instead of being cached, so text written directly
      // through Data() is picked up by the next append.
      size_t len = strlen(m_buf);
      // With no room for even one more character the text is dropped silently; a partial fit is
      // cut off by vsnprintf, which still terminates the buffer.
      if (len + 1 >= m_size)
        return;
      va_list vl;
      va_start(vl, fmt);
      vsnprintf(m_buf + len, m_size - len, fmt, vl);
      va_end(vl);
    }

    char *Data() { return m_buf; }

  private:
    char *m_buf;
    size_t m_size;
  };

  struct Fields
  {
    uint32_t word;
    uint32_t d, a, b, c, me;
    // The top three bits of d and of a: a condition register field number is a condition bit
    // number without its low two bits.
    uint32_t crfd, crfs;
    int32_t simm;
    uint32_t uimm;

    // Decodes every field whether or not the format uses it, so the same bits appear under several
    // names. The int16_t cast sign-extends the immediate: 0xFFF8 gives simm -8 and uimm 0xFFF8.
    explicit Fields(uint32_t w)
      : word(w),
        d((w >> 21) & 31), a((w >> 16) & 31), b((w >> 11) & 31), c((w >> 6) & 31), me((w >> 1) & 31),
        crfd((w >> 23) & 7), crfs((w >> 18) & 7),
        simm(int16_t(w & 0xFFFF)), uimm(w & 0xFFFF)
    {
    }
  };

  // A signed 16-bit immediate: "0x%02X" of its value or "-0x%02X" of its magnitude.
  void AppendSigned(Text &t, int32_t v)
  {
    // Negating is free of overflow because callers pass a widened 16-bit value: -32768 becomes
    // 0x8000. A value of -8 prints as "-0x08".
    if (v < 0)
      t.Append("-0x%02X", unsigned(-v));
    else
      t.Append("0x%02X", unsigned(v));
  }

  // Rotate mask from bit mb to bit me (big-endian bit numbering), wrapping.
  uint32_t RotateMask(uint32_t mb, uint32_t me)
  {
    // begin has ones from bit mb down to the least significant bit, and end has ones from the most
    // significant bit down to me. With mb <= me their overlap is the mask: 24 and 31 give
    // 0x000000FF. Otherwise the mask wraps and is their union: 28 and 3 give 0xF000000F.
    uint32_t begin = 0xFFFFFFFFu >> mb;
    // me == 31 needs its own case, since me + 1 would shift a 32-bit value by 32, which is
    // undefined.
    uint32_t end = me == 31 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (me + 1));
    return mb <= me ? (begin & end) : (begin | end);
  }

  // addr is the address of the branch itself. With the absolute bit set, disp is already the
  // target; otherwise the unsigned sum wraps modulo 2^32, so a displacement of -4 at 0x100 gives
  // 0xFC.
  uint32_t BranchTarget(uint32_t word, uint32_t addr, int32_t disp)
  {
    return (word & F_AA) ? uint32_t(disp) : addr + uint32_t(disp);
  }

  void AppendCRBit(Text &t, uint32_t bit)
  {
    // Each condition field holds four bits, so bit 6 prints as "cr1[eq]".
    t.Append("cr%u[%s]", bit / 4, crBitNames[bit & 3]);
  }

  // Writes the operands in assembler order, which often differs from field order. Expects o to be
  // empty on entry. Formats that differ only in how they treat rA = 0 are kept apart, because some
  // instructions read that as the constant zero and others as register r0.
  void AppendOperands(Text &o, const Entry &e, const Fields &f, uint32_t addr)
  {
    const uint32_t w = f.word;
    switch (e.format)
    {
    case 1:
      // Shifting left by 6 and arithmetically back sign-extends the 26-bit field; the mask then
      // clears the AA and LK bits, as >> binds tighter than &. For 0x4BFFFFFC the displacement is
      // -4.
      o.Append("0x%08X", BranchTarget(w, addr, int32_t(w << 6) >> 6 & ~3));
      break;
    case 2:
    {
      // The low two bits of the immediate are AA and LK, not displacement, so they are cleared.
      uint32_t target = BranchTarget(w, addr, f.simm & ~3);
      // This BO bit means the condition is not tested, so BI is printed as a plain number instead
      // of naming a condition bit.
      if (f.d & 0x10)
        o.Append("0x%02X,%u,0x%08X", f.d, f.a, target);
      else
      {
        o.Append("0x%02X,", f.d);
        AppendCRBit(o, f.a);
        o.Append(",0x%08X", target);
      }
      break;
    }
    // Branches through the count or link register: the destination is not in the word, so just BO
    // and BI are printed.
    case 36:
      if (f.d & 0x10)
        o.Append("0x%02X,%u", f.d, f.a);
      else
      {
        o.Append("0x%02X,", f.d);
        AppendCRBit(o, f.a);
      }
      break;
    case 3:
    case 5:
      // Format 3 is addi, where rA = 0 stands for the constant zero. Format 5 reads r0 as a normal
      // register, so it must keep the name.
      if (e.format == 3 && f.a == 0)
        o.Append("r%u,0,", f.d);
      else
        o.Append("r%u,r%u,", f.d, f.a);
      AppendSigned(o, f.simm);
      break;
    case 4:
      if (f.a == 0)
        o.Append("r%u,0,0x%04X", f.d, f.uimm);
      else
        o.Append("r%u,r%u,0x%04X", f.d, f.a, f.uimm);
      break;
    case 6:
      // Logical and shift instructions keep their destination in the rA field and the source in
      // the rD field, hence a before d here and in formats 8-bit-free such as 13, 20, 35, 46 and
      // 47.
      o.Append("r%u,r%u,0x%04X", f.a, f.d, f.uimm);
      break;
    case 7:
      o.Append("cr%u,%u,r%u,", f.crfd, (w >> 21) & 1, f.a);
      AppendSigned(o, f.simm);
      break;
    case 8:
      o.Append("cr%u,%u,r%u,0x%04X", f.crfd, (w >> 21) & 1, f.a, f.uimm);
      break;
    case 19:
      o.Append("cr%u,%u,r%u,r%u", f.crfd, (w >> 21) & 1, f.a, f.b);
      break;
    case 9:
      if (f.a == 0)
        o.Append("r%u,0,r%u", f.d, f.b);
      else
        o.Append("r%u,r%u,r%u", f.d, f.a, f.b);
      break;
    case 10:
      o.Append("r%u,r%u,r%u", f.d, f.a, f.b);
      break;
    case 13:
      o.Append("r%u,r%u,r%u", f.a, f.d, f.b);
      break;
    case 11:
    case 12:
      // Without a base register the displacement is itself the address, so it is shown
      // sign-extended to 32 bits: 0x8000 becomes 0xFFFF8000. Update forms always show the base,
      // even r0, which IsValidForm then rejects.
      if (e.format == 11 && f.a == 0)
        o.Append("r%u,0x%08X", f.d, uint32_t(f.simm));
      else
      {
        o.Append("r%u,", f.d);
        AppendSigned(o, f.simm);
        o.Append("(r%u)", f.a);
      }
      break;
    case 14:
    case 15:
      if (e.format == 14 && f.a == 0)
        o.Append("f%u,0x%08X", f.d, uint32_t(f.simm));
      else
      {
        o.Append("f%u,", f.d);
        AppendSigned(o, f.simm);
        o.Append("(r%u)", f.a);
      }
      break;
    case 16:
      if (f.a == 0)
        o.Append("f%u,0,r%u", f.d, f.b);
      else
        o.Append("f%u,r%u,r%u", f.d, f.a, f.b);
      break;
    case 17:
      o.Append("f%u,r%u,r%u", f.d, f.a, f.b);
      break;
    case 18:
      o.Append("%u,r%u,", f.d, f.a);
      AppendSigned(o, f.simm);
      break;
    case 33:
      o.Append("%u,r%u,r%u", f.d, f.a, f.b);
      break;
    case 20:
      o.Append("r%u,r%u", f.a, f.d);
      break;
    case 42:
      o.Append("r%u,r%u", f.d, f.a);
      break;
    case 48:
      o.Append("r%u,r%u", f.d, f.b);
      break;
    case 21:
      if (f.a == 0)
        o.Append("0,r%u", f.b);
      else
        o.Append("r%u,r%u", f.a, f.b);
      break;
    case 22:
      o.Append("f%u,f%u", f.d, f.b);
      break;
    case 29:
      o.Append("f%u", f.d);
      break;
    case 23:
      o.Append("cr%u,f%u,f%u", f.crfd, f.a, f.b);
      break;
    case 24:
      o.Append("cr%u,cr%u", f.crfd, f.crfs);
      break;
    case 25:
      o.Append("cr%u", f.crfd);
      break;
    case 26:
      o.Append("r%u", f.d);
      break;
    case 32:
      o.Append("r%u", f.b);
      break;
    case 27:
      o.Append("r%u,sr%u", f.d, (w >> 16) & 15);
      break;
    case 28:
      o.Append("sr%u,r%u", (w >> 16) & 15, f.d);
      break;
    case 30:
      o.Append("fpscr[%u]", f.d);
      break;
    case 31:
      o.Append("cr%u,0x%X", f.crfd, (w >> 12) & 15);
      break;
    case 34:
    {
      // A byte count field of 0 encodes 32 bytes; IsValidForm applies the same rule.
      uint32_t nb = f.b ? f.b : 32;
      if (f.a == 0)
        o.Append("r%u,0,%u", f.d, nb);
      else
        o.Append("r%u,r%u,%u", f.d, f.a, nb);
      break;
    }
    case 35:
      o.Append("r%u,r%u,%u", f.a, f.d, f.b);
      break;
    case 37:
      AppendCRBit(o, f.d);
      o.Append(",");
      AppendCRBit(o, f.a);
      o.Append(",");
      AppendCRBit(o, f.b);
      break;
    case 38:
      o.Append("r%u,", f.d);
      // Appends after the "r%u," already in the buffer. In format 39 the call comes first, since
      // the special register is the destination there.
      PPCGetSPRName(o.Data(), (w >> 11) & 0x3FF);
      break;
    case 39:
      PPCGetSPRName(o.Data(), (w >> 11) & 0x3FF);
      o.Append(",r%u", f.d);
      break;
    case 40:
      o.Append("0x%02X,r%u", (w >> 12) & 0xFF, f.d);
      break;
    case 41:
      o.Append("0x%02X,f%u", (w >> 17) & 0xFF, f.b);
      break;
    case 43:
      // The multiplier frC is printed before frB although its field sits lower in the word.
      o.Append("f%u,f%u,f%u,f%u", f.d, f.a, f.c, f.b);
      break;
    case 44:
      o.Append("f%u,f%u,f%u", f.d, f.a, f.b);
      break;
    case 45:
      // The multiply forms take their second source from frC; the frB field is fixed at zero by
      // the table entry.
      o.Append("f%u,f%u,f%u", f.d, f.a, f.c);
      break;
    case 46:
      o.Append("r%u,r%u,%u,%u,%u", f.a, f.d, f.b, f.c, f.me);
      break;
    case 47:
      o.Append("r%u,r%u,r%u,%u,%u", f.a, f.d, f.b, f.c, f.me);
      break;
    default:
      break;
    }
  }

  // Record ("."), overflow ("o"), link ("l") and absolute ("a") suffixes.
  void AppendSuffixes(Text &m, uint32_t flags, uint32_t word)
  {
    // A suffix needs both the entry's flag and the bit in the word. The order of the tests sets
    // the spelling: "o" precedes "." as in "addo.", and "l" precedes "a" as in "bla".
    if ((flags & OE) && (word & F_OE))
      m.Append("o");
    if ((flags & RC) && (word & F_RC))
      m.Append(".");
    if ((flags & LK) && (word & F_LK))
      m.Append("l");
    if ((flags & AA) && (word & F_AA))
      m.Append("a");
  }

  // Simplified mnemonics; false when none applies to this word.
  bool Simplify(Text &m, Text &o, const Entry &e, const Fields &f, uint32_t addr)
  {
    // Nothing may be appended to m or o on a path that returns false, because the caller then
    // appends the plain form to the same buffers.
    const uint32_t w = f.word;
    const char *name = e.mnemonic;
    // This is the encoding of ori r0,r0,0; other ori words keep their normal form.
    if (w == 0x60000000)
    {
      m.Append("nop");
      return true;
    }
    // Combining a register with itself leaves a copy for or and a complement for nor. The first
    // letter of the name tells the two apart.
    if ((!strcmp(name, "or") || !strcmp(name, "nor")) && f.d == f.b)
    {
      m.Append("%s", name[0] == 'o' ? "mr" : "not");
      AppendSuffixes(m, RC, w);
      o.Append("r%u,r%u", f.a, f.d);
      return true;
    }
    // With rA = 0 the result is just the sign-extended immediate, so 0x3860FFFF prints as "li"
    // with "r3,0xFFFFFFFF".
    if (!strcmp(name, "addi") && f.a == 0)
    {
      m.Append("li");
      o.Append("r%u,0x%08X", f.d, uint32_t(f.simm));
      return true;
    }
    if (!strcmp(name, "addis"))
    {
      // The immediate is shown already shifted into the upper half, which is why the mnemonic
      // loses its "s". With rA = 0 and 0x8000 the operand is 0x80000000, under the same "li" that
      // addi uses.
      uint32_t value = f.uimm << 16;
      if (f.a == 0)
      {
        m.Append("li");
        o.Append("r%u,0x%08X", f.d, value);
      }
      else
      {
        m.Append("addi");
        o.Append("r%u,r%u,0x%08X", f.d, f.a, value);
      }
      return true;
    }
    // These two BO ranges test a condition without decrementing the count register: 12 to 15
    // branch if the bit is set, 4 to 7 if it is clear. The low two BO bits are not shown. At
    // address 0x1000, 0x4182000C prints as "bt" with "cr0[eq],0x0000100C".
    if (!strcmp(name, "bc") && ((f.d >= 12 && f.d <= 15) || (f.d >= 4 && f.d <= 7)))
    {
      m.Append("%s", f.d >= 12 ? "bt" : "bf");
      AppendSuffixes(m, LK | AA, w);
      AppendCRBit(o, f.a);
      o.Append(",0x%08X", BranchTarget(w, addr, f.simm & ~3));
      return true;
    }
    if (!strcmp(name, "rlwimi") || !strcmp(name, "rlwinm") || !strcmp(name, "rlwnm"))
    {
      uint32_t mask = RotateMask(f.c, f.me);
      if (!strcmp(name, "rlwnm"))
      {
        m.Append("rlwnm");
        AppendSuffixes(m, RC, w);
        o.Append("r%u,r%u,r%u,0x%08X", f.a, f.d, f.b, mask);
      }
      else if (!strcmp(name, "rlwinm") && f.b == 0)
      {
        m.Append("and");
        AppendSuffixes(m, RC, w);
        o.Append("r%u,r%u,0x%08X", f.a, f.d, mask);
      }
      else
      {
        m.Append("%s", name);
        AppendSuffixes(m, RC, w);
        o.Append("r%u,r%u,%u,0x%08X", f.a, f.d, f.b, mask);
      }
      return true;
    }
    if (!strcmp(name, "oris") || !strcmp(name, "xoris") || !strcmp(name, "andis."))
    {
      m.Append("%s", name[0] == 'o' ? "ori" : name[0] == 'x' ? "xori" : "andi.");
      o.Append("r%u,r%u,0x%08X", f.a, f.d, f.uimm << 16);
      return true;
    }
    if (!strcmp(name, "subf") || !strcmp(name, "subfc"))
    {
      // Index 4 is the terminator for "subf" and 'c' for "subfc", so the read stays inside both
      // strings.
      m.Append("%s", name[4] == 'c' ? "subc" : "sub");
      AppendSuffixes(m, OE | RC, w);
      // The instruction computes rB - rA, so the two sources are swapped to read as an ordinary
      // subtraction.
      o.Append("r%u,r%u,r%u", f.d, f.b, f.a);
      return true;
    }
    return false;
  }

  // Validity rules of the update and string forms.
  bool IsValidForm(const Entry &e, const Fields &f)
  {
    // An rA of 0 supplies no base register to update, and rA equal to rD would make the loaded
    // value and the new address compete for one register.
    if ((e.flags & LOAD_UPDATE) && (f.a == 0 || f.a == f.d))
      return false;
    if ((e.flags & STORE_UPDATE) && f.a == 0)
      return false;
    if (e.flags & LSWI)
    {
      uint32_t bytes = f.b ? f.b : 32;
      // Rounds up to whole registers of four bytes each: 10 bytes need 3 registers.
      uint32_t regs = (bytes + 3) / 4;
      for (uint32_t i = 0; i < regs; i++)
        if (((f.d + i) & 31) == f.a)
          return false;
    }
    // The byte count of this form is held in XER and cannot be read from the word, so the first
    // target register is the one compared with both address registers.
    if ((e.flags & LSWX) && (f.d == f.a || f.d == f.b))
      return false;
    return true;
  }
}

// Appends to the text already in buf, which must be terminated and hold PPC_DISASM_OPERAND_SIZE
// bytes. sprField is the raw field from the word: 0x100 swaps to 8 and gives "lr", and 0x188 swaps
// to 268 and gives "tbl".
void PPCGetSPRName(char *buf, uint32_t sprField)
{
  static const struct { uint32_t spr; const char *name; } names[] = {
    { 1, "xer" }, { 8, "lr" }, { 9, "ctr" }, { 18, "dsisr" }, { 19, "dar" }, { 22, "dec" },
    { 25, "sdr1" }, { 26, "srr0" }, { 27, "srr1" }, { 268, "tbl" }, { 269, "tbu" },
    { 272, "sprg0" }, { 273, "sprg1" }, { 274, "sprg2" }, { 275, "sprg3" }, { 282, "ear" },
    { 287, "pvr" },
    { 528, "ibat0u" }, { 529, "ibat0l" }, { 530, "ibat1u" }, { 531, "ibat1l" },
    { 532, "ibat2u" }, { 533, "ibat2l" }, { 534, "ibat3u" }, { 535, "ibat3l" },
    { 536, "dbat0u" }, { 537, "dbat0l" }, { 538, "dbat1u" }, { 539, "dbat1l" },
    { 540, "dbat2u" }, { 541, "dbat2l" }, { 542, "dbat3u" }, { 543, "dbat3l" },
    { 976, "dmiss" }, { 977, "dcmp" }, { 978, "hash1" }, { 979, "hash2" }, { 980, "imiss" },
    { 981, "icmp" }, { 982, "rpa" }, { 1008, "hid0" }, { 1009, "hid1" }, { 1010, "iabr" },
    { 1013, "dabr" },
  };
  // The field holds the register number with its two 5-bit halves swapped.
  uint32_t spr = ((sprField & 0x1F) << 5) | ((sprField >> 5) & 0x1F);
  // The bounded scan cannot run past the buffer; a full buffer returns unchanged.
  size_t len = strnlen(buf, PPC_DISASM_OPERAND_SIZE);
  if (len + 1 >= PPC_DISASM_OPERAND_SIZE)
    return;
  for (const auto &n : names)
  {
    if (n.spr == spr)
    {
      snprintf(buf + len, PPC_DISASM_OPERAND_SIZE - len, "%s", n.name);
      return;
    }
  }
  // A register number without a name is printed in decimal.
  snprintf(buf + len, PPC_DISASM_OPERAND_SIZE - len, "%u", spr);
}

// Returns 0 for a valid instruction and 1 otherwise. On 1 the buffers are empty if no entry
// matched, but hold text if the entry matched and the form broke a rule. The buffers must be at
// least as large as their two size constants.
int PPCDisassemble(uint32_t word, uint32_t addr, char *mnemonic, char *operands, bool simplify)
{
  Text m(mnemonic, PPC_DISASM_MNEMONIC_SIZE);
  Text o(operands, PPC_DISASM_OPERAND_SIZE);
  for (const Entry &e : table)
  {
    // Clears the operand bits and compares the rest. For 0x7C642A15 the add entry leaves
    // 0x7C000214, which equals its match value, and the text becomes "add." with "r3,r4,r5".
    if ((word & ~e.variable) != e.match)
      continue;
    Fields f(word);
    // Simplify writes both buffers when it returns true, so the plain path must be skipped then.
    if (!simplify || !Simplify(m, o, e, f, addr))
    {
      m.Append("%s", e.mnemonic);
      AppendSuffixes(m, e.flags, word);
      AppendOperands(o, e, f, addr);
    }
    return IsValidForm(e, f) ? 0 : 1;
  }
  return 1;
}
