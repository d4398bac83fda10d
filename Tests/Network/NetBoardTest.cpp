// The emulated network board: attachment and the start-up connection, the
// 68000's memory map and reports, the IO-register triggers that move CommRAM
// blocks over the ring, the immediate runs inside the 68000's own writes,
// and the PowerPC's side. The board's memory is a plain RAM buffer; its
// neighbours in the ring are raw sockets of the test.

#include "CPU/68K/68K.h"
#include "CPU/68K/Core68K.h"
#include "Network/M68KProgram.h"
#include "Network/NetBoard.h"
#include "Network/NetTestSupport.h"
#include "Util/NewConfig.h"
#include "Util/RecordingLogger.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

using namespace M68K;
using NetTest::RawSocket;
using NetTest::WaitUntil;

namespace
{
  // Runs small 68000 programs on the emulated board and checks what they leave behind. LoadProgram
  // writes vectors, counting interrupt handlers and a main program into the RAM buffer; Attach
  // then connects the board between two test sockets, clearing the shared buffer first; a write of
  // 1 to IO register 0xC0 starts the 68000 and RunFrame lets it work. Results are read from the
  // counters in RAM, from the buffer, the sockets, the captured log and the recorded message
  // boxes. Tests that need no program leave the board detached and call its memory accessors
  // directly. Buffer contents a test needs must be set after Attach.
  constexpr uint32_t kMain = 0x1000;
  constexpr uint32_t kDefaultHandler = 0x2F00;
  constexpr uint32_t kCommRAM = 0x80000;   // 68000 addresses of the regions
  constexpr uint32_t kCtrl = 0x40000;
  constexpr uint32_t kIO = 0xC0000;

  // Each handler has 0x40 bytes, or 32 instruction words. Level 7 starts at 0x21C0 and so stays
  // clear of the default handler at 0x2F00.
  constexpr uint32_t Handler(int level) { return 0x2000 + 0x40 * uint32_t(level); }
  // One 16-bit counter per level: level 5 counts at 0x300A. The highest, 0x300E, is below the
  // scratch word.
  constexpr uint32_t Counter(int level) { return 0x3000 + 2 * uint32_t(level); }
  constexpr uint32_t kScratch = 0x3100;

