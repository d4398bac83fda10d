#ifndef INCLUDED_PPCDISASM_H
#define INCLUDED_PPCDISASM_H

#include <cstddef>
#include <cstdint>

// PowerPC disassembler: a debugging aid that turns one instruction word into
// a mnemonic and an operand text. It knows the 603e's tlbld and tlbli, which
// the core does not execute.

// Minimum sizes of the buffers handed to PPCDisassemble.
constexpr size_t PPC_DISASM_MNEMONIC_SIZE = 16;
constexpr size_t PPC_DISASM_OPERAND_SIZE = 64;

// Disassembles the word found at address addr into mnemonic and operands
// (both cleared first). With simplify, common idioms are shown with their
// simplified mnemonics (nop, mr, li, bt, ...). Returns 0 for a valid
// instruction and 1 when no instruction matches or the form is invalid (the
// texts are still filled when an instruction matched).
int PPCDisassemble(uint32_t word, uint32_t addr, char *mnemonic, char *operands, bool simplify);

// Appends the name of a special-purpose register to buf, a NUL-terminated
// text of PPC_DISASM_OPERAND_SIZE bytes: sprField is the raw 10-bit field of
// the instruction word (its two 5-bit halves swapped); a register without a
// name is written as its decimal number.
void PPCGetSPRName(char *buf, uint32_t sprField);

#endif
