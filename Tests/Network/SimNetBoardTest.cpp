// The simulated network board: attachment and families, the IO-register
// handshake with the game, the ring set-up (same-build check, numbering,
// header) against a loopback ring, a second board or a scripted peer, the
// per-frame block exchange with its double buffer, and what a broken or
// hostile neighbour leads to.

#include "Network/RingPeer.h"
#include "Network/SimNetBoard.h"
#include "Util/NewConfig.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using NetTest::CheckBytes;
using NetTest::RawSocket;
using NetTest::RingPeer;

namespace
{
  using Bytes = std::vector<uint8_t>;

  constexpr unsigned kRegFlags = 0x00, kRegCommand = 0x88, kRegStatus = 0x8A, kRegStart = 0xC0;

  uint16_t Swap16(uint16_t v) { return uint16_t(v << 8 | v >> 8); }

  // One cabinet: its configuration, the main board's network memory, its
  // game and its board.
  struct Machine
  {
    Machine(const std::string &name, unsigned portIn, unsigned portOut, const std::string &parent = "")
    {
      config.Set("Network", true);
      config.Set("PortIn", portIn);
      config.Set("PortOut", portOut);
      config.Set("AddressOut", "127.0.0.1");
      game.name = name;
      game.parent = parent;
      game.netboard = true;
      timeouts.receiveMs = 3000;
    }

    Result Init()
    {
      board = std::make_unique<CSimNetBoard>(config, timeouts);
      board->SetGame(game);
      return board->Init(netRAM.data(), buffer.data());
    }

    uint16_t PortIn() const { return uint16_t(config["PortIn"].ValueAs<unsigned>()); }
    void SetRAMWord(size_t offset, uint16_t v) { NetTest::SetWord(netRAM, offset, v); }
    uint16_t BufferWord(size_t offset) const { return NetTest::Word(buffer, offset); }
    uint16_t Status() { return board->ReadIORegister(kRegStatus); }

    // Family 1: role, block size and block base in the network RAM.
    void Family1Layout(uint16_t role, uint16_t blockSize, uint16_t blockBase)
    {
      SetRAMWord(1024, role);
      SetRAMWord(1028, blockSize);
      SetRAMWord(1026, blockBase);
    }
    void Family2Layout(int16_t role, uint16_t blockSize, uint16_t blockBase)
    {
      SetRAMWord(512, uint16_t(role));
      SetRAMWord(516, blockSize);
      SetRAMWord(518, blockBase);
    }

    // The game starts the board and, for family 1, asks for the ring with
    // command 0xF000: afterwards the board is in the ring set-up.
    void StartToSetUp()
    {
      board->WriteIORegister(kRegStart, 1);
      board->RunFrame();   // state 0: the connect thread starts
      if (family1)
        board->WriteIORegister(kRegCommand, 0xF000);
      board->RunFrame();   // state 1 -> 2
    }

    // Runs frames until the condition holds or the time is up.
    bool RunUntil(const std::function<bool()> &condition, int timeoutMs)
    {
      return NetTest::WaitUntil([&] {
        board->RunFrame();
        return condition();
      }, timeoutMs);
    }

    // Until the status is set (the set-up ended).
    bool RunUntilStatus(int timeoutMs = 10000)
    {
      return RunUntil([&] { return Status() != 0; }, timeoutMs);
    }

    Util::Config::Node config{ "Global" };
    NetLinkTimeouts timeouts;
    Bytes netRAM = Bytes(0x10000, 0);
    Bytes buffer = Bytes(0x20000, 0);
    Game game;
    bool family1 = true;
    std::unique_ptr<CSimNetBoard> board;
  };

  uint16_t FreePort() { return NetTest::FreePort(); }

  Bytes Pattern(size_t size, uint8_t seed)
  {
    Bytes v(size);
    for (size_t i = 0; i < size; i++)
      v[i] = uint8_t(seed + i * 3);
    return v;
  }