  class NetBoardTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      config.Set("Network", false);
      config.Set("PortIn", unsigned(NetTest::FreePort()));
      // A free port with no listener behind it, so connecting fails unless a test opens one;
      // Attach replaces it with the port of its own socket.
      config.Set("PortOut", unsigned(NetTest::FreePort()));
      config.Set("AddressOut", "127.0.0.1");
      config.Set("MultiThreaded", false);
      game.name = "testnet";
      game.netboard = true;
      timeouts.receiveMs = 3000;
      // Short, so that the test in which nobody answers finishes quickly.
      timeouts.connectMs = 400;
      timeouts.connectRetryMs = 20;
    }

    // Builds a new board from the present settings, so config, timeouts and game have to be set
    // before this is called.
    void MakeBoard()
    {
      board = std::make_unique<CNetBoard>(config, timeouts);
      // Message boxes are collected as "title: text" instead of being shown, so tests can compare
      // them or require that there were none.
      board->SetMessageBoxFunction([this](const char *title, const char *text) {
        boxes.push_back(std::string(title) + ": " + text);
      });
      board->SetGame(game);
    }

    // Network off: the board is built and initialised but not attached.
    void InitDetached()
    {
      MakeBoard();
      ASSERT_EQ(board->Init(ram.data(), buffer.data()), OK);
    }

    // Network on, with the next machine listening and the previous machine
    // connected to the board's port.
    void Attach()
    {
      // Tests attach repeatedly in loops; clearing here keeps CommRAM and registers of the
      // previous pass from satisfying a check.
      std::fill(buffer.begin(), buffer.end(), 0);
      config.Set("Network", true);
      // Must listen before Init, which connects to it; that is also why the output below holds no
      // line about a connection attempt.
      next = RawSocket::Listen();
      ASSERT_TRUE(next.Valid());
      config.Set("PortOut", unsigned(next.Port()));
      MakeBoard();
      {
        // Captures standard output only while Init runs; the scope ends the capture before the
        // test goes on.
        TestSupport::CaptureFd out(1);
        ASSERT_EQ(board->Init(ram.data(), buffer.data()), OK);
        EXPECT_EQ(out.Text(), "Successfully connected.\n");
      }
      board->Reset();   // as the main board does before its first frame
      nextLink = next.Accept();
      ASSERT_TRUE(nextLink.Valid());
      // The ring is closed by hand: the board sends into nextLink, and the test plays the previous
      // machine by connecting to the board's own port.
      previous = RawSocket::Connect(uint16_t(config["PortIn"].ValueAs<unsigned>()));
      ASSERT_TRUE(previous.Valid());
      ASSERT_TRUE(board->IsAttached());
    }

    // The 68000's words are host-order 16-bit words at their address.
    void Poke16(uint32_t addr, uint16_t v) { NetTest::SetWord(ram, addr, v); }
    void Poke32(uint32_t addr, uint32_t v)
    {
      // The high word goes to the lower address, as the 68000 expects for its vectors.
      Poke16(addr, uint16_t(v >> 16));
      Poke16(addr + 2, uint16_t(v));
    }
    uint16_t Peek16(uint32_t addr) const { return NetTest::Word(ram, addr); }
    void Load(uint32_t addr, const Words &words)
    {
      for (uint16_t w : words)
      {
        Poke16(addr, w);
        addr += 2;
      }
    }
    // The registers follow the 64 KB of CommRAM in the same buffer, so register 0x88 is the word
    // at 0x10088.
    uint16_t IOWord(unsigned reg) const { return NetTest::Word(buffer, 0x10000 + reg); }

    // Reset vectors, every exception to an RTE, each autovector level n to
    // a handler counting at Counter(n) (then `extra`), and the main program.
    void LoadProgram(const Words &main, const std::map<int, Words> &extra = {})
    {
      std::fill(ram.begin(), ram.end(), 0);
      // Vector 0 is the initial stack pointer and vector 1 the initial program counter. The stack
      // grows down from 0x8000, well above the counters and handlers.
      Poke32(0, 0x8000);
      Poke32(4, kMain);
      // Fills the remaining vectors first; the loop further down then overwrites the seven
      // autovectors.
      for (uint32_t v = 2; v < 64; v++)
        Poke32(4 * v, kDefaultHandler);
      Load(kDefaultHandler, Rte());
      for (int level = 1; level <= 7; level++)
      {
        // The autovector of level n is at 0x60 + 4 * n, so level 5 is read from 0x74.
        Poke32(0x60 + 4 * uint32_t(level), Handler(level));
        auto it = extra.find(level);
        // The count comes before the extra code, so it already includes this interrupt when that
        // code triggers further ones.
        Load(Handler(level), Program({ Inc(Counter(level)), it != extra.end() ? it->second : Words{}, Rte() }));
      }
      Load(kMain, main);
    }

    // Stops and starts the board (so its 68000 restarts the program) and
    // runs a frame, until the condition holds; for transfers that need the
    // receiver's accept thread to have taken the peer.
    bool RunUntil(const std::function<bool()> &condition)
    {
      // The transfer trigger sits at the start of the program and is written once per run, so each
      // attempt has to restart the program.
      return WaitUntil([&] {
        board->WriteIORegister(0xC0, 0);
        board->WriteIORegister(0xC0, 1);
        board->RunFrame();
        return condition();
      });
    }

    size_t CountDebug(const std::string &text) const
    {
      // Compares whole lines, line feed included, not substrings.
      return size_t(std::count(log.Debug().begin(), log.Debug().end(), text));
    }

    // Declared before the board and so destroyed after it, as are the RAM, the buffer and the
    // message list the board works with.
    CLogCapture log;
    Util::Config::Node config{ "Global" };
    Game game;
    NetLinkTimeouts timeouts;
    // Exactly 64 KB: the out-of-range cases rely on 0x10000 being the first address past the end.
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
    std::vector<uint8_t> buffer = std::vector<uint8_t>(0x20000, 0);
    std::vector<std::string> boxes;
    std::unique_ptr<CNetBoard> board;
    RawSocket next, nextLink, previous;
  };
}

