// 68000 program control and system instructions: Bcc, BRA, BSR, DBcc, Scc,
// JMP, JSR, RTS, RTR, RTE, NOP, STOP, RESET, TRAP, TRAPV, ILLEGAL, line A and
// line F, ANDI/ORI/EORI to CCR and SR, MOVE to CCR and MOVE to/from SR, and
// the long branches of later processors.

#include "CPU/68K/Core68KOps.h"

#include <utility>

namespace Core68K
{
  namespace
  {
    // ---- Branches ----

    template <int CC> void BccByte()
    {
      // live.pc already points past the opcode, so the displacement counts from there. The table
      // cost of 10 is meant for a taken branch, and the other path corrects it.
      if (Condition<CC>())
        live.pc += SignExtend8(live.ir);
      else
        remainingCycles -= live.cycBranchByteNotTaken;
    }

    template <int CC> void BccWord()
    {
      if (Condition<CC>())
      {
        // The displacement counts from the address of its own word, so pc is saved before
        // FetchWord advances it. A branch at 0x1000 with displacement 0x0010 goes to 0x1012.
        uint32_t base = live.pc;
        live.pc = base + SignExtend16(FetchWord());
      }
      else
      {
        // The displacement word is stepped over without being fetched.
        live.pc += 2;
        remainingCycles -= live.cycBranchWordNotTaken;
      }
    }

    // A branch to itself idles: the rest of the budget is consumed.
    void BraByte()
    {
      live.pc += SignExtend8(live.ir);
      // For example, displacement 0xFE at address 0x1000 gives 0x1002 - 2 = 0x1000, the address of
      // the branch itself.
      if (live.pc == live.previousPC)
        remainingCycles = 0;
    }

    void BraWord()
    {
      uint32_t base = live.pc;
      live.pc = base + SignExtend16(FetchWord());
      if (live.pc == live.previousPC)
        remainingCycles = 0;
    }

    void BsrByte()
    {
      // The return address must be pushed before the displacement is added, or the subroutine
      // would return to its own start.
      PushLong(live.pc);
      live.pc += SignExtend8(live.ir);
    }

    void BsrWord()
    {
      uint32_t base = live.pc;
      // The fetch comes before the push so that the return address lies past the displacement
      // word. BSR.W at 0x1000 with displacement 0x0100 pushes 0x1004 and jumps to 0x1102.
      uint32_t d = SignExtend16(FetchWord());
      PushLong(live.pc);
      live.pc = base + d;
    }

    template <int CC> void DBcc()
    {
      // The condition ends the loop: when it holds, the counter is left as it is and execution
      // falls through.
      if (Condition<CC>())
      {
        live.pc += 2;
        return;
      }
      uint32_t &dn = DReg(RegY());
      // The counter is the low word of Dn, and the upper half is kept. The loop ends when the
      // count passes zero to 0xFFFF, so a start value of 3 branches at 2, 1 and 0 and runs the
      // body four times.
      uint32_t counter = (dn - 1) & 0xFFFF;
      dn = (dn & 0xFFFF0000) | counter;
      if (counter != 0xFFFF)
      {
        uint32_t base = live.pc;
        live.pc = base + SignExtend16(FetchWord());
        remainingCycles -= live.cycDbccBranch;
      }
      else
      {
        live.pc += 2;
        remainingCycles -= live.cycDbccExpired;
      }
    }

    template <int CC, EaMode M> void Scc()
    {
      uint32_t v = Condition<CC>() ? 0xFF : 0;
      if constexpr (M == EaD)
      {
        SetDReg<1>(RegY(), v);
        // Condition 0 is always true, so AddScc puts its extra cycles into the table cost (6
        // instead of 4) and no correction is needed at run time.
        if constexpr (CC != 0)
        {
          if (v != 0)
            remainingCycles -= live.cycSccTrueRegister;
        }
      }
      else
        WriteByte(EaAddress<M, 1>(RegY()), v);
    }

    template <int CC, EaMode... Ms> void AddScc(COpcodeInfoList &list, EaList<Ms...>)
    {
      (list.AddEa(Ms, &Scc<CC, Ms>, 0xFFC0, static_cast<uint16_t>(0x50C0 | (CC << 8)),
                  Ms == EaD ? (CC == 0 ? 6 : 4) : 8 + EaTime(Ms, false)),
       ...);
    }