  class SimNetBoardTest : public ::testing::Test
  {
  protected:
    CLogCapture log;
  };
}

TEST_F(SimNetBoardTest, InitAttachesKnownNetworkGamesOnly)
{
  struct Case
  {
    const char *name;
    const char *parent;
    bool netboard, network;
    Result result;
    bool attached;
  };
  const Case cases[] = {
    { "scud", "", false, true, OK, false },
    { "scud", "", true, false, OK, false },
    { "scud", "", true, true, OK, true },
    { "scudplus", "scud", true, true, OK, true },     // by the parent's name
    { "dirtdvls", "", true, true, OK, true },
    { "vf3", "", true, true, FAIL, false },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    log.Clear();
    Machine m(c.name, FreePort(), FreePort(), c.parent);
    m.game.netboard = c.netboard;
    m.config.Set("Network", c.network);
    EXPECT_EQ(m.Init(), c.result);
    EXPECT_EQ(m.board->IsAttached(), c.attached);
    if (c.result == FAIL)
    {
      ASSERT_EQ(log.Errors().size(), 1u);
      EXPECT_EQ(log.Errors()[0], "Game not recognized or supported");
    }
    m.board->WriteIORegister(kRegStart, 1);
    EXPECT_EQ(m.board->IsRunning(), c.attached);
  }

  Machine bad("scud", 70000, FreePort());
  EXPECT_EQ(bad.Init(), FAIL);
  Machine noMemory("scud", FreePort(), FreePort());
  noMemory.board = std::make_unique<CSimNetBoard>(noMemory.config);
  EXPECT_EQ(noMemory.board->Init(nullptr, nullptr), FAIL);
}

TEST_F(SimNetBoardTest, RegistersReadZeroUntilStartedAndReportUnknownOnes)
{
  Machine m("daytona2", FreePort(), FreePort());
  ASSERT_EQ(m.Init(), OK);
  m.board->WriteIORegister(kRegStatus, 0x1234);
  EXPECT_EQ(m.board->ReadIORegister(kRegStatus), 0);
  m.board->WriteIORegister(kRegStart, 1);
  EXPECT_EQ(m.board->ReadIORegister(kRegStatus), 0x1234);
  EXPECT_TRUE(log.Errors().empty());

  m.board->WriteIORegister(0x10, 5);
  EXPECT_EQ(m.board->ReadIORegister(0x10), 0);
  EXPECT_EQ(log.Errors(), (std::vector<std::string>{ "write to unknown IO register 0x10", "read from unknown IO register 0x10" }));

  m.board->WriteIORegister(kRegStart, 0);
  EXPECT_FALSE(m.board->IsRunning());
}

TEST_F(SimNetBoardTest, Family1HandshakeWaitsForTheGamesCommand)
{
  Machine m("srally2", FreePort(), FreePort());
  ASSERT_EQ(m.Init(), OK);
  m.board->WriteIORegister(kRegStart, 1);
  m.board->RunFrame();
  EXPECT_EQ(m.Status(), 0xE000);
  EXPECT_EQ(m.board->ReadIORegister(kRegCommand), 0);

  m.buffer[0x1000] = 0xAA;
  m.board->WriteIORegister(kRegCommand, 0x8000);
  m.board->RunFrame();
  EXPECT_EQ(m.board->ReadIORegister(kRegFlags) & 1, 1);
  EXPECT_EQ(m.board->ReadIORegister(kRegCommand), 0);
  EXPECT_EQ(m.Status(), 0xE000);               // still waiting
  EXPECT_EQ(m.buffer[0x1000], 0);              // the buffer is cleared meanwhile

  m.board->WriteIORegister(kRegCommand, 0xF000);
  m.board->RunFrame();
  EXPECT_EQ(m.Status(), 0);
  EXPECT_EQ(m.board->ReadIORegister(kRegCommand), 0);
  EXPECT_EQ(m.BufferWord(114), 0x0100);
  // The ring set-up counts the command up every frame until it is done.
  m.board->RunFrame();
  m.board->RunFrame();
  EXPECT_EQ(m.board->ReadIORegister(kRegCommand), 2);
}