TEST_F(NetBoardTest, AttachedOnlyForANetworkGameWithNetworkOn)
{
  struct Case
  {
    bool netboard, network, attached;
  };
  // The three combinations that must stay detached; with both flags set the board attaches, which
  // Attach checks.
  for (const Case &c : { Case{ false, false, false }, Case{ true, false, false }, Case{ false, true, false } })
  {
    SCOPED_TRACE(testing::Message() << c.netboard << c.network);
    game.netboard = c.netboard;
    config.Set("Network", c.network);
    log.Clear();
    InitDetached();
    EXPECT_EQ(board->IsAttached(), c.attached);
    EXPECT_EQ(CountDebug("Init netboard\n"), 1u);
    // Not attached: never running, whatever the game writes.
    board->WriteIORegister(0xC0, 1);
    EXPECT_FALSE(board->IsRunning());
    // The link's receiving end listens all the same.
    EXPECT_TRUE(RawSocket::Connect(uint16_t(config["PortIn"].ValueAs<unsigned>())).Valid());
    // Destroys the board before the next pass, which has to listen on the same port again.
    board.reset();
  }
}

TEST_F(NetBoardTest, InitWaitsUntilTheNextMachineListens)
{
  config.Set("Network", true);
  const uint16_t port = NetTest::FreePort();
  config.Set("PortOut", unsigned(port));
  // Far longer than the 150 ms the listener is late, so Init has to retry and still succeeds in
  // time.
  timeouts.connectMs = 5000;
  MakeBoard();
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    next = RawSocket::Listen(port);
  });
  TestSupport::CaptureFd out(1);
  const Result result = board->Init(ram.data(), buffer.data());
  // Joined before anything is checked: the thread writes to next, and leaving the test with a
  // joinable thread would terminate the program.
  later.join();
  const std::string text = out.Text();
  EXPECT_EQ(result, OK);
  const std::string attempt = "Connecting to 127.0.0.1:" + std::to_string(port) + " ..\n";
  // At least the first attempt is announced, since nobody listens yet when Init starts.
  EXPECT_EQ(text.find(attempt), 0u) << text;
  EXPECT_NE(text.find("Successfully connected.\n"), std::string::npos);
}