    template <int CC> void AddConditionForms(COpcodeInfoList &list)
    {
      // In the 0x6000 row, condition codes 0 and 1 encode BRA and BSR, which AddControlOps
      // registers itself.
      if constexpr (CC >= 2)
      {
        list.Add(&BccByte<CC>, 0xFF00, static_cast<uint16_t>(0x6000 | (CC << 8)), 10);
        // A zero low byte means that the displacement is in the next word. The byte entry above
        // matches this opcode too, so the exact mask has to win.
        list.Add(&BccWord<CC>, 0xFFFF, static_cast<uint16_t>(0x6000 | (CC << 8)), 10);
      }
      // Bcc.L, BRA.L and BSR.L of later processors.
      list.Add(&RaiseIllegal, 0xFFFF, static_cast<uint16_t>(0x60FF | (CC << 8)), 0);
      // DBcc occupies the encodings that would be Scc with an address register, a mode that is not
      // valid for Scc.
      list.Add(&DBcc<CC>, 0xFFF8, static_cast<uint16_t>(0x50C8 | (CC << 8)), 12);
      AddScc<CC>(list, DataAlterableByte{});
    }

    // Expands the numbers 0 to 15 into template arguments, so that each condition gets handlers of
    // its own.
    template <int... CCs> void AddAllConditions(COpcodeInfoList &list, std::integer_sequence<int, CCs...>)
    {
      (AddConditionForms<CCs>(list), ...);
    }

    // ---- JMP, JSR ----

    template <EaMode M> void Jmp()
    {
      live.pc = EaAddress<M, 4>(RegY());
      // A jump to itself uses up the budget, as in BraByte.
      if (live.pc == live.previousPC)
        remainingCycles = 0;
    }

    template <EaMode M> void Jsr()
    {
      // The address is resolved before the push for two reasons: it consumes the extension words,
      // so pc then holds the return address, and JSR (A7) has to use the stack pointer as it was
      // before the push.
      uint32_t ea = EaAddress<M, 4>(RegY());
      PushLong(live.pc);
      live.pc = ea;
    }

    template <EaMode... Ms> void AddJumps(COpcodeInfoList &list, EaList<Ms...>)
    {
      // Indexed by the numeric value of the mode, so the order of the EaMode values matters; zeros
      // stand for modes that control addressing does not allow. JSR adds 8 to each, such as 8 + 8
      // = 16 for (An).
      constexpr unsigned jmp[] = { 0, 0, 8, 0, 0, 10, 14, 10, 12, 10, 14 };
      (list.AddEa(Ms, &Jmp<Ms>, 0xFFC0, 0x4EC0, jmp[Ms]), ...);
      (list.AddEa(Ms, &Jsr<Ms>, 0xFFC0, 0x4E80, jmp[Ms] + 8), ...);
    }

    // ---- Returns ----

    void Rts()
    {
      live.pc = ReadLong(live.regs[15]);
      live.regs[15] += 4;
    }

    void Rtr()
    {
      uint32_t ccr = ReadWord(live.regs[15]);
      live.regs[15] += 2;
      SetCCR(ccr);
      live.pc = ReadLong(live.regs[15]);
      live.regs[15] += 4;
    }

    void Rte()
    {
      // Tested before the stack is touched, so a violation in user mode pops nothing.
      if (live.flagS == 0)
      {
        RaisePrivilegeViolation();
        return;
      }
      uint32_t sr = ReadWord(live.regs[15]);
      live.regs[15] += 2;
      live.pc = ReadLong(live.regs[15]);
      live.regs[15] += 4;
      // SR goes last because clearing S makes A7 the user stack pointer on the 68000, and both
      // pops must come from the supervisor stack.
      SetSR(sr);
    }

    // ---- System ----

    void Nop() {}

    void Stop()
    {
      if (live.flagS == 0)
      {
        RaisePrivilegeViolation();
        return;
      }
      uint32_t imm = FetchWord();
      live.stopped |= 1;
      SetSR(imm);
      // Nothing more runs until the processor is woken, so the rest of the budget is given up.
      remainingCycles = 0;
    }

    void Reset()
    {
      if (live.flagS == 0)
      {
        RaisePrivilegeViolation();
        return;
      }
      // The table cost is 0, so the whole time is charged here, after the privilege test has
      // passed.
      remainingCycles -= static_cast<int32_t>(live.cycResetInstruction);
    }

    void Trap()
    {
      // TRAP #n uses vector 32 + n, so TRAP #15 raises vector 47.
      RaiseTrap(32 + (live.ir & 15));
    }

    void TrapV()
    {
      // The overflow state is held in bit 7 of flagV; the other bits do not count.
      if ((live.flagV & 0x80) != 0)
        RaiseTrap(7);
    }

    // ---- CCR and SR ----

    void OriToCcr() { SetCCR(GetCCR() | (FetchWord() & 0xFF)); }
    // No 0xFF mask is needed, since AND cannot set a bit that GetCCR did not return.
    void AndiToCcr() { SetCCR(GetCCR() & FetchWord()); }
    void EoriToCcr() { SetCCR(GetCCR() ^ (FetchWord() & 0xFF)); }