TEST_F(SimNetBoardTest, Family2GoesStraightToTheRingSetUp)
{
  for (const char *name : { "von2", "dirtdvls" })
  {
    SCOPED_TRACE(name);
    Machine m(name, FreePort(), FreePort());
    ASSERT_EQ(m.Init(), OK);
    m.board->WriteIORegister(kRegStart, 1);
    m.board->RunFrame();
    EXPECT_EQ(m.Status(), std::string(name) == "dirtdvls" ? 0x4004 : 0xE000);
    m.board->RunFrame();
    EXPECT_EQ(m.Status(), 0);
    m.board->RunFrame();
    EXPECT_EQ(m.board->ReadIORegister(kRegCommand), 0);
  }
}

TEST_F(SimNetBoardTest, LoopbackMachineSetsUpAndExchangesWithItself)
{
  const uint16_t port = FreePort();
  Machine m("harley", port, port);
  m.Family1Layout(0, 16, 0x2000);
  ASSERT_EQ(m.Init(), OK);
  m.StartToSetUp();
  ASSERT_TRUE(m.RunUntilStatus());
  EXPECT_EQ(m.Status(), 0x2021);   // id 0, count 0
  EXPECT_EQ(m.board->ReadIORegister(kRegCommand), 0);
  EXPECT_TRUE(log.Errors().empty());

  // The header, in the ring side (the first half: nothing swapped yet).
  EXPECT_EQ(m.BufferWord(0), 0);
  EXPECT_EQ(m.BufferWord(2), 0);
  EXPECT_EQ(m.BufferWord(4), 0);
  EXPECT_EQ(m.BufferWord(6), 0);
  EXPECT_EQ(m.BufferWord(8), Swap16(16 + 0x100));
  EXPECT_EQ(m.BufferWord(10), Swap16(0x2000 - 16 - 1));
  EXPECT_EQ(m.BufferWord(12), 1);
  EXPECT_EQ(m.BufferWord(14), Swap16(0x2000 - 16 + 0x200));

  // The PowerPC writes its block into its half; the next frame exchanges
  // the other half and swaps, the one after sends the written block round.
  const Bytes block = Pattern(16, 0x31);
  for (size_t i = 0; i < block.size(); i++)
    m.board->WriteCommRAM8(unsigned(256 + i), block[i]);
  m.board->RunFrame();
  EXPECT_EQ(m.BufferWord(6), Swap16(1));
  EXPECT_EQ(m.board->ReadCommRAM16(6), Swap16(1));   // the exchanged half is the PowerPC's now
  m.board->RunFrame();
  for (size_t i = 0; i < block.size(); i++)
    EXPECT_EQ(m.board->ReadCommRAM8(unsigned(256 + 16 + i)), block[i]) << i;
  EXPECT_EQ(m.board->ReadCommRAM16(6), Swap16(2));

  // A reset sends and takes the neighbours' closing messages, then stops.
  m.board->WriteIORegister(kRegStart, 0);
  EXPECT_FALSE(m.board->IsRunning());
  EXPECT_EQ(m.Status(), 0);
  // Started again, the ring is set up anew over the same connection.
  m.StartToSetUp();
  ASSERT_TRUE(m.RunUntilStatus());
  EXPECT_EQ(m.Status(), 0x2021);
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(SimNetBoardTest, MasterAndSlaveOfFamily1NumberThemselvesAndExchangeBlocks)
{
  const uint16_t portA = FreePort(), portB = FreePort();
  Machine master("daytona2", portA, portB), slave("daytona2", portB, portA);
  master.Family1Layout(0, 32, 0x1000);
  slave.Family1Layout(1, 32, 0x1000);
  ASSERT_EQ(master.Init(), OK);
  ASSERT_EQ(slave.Init(), OK);

  bool masterDone = false, slaveDone = false;
  std::thread a([&] { master.StartToSetUp(); masterDone = master.RunUntilStatus(); });
  std::thread b([&] { slave.StartToSetUp(); slaveDone = slave.RunUntilStatus(); });
  a.join();
  b.join();
  ASSERT_TRUE(masterDone);
  ASSERT_TRUE(slaveDone);
  EXPECT_EQ(master.Status(), 0x2041);   // id 0, count 1
  EXPECT_EQ(slave.Status(), 0x2042);    // id 1, count 1
  EXPECT_EQ(master.BufferWord(2), 1);
  EXPECT_EQ(slave.BufferWord(4), 1);
  EXPECT_EQ(slave.BufferWord(0), 1);

  const Bytes blockA = Pattern(32, 0x10), blockB = Pattern(32, 0x80);
  for (size_t i = 0; i < 32; i++)
  {
    master.board->WriteCommRAM8(unsigned(256 + i), blockA[i]);
    slave.board->WriteCommRAM8(unsigned(256 + i), blockB[i]);
  }
  std::thread fa([&] { master.board->RunFrame(); master.board->RunFrame(); });
  std::thread fb([&] { slave.board->RunFrame(); slave.board->RunFrame(); });
  fa.join();
  fb.join();
  for (size_t i = 0; i < 32; i++)
  {
    EXPECT_EQ(master.board->ReadCommRAM8(unsigned(256 + 32 + i)), blockB[i]);
    EXPECT_EQ(slave.board->ReadCommRAM8(unsigned(256 + 32 + i)), blockA[i]);
    // Two machines: block 2 is one's own block back round the ring.
    EXPECT_EQ(master.board->ReadCommRAM8(unsigned(256 + 64 + i)), blockA[i]);
  }
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(SimNetBoardTest, Family2SlavesNumberThemselvesByKind)
{
  // A scripted master: the check value twice round, the id pair (0, 0),
  // then the count pair it got back.
  struct Case
  {
    const char *name;
    int16_t role;
    Bytes idSent;        // what the slave passes on
    uint16_t status;
  };
  const Case cases[] = {
    { "lemans24", -1, { 1, 0 }, 0x0080 },   // kind A: bit 7 of its id's second byte
    { "von2", 1, { 1, 1 }, 0x0101 },        // kind B
    { "dirtdvls", -1, { 1, 0 }, 0x7400 },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    RingPeer peer;
    Machine slave(c.name, FreePort(), peer.Port());
    slave.family1 = false;
    slave.Family2Layout(c.role, 40, 0x3000);
    ASSERT_EQ(slave.Init(), OK);
    slave.board->WriteIORegister(kRegStart, 1);
    slave.board->RunFrame();
    ASSERT_TRUE(peer.Link(slave.PortIn()));
    Bytes got[4];
    peer.Run([&](RawSocket &from, RawSocket &to) {
      to.SendMessage(CheckBytes(CSimNetBoard::kBuildCheckValue));
      got[0] = from.ReadMessage();
      to.SendMessage(got[0]);
      got[1] = from.ReadMessage();
      to.SendMessage({ 0, 0 });
      got[2] = from.ReadMessage();
      to.SendMessage(got[2]);          // back at the master: the count pair
      got[3] = from.ReadMessage();
    });
    slave.board->RunFrame();
    ASSERT_TRUE(slave.RunUntilStatus(5000));
    peer.Join();
    EXPECT_EQ(got[0], CheckBytes(CSimNetBoard::kBuildCheckValue));
    EXPECT_EQ(got[1], CheckBytes(CSimNetBoard::kBuildCheckValue));
    EXPECT_EQ(got[2], c.idSent);
    EXPECT_EQ(got[3], c.idSent);
    EXPECT_EQ(slave.Status(), c.status);
    EXPECT_EQ(slave.board->ReadIORegister(kRegCommand), 5);
    // Header: role, the pairs as they travelled (the slave's id with its
    // kind bit), the block base as it is.
    EXPECT_EQ(slave.BufferWord(0), uint16_t(c.role));
    EXPECT_EQ(slave.buffer[2], c.idSent[0]);
    EXPECT_EQ(slave.BufferWord(10), Swap16(0x3000));
    EXPECT_EQ(slave.BufferWord(14), Swap16(0x3080));
    EXPECT_TRUE(log.Errors().empty());
  }
}

TEST_F(SimNetBoardTest, DifferentBuildStopsTheRing)
{
  for (bool master : { true, false })
  {
    SCOPED_TRACE(master ? "master" : "slave");
    log.Clear();
    RingPeer peer;
    Machine m("spikeout", FreePort(), peer.Port());
    m.Family1Layout(master ? 0 : 2, 16, 0x1000);
    ASSERT_EQ(m.Init(), OK);
    m.StartToSetUp();
    ASSERT_TRUE(peer.Link(m.PortIn()));
    Bytes got[2];
    const Bytes other = CheckBytes(0x0123456789ABCDEFULL);
    peer.Run([&](RawSocket &from, RawSocket &to) {
      if (master)
      {
        got[0] = from.ReadMessage();
        to.SendMessage(other);
        got[1] = from.ReadMessage();
        to.SendMessage(got[1]);
      }
      else
      {
        to.SendMessage(other);
        got[0] = from.ReadMessage();
        to.SendMessage(other);
        got[1] = from.ReadMessage();
      }
    });
    EXPECT_TRUE(m.RunUntil([&] { return !log.Errors().empty(); }, 5000));
    peer.Join();
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{ "unable to verify connection. Make sure all machines are using same build!" }));
    EXPECT_EQ(got[0], master ? CheckBytes(CSimNetBoard::kBuildCheckValue) : CheckBytes(0));
    EXPECT_EQ(got[1], CheckBytes(0));
    // Stopped: further frames do nothing.
    const uint16_t command = m.board->ReadIORegister(kRegCommand);
    m.board->RunFrame();
    EXPECT_EQ(m.board->ReadIORegister(kRegCommand), command);
    EXPECT_EQ(m.Status(), 0);
  }
}