TEST_F(NetBoardTest, InitGivesUpWhenNobodyListens)
{
  config.Set("Network", true);
  MakeBoard();
  TestSupport::CaptureFd out(1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(board->Init(ram.data(), buffer.data()), FAIL);
  // A generous bound over the 400 ms limit, to show that Init gives up without making a slow
  // machine fail the test.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_NE(out.Text().find("Connecting to 127.0.0.1:"), std::string::npos);
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_NE(log.Errors()[0].find("Unable to connect to the next machine"), std::string::npos);
}

TEST_F(NetBoardTest, BadPortSettingsFailOnlyAnAttachedBoard)
{
  // Above 65535, zero, negative, and not a number at all.
  for (const char *value : { "70000", "0", "-1", "any" })
  {
    SCOPED_TRACE(value);
    config.Set("PortIn", std::string(value));
    log.Clear();
    config.Set("Network", false);
    // The same bad value is accepted while the network is off.
    InitDetached();
    config.Set("Network", true);
    MakeBoard();
    EXPECT_EQ(board->Init(ram.data(), buffer.data()), FAIL);
    ASSERT_FALSE(log.Errors().empty());
    EXPECT_NE(log.Errors().back().find("\"PortIn\""), std::string::npos) << log.Errors().back();
  }
  MakeBoard();
  EXPECT_EQ(board->Init(nullptr, buffer.data()), FAIL);
}

TEST_F(NetBoardTest, RegisterC0StartsAndStopsTheBoardWithResets)
{
  // Supervisor mode with interrupt mask 0, then an endless branch to itself at 0x1004.
  LoadProgram(Program({ MoveToSR(0x2000), Halt() }));
  Attach();
  board->WriteIORegister(0x88, 0x1234);
  EXPECT_FALSE(board->IsRunning());
  EXPECT_EQ(board->ReadIORegister(0x88), 0);   // stopped: reads give 0
  EXPECT_EQ(IOWord(0x88), 0x1234);             // but the register holds it

  log.Clear();
  board->WriteIORegister(0xC0, 1);
  EXPECT_TRUE(board->IsRunning());
  EXPECT_EQ(board->ReadIORegister(0x88), 0x1234);
  // The program counter here is that of the reset vector, where the earlier board reset left the
  // 68000.
  EXPECT_EQ(CountDebug("RESET NetBoard PC=001000\n"), 1u);
  EXPECT_EQ(CountDebug("68K reset\n"), 1u);
  board->RunFrame();

  log.Clear();
  board->WriteIORegister(0xC0, 1);   // running: only stored
  EXPECT_EQ(CountDebug("68K reset\n"), 0u);

  board->WriteIORegister(0xC0, 0);
  EXPECT_FALSE(board->IsRunning());
  // Stopping resets the 68000 too, not just starting.
  EXPECT_EQ(CountDebug("68K reset\n"), 1u);
  // The line gives the program counter from before the reset: MOVE to SR takes 4 bytes, so the
  // 68000 was looping at 0x1004.
  EXPECT_EQ(CountDebug("RESET NetBoard PC=001004\n"), 1u);
}

TEST_F(NetBoardTest, EachFrameRaisesLevel5FourTimes)
{
  LoadProgram(Program({ MoveToSR(0x2000), Halt() }));
  Attach();
  board->RunFrame();   // not started: nothing runs
  EXPECT_EQ(Peek16(Counter(5)), 0);
  board->WriteIORegister(0xC0, 1);
  board->RunFrame();
  // The handler runs once for each level 5 interrupt, as the program leaves the mask at 0.
  EXPECT_EQ(Peek16(Counter(5)), 4);
  board->RunFrame();
  EXPECT_EQ(Peek16(Counter(5)), 8);
  EXPECT_TRUE(boxes.empty());

  // A board reset puts the 68000 back at its reset vector.
  board->Reset();
  board->RunFrame();
  // The count goes on from 8 to 12: a board reset neither stops the board nor clears its RAM.
  EXPECT_EQ(Peek16(Counter(5)), 12);
}

TEST_F(NetBoardTest, WindowRegistersTakeTwoByteWritesLowByteFirst)
{
  struct Case
  {
    unsigned reg;
    const char *logPrefix;
  };
  for (const Case &c : { Case{ 0x41, "recv off = " }, Case{ 0x43, "recv size = " }, Case{ 0x45, "send off = " },
                         Case{ 0x47, "send size = " } })
  {
    SCOPED_TRACE(c.logPrefix);
    // Each byte enters at the top and moves the earlier one down: 0x34 gives 0x3400, then 0x12
    // gives 0x1234. The log shows both steps.
    LoadProgram(Program({ MoveB(0x34, kIO + c.reg), MoveB(0x12, kIO + c.reg), Halt() }));
    Attach();
    log.Clear();
    board->WriteIORegister(0xC0, 1);
    board->RunFrame();
    EXPECT_EQ(CountDebug(std::string(c.logPrefix) + "3400\n"), 1u);
    EXPECT_EQ(CountDebug(std::string(c.logPrefix) + "1234\n"), 1u);
    // A board reset clears the windows.
    log.Clear();
    board->Reset();
    board->RunFrame();
    // The program starts over and its first write must give 0x3400 again; with the window still at
    // 0x1234 it would be 0x3412.
    EXPECT_EQ(CountDebug(std::string(c.logPrefix) + "3400\n"), 1u);
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(NetBoardTest, ReceiveCopiesAMessageIntoCommRAMCutAtTheBufferEnd)
{
  struct Case
  {
    uint16_t offset;
    size_t size;
    // How many bytes of the message arrive in the buffer.
    size_t copied;
  };
  // From 0xFFF0 there are 0x20000 - 0xFFF0 = 0x10010 bytes left in the buffer, so the last 16
  // bytes of the 0x10020 byte message are dropped.
  for (const Case &c : { Case{ 0x0100, 300, 300 }, Case{ 0xFFF0, 0x10020, 0x10010 } })
  {
    SCOPED_TRACE(c.offset);
    // The offset goes in low byte first; the write of 0x80 to register 0x15 then starts the
    // receive.
    LoadProgram(Program({ MoveB(uint8_t(c.offset), kIO + 0x41), MoveB(uint8_t(c.offset >> 8), kIO + 0x41),
                          MoveB(0x80, kIO + 0x15), Halt() }));
    Attach();
    std::vector<uint8_t> message(c.size);
    for (size_t i = 0; i < message.size(); i++)
      message[i] = uint8_t(i * 13 + 1);
    ASSERT_TRUE(previous.SendMessage(message));
    // The first message byte is 1 and the buffer was cleared by Attach, so this cannot be true
    // before the message has been copied.
    EXPECT_TRUE(RunUntil([&] { return buffer[c.offset] == message[0]; }));
    EXPECT_TRUE(std::equal(message.begin(), message.begin() + std::ptrdiff_t(c.copied), buffer.begin() + c.offset));
    // Only in the case that fits is there a following byte to look at; in the other one this index
    // would be past the buffer.
    if (c.copied == c.size)
    {
      EXPECT_EQ(buffer[c.offset + c.size], 0);
    }
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(NetBoardTest, SendTakesTheSendWindowOfCommRAM)
{
  // Sets the send offset to 0x0120 and the size to 5, low bytes first; 0x80 in register 0x1B then
  // sends.
  LoadProgram(Program({ MoveB(0x20, kIO + 0x45), MoveB(0x01, kIO + 0x45), MoveB(0x05, kIO + 0x47),
                        MoveB(0x00, kIO + 0x47), MoveB(0x80, kIO + 0x1B), Halt() }));
  Attach();
  // Filled after Attach, which clears the buffer, and before the board starts, as the program
  // sends right away.
  for (int i = 0; i < 5; i++)
    buffer[0x120 + i] = uint8_t(0xA0 + i);
  board->WriteIORegister(0xC0, 1);
  board->RunFrame();
  EXPECT_EQ(nextLink.ReadMessage(), (std::vector<uint8_t>{ 0xA0, 0xA1, 0xA2, 0xA3, 0xA4 }));
  EXPECT_EQ(CountDebug("send enable off=120 size=5\n"), 1u);
}

// The wait loop branches back by -10, counted from the word after the branch: 2 bytes of branch
// and 8 of compare, so it lands on the compare again. Waiting for the fourth level 5 interrupt
// means no other one follows in this frame to disturb the pending level.
TEST_F(NetBoardTest, WordWriteToRegister88RunsLevel4AtOnceThenLeavesLevel2Pending)
{
  for (uint16_t value : { uint16_t(1), uint16_t(0x55) })
  {
    SCOPED_TRACE(value);
    // Waits for the fourth level-5 interrupt of the frame, then writes 0x88
    // with the mask at 3 and copies the level-4 count right after.
    LoadProgram(Program({ MoveToSR(0x2000),
                          CmpW(4, Counter(5)), Bne(-10),
                          MoveToSR(0x2300),
                          MoveW(value, kIO + 0x88),
                          CopyW(Counter(4), kScratch),
                          Halt() }));
    Attach();
    log.Clear();
    board->WriteIORegister(0xC0, 1);
    board->RunFrame();
    EXPECT_EQ(Peek16(Counter(4)), 1);
    EXPECT_EQ(Peek16(kScratch), 1);          // taken inside the write
    // Level 2 is below the mask of 3, so it is raised but not taken.
    EXPECT_EQ(Peek16(Counter(2)), 0);
    // The core keeps the pending level shifted left by eight bits, so level 2 reads as 0x200.
    EXPECT_EQ(Core68K::live.intLevel, 2u << 8);
    EXPECT_EQ(IOWord(0x88), value);
    // The extra line appears for 0x55 but not for 1, while the other line is written for both
    // values in hexadecimal.
    EXPECT_EQ(CountDebug("d=55\n"), value > 2 ? 1u : 0u);
    EXPECT_EQ(CountDebug("d = " + (value > 2 ? std::string("55") : std::string("1")) + " \n"), 1u);
  }
}

TEST_F(NetBoardTest, DataReceiveAndRegister1DRunLevel6AtOnce)
{
  for (unsigned reg : { 0x17u, 0x1Du })
  {
    SCOPED_TRACE(reg);
    // Mask 5 lets only level 6 and above through. The counter is copied by the very next
    // instruction, so a 1 there means that the handler ran inside the register write.
    LoadProgram(Program({ MoveToSR(0x2500), MoveB(0x8C, kIO + reg), CopyW(Counter(6), kScratch), Halt() }));
    Attach();
    board->WriteIORegister(0xC0, 1);
    board->RunFrame();
    EXPECT_EQ(Peek16(kScratch), 1);
    EXPECT_EQ(Peek16(Counter(5)), 0);   // masked
  }
}

TEST_F(NetBoardTest, ControlBlockAcknowledgesAndBank)
{
  // Level 5 handler acknowledges through the control block, which raises
  // level 4; 0xA0 acknowledges level 2 and sets bit 0 of IO register 0.
  LoadProgram(Program({ MoveToSR(0x2000), MoveW(0x0003, kCtrl + 0x00), MoveB(1, kCtrl + 0xA0), Halt() }),
              { { 5, MoveW(1, kCtrl + 0x40) } });
  Attach();
  board->WriteIORegister(0xC0, 1);
  board->RunFrame();
  EXPECT_EQ(Peek16(Counter(5)), 4);
  // Each of the four level 5 handlers acknowledges once, and each acknowledge raises one level 4.
  EXPECT_EQ(Peek16(Counter(4)), 4);
  // Set by the write to 0xA0, since the program does not write IO register 0 itself.
  EXPECT_EQ(board->ReadIORegister(0) & 1, 1);
  EXPECT_EQ(CountDebug("Netboard W16\tctrlrw[0] <- 3\t\tCommBank <- 1\n"), 1u);
  EXPECT_EQ(CountDebug("Netboard W8\tctrlrw[a0] <- 1\tIRQ 2 ack\n"), 1u);
  EXPECT_EQ(CountDebug("Netboard W16\tctrlrw[40] <- 1\t\tIRQ 5 ack\n"), 4u);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(NetBoardTest, GameSpecificIORegisters)
{
  struct Case
  {
    const char *name;
    uint8_t status;     // what the 68000 reads from 0x11
    bool copiesNode;    // 0x89 also lands in CommRAM byte 4
  };
  for (const Case &c : { Case{ "spikeofe", 5, true }, Case{ "spikeout", 0x77, true }, Case{ "daytona2", 0x77, false } })
  {
    SCOPED_TRACE(c.name);
    // Changed before Attach, which builds a new board and passes the game to it.
    game.name = c.name;
    LoadProgram(Program({ CopyB(kIO + 0x11, kScratch), MoveB(0x5A, kIO + 0x89), Halt() }));
    Attach();
    // Bytes are swapped within the host words, so register 0x11 lies at offset 0x10. Set after
    // Attach has cleared the buffer.
    buffer[0x10000 + (0x11 ^ 1)] = 0x77;
    board->WriteIORegister(0xC0, 1);
    board->RunFrame();
    // For "spikeofe" the 68000 reads 5 whatever the register holds; the others get the stored
    // 0x77.
    EXPECT_EQ(ram[kScratch ^ 1], c.status);
    EXPECT_EQ(buffer[4], c.copiesNode ? 0x5A : 0);
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(NetBoardTest, UnrecognisedAndOutOfRangeAccessesAreReported)
{
  InitDetached();
  struct Case
  {
    // Write cases return 0 themselves, so one check serves both: an unrecognised or out-of-range
    // read must give 0 as well.
    std::function<uint32_t(CNetBoard &)> access;
    const char *line;
    const char *box;
  };
  // Four groups: addresses outside the known regions, accesses past the end of a region, unknown
  // control block offsets and unknown IO registers. A 32-bit access at 0xFFFE counts as out of
  // range because its second word would begin at 0x10000.
  const Case cases[] = {
    { [](CNetBoard &b) { return b.Read8(0x20000); }, "NetBoard 68K: Unknown R8 (02) addr=20000\n", "Unknown R8" },
    { [](CNetBoard &b) { return b.Read16(0x30002); }, "NetBoard 68K: Unknown R16 03 addr=30002\n", "Unknown R16" },
    { [](CNetBoard &b) { return b.Read32(0x40000); }, "NetBoard 68K: Unknown R32 (04) a=40000\n", "Unknown R32" },
    { [](CNetBoard &b) { return b.Read32(0xC0088); }, "NetBoard 68K: Unknown R32 (0C) a=c0088\n", "Unknown R32" },
    { [](CNetBoard &b) { b.Write8(0x150001, 0xAB); return 0u; }, "NetBoard 68K: Unknown W8 (15) 150001<-AB\n", "Unknown W8" },
    { [](CNetBoard &b) { b.Write16(0x60000, 0x1234); return 0u; }, "NetBoard 68K: Unknown W16 (6) 060000<-1234\n", "Unknown W16" },
    { [](CNetBoard &b) { b.Write32(0xC0000, 0x12345678); return 0u; }, "NetBoard 68K: Unknown W32 (c) 000C0000<-12345678\n", "Unknown W32" },
    { [](CNetBoard &b) { return b.Read8(0x100000); }, "OUT OF RANGE RAM[100000]\n", "Out of Range" },
    { [](CNetBoard &b) { b.Write16(0x10FFFE, 0xFFFF); return 0u; }, "OUT OF RANGE RAM[10fffe]\n", "Out of Range" },
    { [](CNetBoard &b) { return b.Read32(0x00FFFE); }, "OUT OF RANGE RAM[fffe]\n", "Out of Range" },
    { [](CNetBoard &b) { b.Write32(0x00FFFE, 0xFFFFFFFF); return 0u; }, "OUT OF RANGE RAM[fffe]\n", "Out of Range" },
    { [](CNetBoard &b) { return b.Read8(0x40100); }, "OUT OF RANGE ctrlrw[100]\n", "Out of Range" },
    { [](CNetBoard &b) { b.Write16(0xC0200, 1); return 0u; }, "OUT OF RANGE ioreg[200]\n", "Out of Range" },
    { [](CNetBoard &b) { return b.Read8(0x40001); }, "unknown 400(1)\n", "Unknown R8 CTRLRW" },
    { [](CNetBoard &b) { return b.Read16(0x40002); }, "unknown 400(2)\n", "Unknown R16 CTRLRW" },
    { [](CNetBoard &b) { b.Write8(0x40001, 1); return 0u; }, "unknown 400(1)\n", "Unknown W8 CTRLRW" },
    { [](CNetBoard &b) { b.Write16(0x40002, 1); return 0u; }, "unknown 400(2)\n", "Unknown W16 CTRLRW" },
    { [](CNetBoard &b) { return b.Read8(0xC0013); }, "unknown c00(13)\n", "Unknown R8 IOREG" },
    { [](CNetBoard &b) { return b.Read16(0xC0010); }, "unknown c00(10)\n", "Unknown R16 IOREG" },
    { [](CNetBoard &b) { b.Write8(0xC0013, 1); return 0u; }, "unknown c00(13)\n", "Unknown W8 IOREG" },
    { [](CNetBoard &b) { b.Write16(0xC0010, 1); return 0u; }, "unknown c00(10)\n", "Unknown W16 IOREG" },
  };
  // Compared after the loop, to prove that none of these writes reached the RAM.
  const std::vector<uint8_t> ramBefore = ram;
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.line);
    // Both records are emptied per case, so exactly one log line and one box must come from the
    // single access.
    log.Clear();
    boxes.clear();
    EXPECT_EQ(c.access(*board), 0u);
    ASSERT_EQ(log.Debug().size(), 1u);
    EXPECT_EQ(log.Debug()[0], c.line);
    EXPECT_EQ(boxes, (std::vector<std::string>{ std::string("Info: ") + c.box }));
  }
  EXPECT_EQ(ram, ramBefore);         // out-of-range RAM writes are dropped
  EXPECT_EQ(IOWord(0x10), 0);        // an unknown word write is not stored
  // Register 0x13 is the byte at 0x12 of the register area, again because bytes are swapped within
  // words.
  EXPECT_EQ(buffer[0x10000 + (0x13 ^ 1)], 1);   // an unknown byte write is
}

TEST_F(NetBoardTest, MemoryHoldsTheBigEndianWordsAsHostWords)
{
  InitDetached();
  for (uint32_t base : { 0x000000u, kCommRAM })
  {
    SCOPED_TRACE(base);
    uint8_t *mem = base == 0 ? ram.data() : buffer.data();
    board->Write16(base + 0x10, 0x1234);
    uint16_t host;
    std::memcpy(&host, mem + 0x10, 2);
    // The word reads back as 0x1234 in host order, although to the 68000 its first byte is 0x12.
    EXPECT_EQ(host, 0x1234);
    EXPECT_EQ(board->Read8(base + 0x10), 0x12);
    EXPECT_EQ(board->Read8(base + 0x11), 0x34);
    board->Write8(base + 0x21, 0xCD);
    // Byte address 0x21 is stored at 0x20: on a little-endian host the odd, low byte of a word
    // comes first.
    EXPECT_EQ(mem[0x20], 0xCD);
    board->Write32(base + 0x40, 0xAABBCCDD);
    // A 32-bit write is two words with the high one at the lower address, so it is not laid out
    // like a 32-bit value of the host.
    EXPECT_EQ(board->Read16(base + 0x40), 0xAABB);
    EXPECT_EQ(board->Read16(base + 0x42), 0xCCDD);
    EXPECT_EQ(board->Read32(base + 0x40), 0xAABBCCDDu);
  }
  // The control block is bytes at their offset, words as host words.
  board->Write8(kCtrl + 0x80, 0x5A);
  board->Write16(kCtrl + 0x00, 0x0102);
  // No swapping here: byte 0 of the host word 0x0102 is its low byte, 2, where RAM or CommRAM
  // would give 1.
  EXPECT_EQ(board->Read8(kCtrl + 0x00), uint8_t(0x0102 & 0xFF));
  EXPECT_EQ(board->Read16(kCtrl + 0x00), 0x0102);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(NetBoardTest, PowerPCSideIsHostOrderAndStaysInTheBuffer)
{
  InitDetached();
  board->WriteCommRAM32(0x100, 0x11223344);
  // Unlike the 68000's view there is no byte swapping: the least significant byte sits at the
  // lowest offset, and the upper half 0x1122 two bytes on.
  EXPECT_EQ(board->ReadCommRAM8(0x100), 0x44);
  EXPECT_EQ(board->ReadCommRAM16(0x102), 0x1122);
  board->WriteCommRAM16(0x200, 0xBEEF);
  EXPECT_EQ(board->ReadCommRAM32(0x200) & 0xFFFF, 0xBEEFu);
  board->WriteCommRAM8(0x1FFFF, 0x99);   // an offset past 64 KB wraps into CommRAM
  EXPECT_EQ(buffer[0xFFFF], 0x99);
  board->WriteCommRAM32(0xFFFE, 0xFFFFFFFF);
  // Only the starting offset is wrapped; this write runs on past 0xFFFF and its last byte lands at
  // 0x10001.
  EXPECT_EQ(buffer[0x10001], 0xFF);
  // 0x1C0 becomes 0xC0, the start and stop register.
  board->WriteIORegister(0x1C0, 0);      // register numbers wrap at 256
}

TEST_F(NetBoardTest, WithBoardThreadsAResetWaitsForTheBoardsNextFrame)
{
  // Has to be set before Attach, which builds the board from this configuration.
  config.Set("MultiThreaded", true);
  LoadProgram(Program({ MoveToSR(0x2000), Halt() }));
  Attach();
  log.Clear();
  board->WriteIORegister(0xC0, 1);
  // The write from the game's side only leaves a request; the 68000 is not touched until its own
  // frame begins.
  EXPECT_EQ(CountDebug("68K reset\n"), 0u);
  board->RunFrame();
  EXPECT_EQ(CountDebug("68K reset\n"), 1u);
  // The deferred reset costs nothing: the same frame still delivers its four level 5 interrupts.
  EXPECT_EQ(Peek16(Counter(5)), 4);
}

TEST_F(NetBoardTest, InterruptHandlerRetriggeringItsOwnRunEnds)
{
  // Each level-4 handler writes 0x88 again, which would nest runs without end.
  LoadProgram(Program({ MoveToSR(0x2300), MoveW(1, kIO + 0x88), Halt() }), { { 4, MoveW(1, kIO + 0x88) } });
  Attach();
  board->WriteIORegister(0xC0, 1);
  board->RunFrame();
  // A lower bound, since the nesting limit stops the chain at eight runs but not the handlers that
  // may still run as the nested ones return.
  EXPECT_GE(Peek16(Counter(4)), 8);
  EXPECT_GE(CountDebug("NetBoard 68K: immediate run skipped, 8 runs already nested\n"), 1u);
}
