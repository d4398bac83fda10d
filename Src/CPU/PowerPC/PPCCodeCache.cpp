// Decoded instructions: every 4 KB page of guest addresses that the core has
// fetched from holds one slot per instruction word, the handler found through
// the opcode tables and the word itself. A slot is decoded the first time it
// runs and again after its memory changes: stores by the core, and the
// owners of fetch memory through PPCInvalidateCode, put the slot back to the
// decoding handler. A new region table, an initialisation, a reset or a
// loaded state forget every page.

#include "CPU/PowerPC/PPCHotOps.h"

#include <memory>
#include <vector>

PPCCodePage *ppcCodePages[PPC_PAGE_COUNT];

namespace
{
  // Pages are kept once made (a page may be dropped while one of its slots
  // runs); forgetting them only empties their slot range.
  std::vector<std::unique_ptr<PPCCodePage>> ownedPages;

  PPCHandler Resolve(uint32_t word)
  {
    uint32_t op = word >> 26;
    uint32_t ext = (word >> 1) & 0x3FF;
    switch (op)
    {
    case 19: return ppcTable19[ext];
    case 31: return ppcTable31[ext];
    case 59: return ppcTable59[ext];
    case 63: return ppcTable63[ext];
    default: return ppcPrimaryTable[op];
    }
  }

  // Handler of a slot not decoded yet: decodes the instruction at CIA from
  // the fetch memory and runs it.
  void DecodeSlot(uint32_t)
  {
    uint32_t address = ppcState.cia;
    PPCCodePage *page = ppcCodePages[address >> 12];
    uint32_t index = (address >> 2) & (PPC_PAGE_SLOTS - 1);
    uint32_t word = page->host[index - page->first];
    PPCSlot &slot = page->slots[index];
    PPCHandler handler = Resolve(word);
    PPCHotOp op = PPC_HOT_CALL;
    for (const PPCHotHandler &hot : ppcHotHandlers)
    {
      if (hot.handler == handler)
        op = hot.op;
    }
    slot = { handler, word, op, (uint8_t)FieldD(word), (uint8_t)FieldA(word), (uint8_t)FieldB(word),
             PPCHotImmediate(op, word, address) };
    handler(word);
  }

  void ClearSlots(PPCCodePage &page, uint32_t from, uint32_t to)
  {
    for (uint32_t i = from; i <= to; i++)
      page.slots[i] = { DecodeSlot, 0, PPC_HOT_CALL, 0, 0, 0, 0 };
  }
}

// The page is set up on the cached region of PPCUpdateFetchPointer, which
// halts when there is none.
PPCCodePage *PPCSetUpCodePage(uint32_t address)
{
  PPCUpdateFetchPointer(address);
  if (ppcState.halted)
    return nullptr;
  PPCCoreState &s = ppcState;
  PPCCodePage *&entry = ppcCodePages[address >> 12];
  if (entry == nullptr)
  {
    ownedPages.push_back(std::make_unique<PPCCodePage>());
    entry = ownedPages.back().get();
  }
  PPCCodePage &page = *entry;
  page.base = address & ~0xFFFu;
  uint32_t lastAddress = page.base + 0xFFC;
  uint32_t from = s.fetchCacheStart > page.base ? s.fetchCacheStart : page.base;
  uint32_t to = s.fetchCacheEnd < lastAddress ? s.fetchCacheEnd : lastAddress;
  page.first = (from - page.base) >> 2;
  page.last = (to - page.base) >> 2;
  page.host = s.fetchCachePtr + ((from - s.fetchCacheStart) >> 2);
  ClearSlots(page, 0, PPC_PAGE_SLOTS - 1);
  return &page;
}

void PPCForgetCode()
{
  for (auto &page : ownedPages)
  {
    page->first = 1;
    page->last = 0;
  }
  ppcState.leaveBlock = 1;
}

void PPCInvalidateCode(uint32_t address, uint32_t bytes)
{
  if (bytes == 0)
    return;
  uint32_t lastByte = address + (bytes - 1);
  if (lastByte < address)
  {
    // The range wraps past the top of memory.
    PPCInvalidateCode(0, lastByte + 1);
    lastByte = 0xFFFFFFFF;
  }
  for (uint32_t p = address >> 12;; p++)
  {
    if (PPCCodePage *page = ppcCodePages[p]; page != nullptr && page->first <= page->last)
    {
      uint32_t from = p == (address >> 12) ? (address >> 2) & (PPC_PAGE_SLOTS - 1) : 0;
      uint32_t to = p == (lastByte >> 12) ? (lastByte >> 2) & (PPC_PAGE_SLOTS - 1) : PPC_PAGE_SLOTS - 1;
      ClearSlots(*page, from, to);
    }
    if (p == (lastByte >> 12))
      break;
  }
}