TEST_F(SimNetBoardTest, MasterWithoutSlavesStops)
{
  struct Case
  {
    const char *name;
    bool family1;
    uint16_t status;
  };
  for (const Case &c : { Case{ "scud", true, 0 }, Case{ "dirtdvls", false, 0x8085 } })
  {
    SCOPED_TRACE(c.name);
    log.Clear();
    RingPeer peer;
    Machine m(c.name, FreePort(), peer.Port());
    m.family1 = c.family1;
    m.Family1Layout(0, 16, 0x1000);
    m.Family2Layout(0, 16, 0x1000);
    ASSERT_EQ(m.Init(), OK);
    m.StartToSetUp();
    ASSERT_TRUE(peer.Link(m.PortIn()));
    // A ring of no other machine: everything comes back as it was sent.
    peer.Run([](RawSocket &from, RawSocket &to) {
      for (int i = 0; i < 4; i++)
        to.SendMessage(from.ReadMessage());
    });
    EXPECT_TRUE(m.RunUntil([&] { return !log.Errors().empty(); }, 5000));
    peer.Join();
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{ "no slave machines detected. Make sure only one machine is set to master!" }));
    EXPECT_EQ(m.Status(), c.status);
  }
}

namespace
{
  // A family-1 slave (id 1 of count 1) whose ring set-up a scripted master
  // completes; the script then goes on with `running`.
  void SetUpSlave(Machine &slave, RingPeer &peer, uint8_t count, const RingPeer::Script &running)
  {
    slave.StartToSetUp();
    ASSERT_TRUE(peer.Link(slave.PortIn()));
    peer.Run([count, running](RawSocket &from, RawSocket &to) {
      const Bytes check = CheckBytes(CSimNetBoard::kBuildCheckValue);
      to.SendMessage(check);
      from.ReadMessage();
      to.SendMessage(check);
      from.ReadMessage();
      to.SendMessage({ 0 });
      from.ReadMessage();
      to.SendMessage({ count });
      from.ReadMessage();
      running(from, to);
    });
    ASSERT_TRUE(slave.RunUntilStatus(5000));
  }
}