    // Op selects OR (0), AND (1) or EOR (2). The privilege test comes before FetchWord, so pc has
    // not yet passed the immediate when the exception is raised.
    template <int Op> void ImmediateToSr()
    {
      if (live.flagS == 0)
      {
        RaisePrivilegeViolation();
        return;
      }
      uint32_t imm = FetchWord();
      uint32_t sr = GetSR();
      SetSR(Op == 0 ? (sr | imm) : Op == 1 ? (sr & imm) : (sr ^ imm));
    }

    template <EaMode M> void MoveToCcr()
    {
      SetCCR(ReadEa<M, 2>(RegY()));
    }

    template <EaMode M> void MoveToSr()
    {
      if (live.flagS == 0)
      {
        RaisePrivilegeViolation();
        return;
      }
      SetSR(ReadEa<M, 2>(RegY()));
    }

    // There is no privilege test, as the 68000 lets user mode read SR.
    template <EaMode M> void MoveFromSr()
    {
      if constexpr (M == EaD)
        SetDReg<2>(RegY(), GetSR());
      else
        WriteWord(EaAddress<M, 2>(RegY()), GetSR());
    }

    template <EaMode... Ms> void AddMoveToStatus(COpcodeInfoList &list, EaList<Ms...>)
    {
      (list.AddEa(Ms, &MoveToCcr<Ms>, 0xFFC0, 0x44C0, 12 + EaTime(Ms, false)), ...);
      (list.AddEa(Ms, &MoveToSr<Ms>, 0xFFC0, 0x46C0, 12 + EaTime(Ms, false)), ...);
    }

    template <EaMode... Ms> void AddMoveFromSr(COpcodeInfoList &list, EaList<Ms...>)
    {
      (list.AddEa(Ms, &MoveFromSr<Ms>, 0xFFC0, 0x40C0, Ms == EaD ? 6 : 8 + EaTime(Ms, false)), ...);
    }
  }

  void AddControlOps(COpcodeInfoList &list)
  {
    list.Add(&RaiseLineA, 0xF000, 0xA000, 4);
    list.Add(&RaiseLineF, 0xF000, 0xF000, 4);
    // This entry and the next two together cover the line F opcodes with bit 8 clear, at cost 0;
    // those with bit 8 set keep the cost of 4 from the wide entry above.
    list.Add(&RaiseLineF, 0xF180, 0xF080, 0);
    list.Add(&RaiseLineF, 0xF1C0, 0xF000, 0);
    list.Add(&RaiseLineF, 0xF1C0, 0xF040, 0);

    list.Add(&BraByte, 0xFF00, 0x6000, 10);
    list.Add(&BraWord, 0xFFFF, 0x6000, 10);
    list.Add(&BsrByte, 0xFF00, 0x6100, 18);
    list.Add(&BsrWord, 0xFFFF, 0x6100, 18);
    AddAllConditions(list, std::make_integer_sequence<int, 16>{});

    AddJumps(list, ControlModes{});
    list.Add(&Rts, 0xFFFF, 0x4E75, 16);
    list.Add(&Rtr, 0xFFFF, 0x4E77, 20);
    list.Add(&Rte, 0xFFFF, 0x4E73, 20);

    list.Add(&Nop, 0xFFFF, 0x4E71, 4);
    list.Add(&Stop, 0xFFFF, 0x4E72, 4);
    list.Add(&Reset, 0xFFFF, 0x4E70, 0);
    list.Add(&Trap, 0xFFF0, 0x4E40, 4);
    list.Add(&TrapV, 0xFFFF, 0x4E76, 4);
    list.Add(&RaiseIllegal, 0xFFFF, 0x4AFC, 4);

    // These six opcodes use the immediate mode in the destination field of ORI, ANDI and EORI:
    // byte size selects CCR and word size selects SR.
    list.Add(&OriToCcr, 0xFFFF, 0x003C, 20);
    list.Add(&AndiToCcr, 0xFFFF, 0x023C, 20);
    list.Add(&EoriToCcr, 0xFFFF, 0x0A3C, 20);
    list.Add(&ImmediateToSr<0>, 0xFFFF, 0x007C, 20);
    list.Add(&ImmediateToSr<1>, 0xFFFF, 0x027C, 20);
    list.Add(&ImmediateToSr<2>, 0xFFFF, 0x0A7C, 20);
    AddMoveToStatus(list, DataModesWordLong{});
    AddMoveFromSr(list, DataAlterableWordLong{});
  }
}