TEST_F(SimNetBoardTest, NeighbourLeavingDuringTheExchangeStopsWithStatus40)
{
  RingPeer peer;
  Machine slave("skichamp", FreePort(), peer.Port());
  slave.Family1Layout(1, 16, 0x1000);
  ASSERT_EQ(slave.Init(), OK);
  Bytes last;
  SetUpSlave(slave, peer, 1, [&](RawSocket &from, RawSocket &to) {
    // One frame of two blocks, then the master goes away.
    from.ReadMessage();
    to.SendMessage(Pattern(16, 1));
    from.ReadMessage();
    to.SendMessage(Pattern(16, 2));
    from.ReadMessage();
    to.Close();
    last = from.ReadBytes(4);
  });
  EXPECT_EQ(slave.Status(), 0x2042);
  slave.board->RunFrame();
  EXPECT_EQ(slave.Status(), 0x2042);
  slave.board->RunFrame();
  peer.Join();
  EXPECT_EQ(slave.Status(), 0x40);
  EXPECT_EQ(last, (Bytes{ 0, 0, 0, 0 }));   // the empty message passed on
}

TEST_F(SimNetBoardTest, HostileRingSizeAndBlocksStayInsideTheBuffer)
{
  // The master claims 255 slaves and answers every block with the largest
  // message there is; the game's block size is the largest too.
  RingPeer peer;
  Machine slave("scud", FreePort(), peer.Port());
  slave.Family1Layout(1, 0xFFFF, 0x1000);
  ASSERT_EQ(slave.Init(), OK);
  int answered = 0;
  SetUpSlave(slave, peer, 255, [&](RawSocket &from, RawSocket &to) {
    const Bytes huge(0x20000, 0xEE);
    for (int i = 0; i < 256; i++)
    {
      from.ReadMessage();
      if (!to.SendMessage(huge))
        break;
      answered++;
    }
  });
  EXPECT_EQ(slave.Status(), uint16_t(1 + 255 * 32 + 0x2021));
  slave.board->RunFrame();
  peer.Join();
  EXPECT_EQ(answered, 256);
  // Block 1 of the ring side starts at 256 + 0xFFFF: filled to the end of
  // the buffer, nothing beyond (the sanitizer build would notice).
  EXPECT_EQ(slave.buffer[0x1FFFF], 0xEE);
  EXPECT_EQ(slave.buffer[256 + 0xFFFF], 0xEE);
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(SimNetBoardTest, PowerPCSideAccessesStayInItsHalf)
{
  Machine m("scud", FreePort(), FreePort());
  ASSERT_EQ(m.Init(), OK);
  m.board->WriteCommRAM32(0x40, 0x11223344);
  EXPECT_EQ(m.BufferWord(0x10040), 0x3344);   // the second half at first
  EXPECT_EQ(m.board->ReadCommRAM16(0x42), 0x1122);
  m.board->WriteCommRAM32(0xFFFE, 0xFFFFFFFF);   // would pass the buffer's end
  EXPECT_EQ(m.board->ReadCommRAM32(0xFFFE), 0u);
  EXPECT_EQ(m.buffer[0x1FFFE], 0);
  m.board->WriteCommRAM8(0xFFFF, 7);
  EXPECT_EQ(m.board->ReadCommRAM8(0xFFFF), 7);
}

TEST_F(SimNetBoardTest, DestroyingWhileTheConnectThreadWaitsEndsPromptly)
{
  Machine m("scud", FreePort(), FreePort());   // nobody listens on PortOut
  ASSERT_EQ(m.Init(), OK);
  m.board->WriteIORegister(kRegStart, 1);
  m.board->RunFrame();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  m.board.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(log.Errors().empty());
}
