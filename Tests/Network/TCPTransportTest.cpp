// The message transport between linked machines: framing on the wire, the
// single-peer listener, and what a broken or hostile peer can and cannot do.

#include "Network/NetMessage.h"
#include "Network/TCPReceive.h"
#include "Network/TCPSend.h"
#include "Network/NetTestSupport.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using NetTest::RawSocket;
using NetTest::WaitUntil;

namespace
{
  // Each byte is seed + i * 7 modulo 256, so Pattern(5, 9) gives 9, 16, 23, 30, 37. Since 7 is
  // odd, the values repeat only after 256 bytes, and a lost, doubled or shifted byte shows up in a
  // comparison.
  std::vector<uint8_t> Pattern(size_t size, uint8_t seed = 1)
  {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; i++)
      v[i] = uint8_t(seed + i * 7);
    return v;
  }

  // A receiver on a free port (a few tries, in case another test took it).
  std::unique_ptr<TCPReceive> MakeReceiver(uint16_t *port, uint32_t timeoutMs = 2000)
  {
    for (int attempt = 0; attempt < 20; attempt++)
    {
      *port = NetTest::FreePort();
      // On success *port belongs to the returned receiver; after 20 failures the result is null,
      // so callers have to assert it.
      auto receiver = std::make_unique<TCPReceive>(*port, timeoutMs);
      if (receiver->IsListening())
        return receiver;
    }
    return nullptr;
  }

  class ReceiverTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // The stall and silence tests below rely on this 300 ms timeout. A failed assertion here
      // keeps the test body from running with a null receiver.
      receiver = MakeReceiver(&port, 300);
      ASSERT_TRUE(receiver);
    }

    // A raw client connected and taken as the receiver's peer.
    RawSocket ConnectPeer()
    {
      RawSocket peer = RawSocket::Connect(port);
      EXPECT_TRUE(peer.Valid());
      // A successful connect only means that the kernel finished the handshake; the receiver takes
      // the connection a little later, so HasPeer has to be awaited. The checks are EXPECT because
      // ASSERT cannot be used in a function that returns a value.
      EXPECT_TRUE(WaitUntil([&] { return receiver->HasPeer(); }));
      return peer;
    }

    // Declared before the receiver, so it is constructed first and destroyed last, and the
    // receiver never outlives the log.
    CLogCapture log;
    uint16_t port = 0;
    std::unique_ptr<TCPReceive> receiver;
  };
}

TEST(TCPSendTest, FramesEachMessageWithLittleEndianLength)
{
  RawSocket listener = RawSocket::Listen();
  ASSERT_TRUE(listener.Valid());
  TCPSend sender("127.0.0.1", listener.Port());
  ASSERT_TRUE(sender.Connect());
  RawSocket peer = listener.Accept();
  ASSERT_TRUE(peer.Valid());

  // An empty message is a bare header of four zero bytes, and a null pointer is allowed with
  // length 0.
  EXPECT_TRUE(sender.Send(nullptr, 0));
  EXPECT_EQ(peer.ReadBytes(4), (std::vector<uint8_t>{ 0, 0, 0, 0 }));

  const std::vector<uint8_t> payload = Pattern(300);
  EXPECT_TRUE(sender.Send(payload.data(), 300));
  // 300 is 0x012C, sent low byte first as 2C 01 00 00.
  EXPECT_EQ(peer.ReadBytes(4), (std::vector<uint8_t>{ 0x2C, 0x01, 0x00, 0x00 }));
  EXPECT_EQ(peer.ReadBytes(300), payload);

  // Nothing more than the two messages was sent.
  EXPECT_TRUE(peer.ReadBytes(1, 50).empty());
}

TEST(TCPSendTest, FailsWithoutAConnectionAndRefusesOversizedMessages)
{
  CLogCapture log;
  const uint16_t port = NetTest::FreePort();
  TCPSend sender("127.0.0.1", port);
  uint8_t byte = 0;
  EXPECT_FALSE(sender.Send(&byte, 1));
  EXPECT_FALSE(sender.Connect());   // nobody listens
  EXPECT_FALSE(sender.IsConnected());

  // The .invalid top-level domain is reserved and never resolves, so this fails at the name lookup
  // rather than at the connect.
  TCPSend unresolvable("no-such-host.invalid", port);
  EXPECT_FALSE(unresolvable.Connect());

  RawSocket listener = RawSocket::Listen();
  TCPSend linked("127.0.0.1", listener.Port());
  ASSERT_TRUE(linked.Connect());
  EXPECT_TRUE(linked.Connect());    // an open connection is kept
  RawSocket peer = listener.Accept();
  std::vector<uint8_t> big(NetMessage::kMaxPayload + 1);
  EXPECT_FALSE(linked.Send(big.data(), uint32_t(big.size())));
  EXPECT_TRUE(linked.IsConnected());
  // The log covers the whole test, so a count of one also shows that the failed connects and the
  // unconnected send reported no error; the single entry is the refused message.
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_NE(log.Errors()[0].find("not sent"), std::string::npos);
  // The refusal leaves no header on the wire either. A header without its payload would make the
  // peer take the next message's bytes for the missing ones.
  EXPECT_TRUE(peer.ReadBytes(1, 50).empty());
}

TEST(TCPSendTest, SendingToAClosedPeerReportsFailureAndClosesTheLink)
{
  RawSocket listener = RawSocket::Listen();
  TCPSend sender("127.0.0.1", listener.Port());
  ASSERT_TRUE(sender.Connect());
  listener.Accept().Close();
  listener.Close();

  // The first send may still be buffered by the kernel; the broken pipe
  // shows within a few, and must not kill the process.
  const std::vector<uint8_t> payload = Pattern(1000);
  bool failed = false;
  for (int i = 0; i < 50 && !failed; i++)
  {
    failed = !sender.Send(payload.data(), uint32_t(payload.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(failed);
  EXPECT_FALSE(sender.IsConnected());
  EXPECT_FALSE(sender.Send(payload.data(), 10));
}

TEST_F(ReceiverTest, WithoutPeerReturnsEmptyAndHasNoData)
{
  EXPECT_FALSE(receiver->HasPeer());
  EXPECT_FALSE(receiver->CheckDataAvailable(0));
  EXPECT_TRUE(receiver->Receive().empty());
}

TEST_F(ReceiverTest, RoundTripThroughSenderAndReceiver)
{
  TCPSend sender("127.0.0.1", port);
  ASSERT_TRUE(sender.Connect());
  ASSERT_TRUE(WaitUntil([&] { return receiver->HasPeer(); }));

  const std::vector<uint8_t> big = Pattern(NetMessage::kMaxPayload, 3);
  EXPECT_TRUE(sender.Send(big.data(), uint32_t(big.size())));
  EXPECT_TRUE(sender.Send(nullptr, 0));
  const std::vector<uint8_t> small = Pattern(5, 9);
  EXPECT_TRUE(sender.Send(small.data(), 5));

  EXPECT_TRUE(receiver->CheckDataAvailable(1000));
  EXPECT_EQ(receiver->Receive(), big);
  // Receive gives the same empty result for an empty message, a timeout and a lost peer; HasPeer
  // tells only the lost peer apart.
  EXPECT_TRUE(receiver->Receive().empty());
  EXPECT_TRUE(receiver->HasPeer());   // an empty message is not a failure
  EXPECT_EQ(receiver->Receive(), small);
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(ReceiverTest, ReassemblesMessagesArrivingInPieces)
{
  RawSocket peer = ConnectPeer();
  const std::vector<uint8_t> payload = Pattern(300);
  // Receive blocks, so the pieces come from a second thread. The cuts fall inside the header,
  // behind the first payload byte and inside the payload (1 + 149 + 150 bytes), and the three 20
  // ms pauses stay well below the 300 ms timeout.
  std::thread writer([&] {
    std::vector<uint8_t> header = RawSocket::LengthBytes(300);
    peer.SendBytes({ header[0] });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    peer.SendBytes({ header[1], header[2], header[3], payload[0] });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    peer.SendBytes(std::vector<uint8_t>(payload.begin() + 1, payload.begin() + 150));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    peer.SendBytes(std::vector<uint8_t>(payload.begin() + 150, payload.end()));
  });
  const std::vector<uint8_t> got = receiver->Receive();
  // The join comes before the checks because the thread uses peer and payload by reference, and a
  // std::thread destroyed while joinable ends the process.
  writer.join();
  EXPECT_EQ(got, payload);
  EXPECT_TRUE(receiver->HasPeer());
}

TEST_F(ReceiverTest, ClosedPeerGivesEmptyMessageAndTheNextConnectionIsAccepted)
{
  RawSocket first = ConnectPeer();
  ASSERT_TRUE(first.SendMessage({ 1, 2, 3 }));
  EXPECT_EQ(receiver->Receive(), (std::vector<uint8_t>{ 1, 2, 3 }));
  first.Close();
  // A close between two messages is an orderly end: the peer is dropped and, as the last check
  // shows, no error is logged.
  EXPECT_TRUE(receiver->Receive().empty());
  EXPECT_FALSE(receiver->HasPeer());

  RawSocket second = RawSocket::Connect(port);
  EXPECT_TRUE(WaitUntil([&] { return receiver->HasPeer(); }, 500));
  ASSERT_TRUE(second.SendMessage({ 4 }));
  EXPECT_EQ(receiver->Receive(), (std::vector<uint8_t>{ 4 }));
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(ReceiverTest, SecondConnectionWaitsUntilThePeerIsGone)
{
  RawSocket first = ConnectPeer();
  // The kernel completes this connection and keeps its bytes although the receiver has not taken
  // it, which is why Connect and SendMessage succeed here.
  RawSocket second = RawSocket::Connect(port);
  ASSERT_TRUE(second.Valid());
  ASSERT_TRUE(second.SendMessage({ 0xBB }));
  ASSERT_TRUE(first.SendMessage({ 0xAA }));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));   // several accept passes

  EXPECT_EQ(receiver->Receive(), (std::vector<uint8_t>{ 0xAA }));
  ASSERT_TRUE(first.SendMessage({ 0xA2 }));
  EXPECT_EQ(receiver->Receive(), (std::vector<uint8_t>{ 0xA2 }));

  first.Close();
  EXPECT_TRUE(receiver->Receive().empty());
  ASSERT_TRUE(WaitUntil([&] { return receiver->HasPeer(); }, 500));
  EXPECT_EQ(receiver->Receive(), (std::vector<uint8_t>{ 0xBB }));
}

TEST_F(ReceiverTest, LengthsAboveTheLimitCloseThePeerWithoutAllocating)
{
  // One byte past the limit, the value that turns negative as a signed 32-bit number, and the
  // largest one, where adding the 4 header bytes would wrap to 3.
  for (uint32_t length : { NetMessage::kMaxPayload + 1, 0x80000000u, 0xFFFFFFFFu })
  {
    SCOPED_TRACE(length);
    log.Clear();
    RawSocket peer = ConnectPeer();
    std::vector<uint8_t> bytes = RawSocket::LengthBytes(length);
    // After a refused length nobody can tell where the next message starts. If the connection were
    // kept, these 64 bytes would be misread as headers.
    bytes.insert(bytes.end(), 64, 0x55);
    ASSERT_TRUE(peer.SendBytes(bytes));
    EXPECT_TRUE(receiver->Receive().empty());
    EXPECT_FALSE(receiver->HasPeer());
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("announced a message of"), std::string::npos) << log.Errors()[0];
    EXPECT_TRUE(peer.PeerClosed());
  }
}

TEST_F(ReceiverTest, StalledOrCutMessagesGiveEmptyResultsNotStaleBytes)
{
  struct Case
  {
    const char *name;
    std::vector<uint8_t> bytes;  // sent, then the peer stalls or closes
    bool closeAfter;
    const char *error;           // expected error text, or null
  };
  const std::vector<uint8_t> header10 = RawSocket::LengthBytes(10);
  const Case cases[] = {
    { "header stalls", { header10[0], header10[1] }, false, "header" },
    { "payload stalls", { header10[0], header10[1], header10[2], header10[3], 1, 2, 3 }, false, "incomplete" },
    { "payload cut by close", { header10[0], header10[1], header10[2], header10[3], 1, 2, 3 }, true, "closed after 3 of 10" },
    { "header cut by close", { header10[0] }, true, nullptr },
  };

  // A first, complete message leaves bytes in the buffer that must not
  // come back as the content of a broken one.
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    log.Clear();
    RawSocket peer = ConnectPeer();
    // Same length as the broken payload, so a result built from the old buffer would be ten
    // plausible bytes starting 0x40, 0x47.
    ASSERT_TRUE(peer.SendMessage(Pattern(10, 0x40)));
    EXPECT_EQ(receiver->Receive(), Pattern(10, 0x40));
    ASSERT_TRUE(peer.SendBytes(c.bytes));
    if (c.closeAfter)
      peer.Close();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(receiver->Receive().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // Part of a message has been consumed, so the stream is out of step and the peer is dropped,
    // unlike a peer that sent nothing at all.
    EXPECT_FALSE(receiver->HasPeer());
    if (c.error)
    {
      ASSERT_EQ(log.Errors().size(), 1u);
      EXPECT_NE(log.Errors()[0].find(c.error), std::string::npos) << log.Errors()[0];
    }
    else
      EXPECT_TRUE(log.Errors().empty());
  }
}

TEST_F(ReceiverTest, SilentPeerTimesOutButStaysConnected)
{
  RawSocket peer = ConnectPeer();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(receiver->Receive().empty());
  const auto waited = std::chrono::steady_clock::now() - start;
  // 50 ms below the fixture's timeout, leaving room for coarse timers.
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(2));
  EXPECT_TRUE(receiver->HasPeer());
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_NE(log.Errors()[0].find("No network message arrived"), std::string::npos);

  // The stream is still in step: the next message arrives whole.
  EXPECT_FALSE(receiver->CheckDataAvailable(0));
  ASSERT_TRUE(peer.SendMessage({ 7, 8 }));
  EXPECT_TRUE(receiver->CheckDataAvailable(1000));
  EXPECT_EQ(receiver->Receive(), (std::vector<uint8_t>{ 7, 8 }));
}

TEST(TCPReceiveTest, PortInUseLeavesAReceiverWithoutListener)
{
  CLogCapture log;
  uint16_t port = 0;
  auto first = MakeReceiver(&port);
  ASSERT_TRUE(first);
  TCPReceive second(port, 100);
  EXPECT_FALSE(second.IsListening());
  EXPECT_FALSE(second.HasPeer());
  EXPECT_FALSE(second.CheckDataAvailable(0));
  EXPECT_TRUE(second.Receive().empty());
  ASSERT_FALSE(log.Errors().empty());
  EXPECT_NE(log.Errors()[0].find("Unable to listen on port"), std::string::npos);
}

TEST(TCPReceiveTest, DestroyingWithAConnectedPeerClosesIt)
{
  uint16_t port = 0;
  auto receiver = MakeReceiver(&port);
  ASSERT_TRUE(receiver);
  RawSocket peer = RawSocket::Connect(port);
  ASSERT_TRUE(WaitUntil([&] { return receiver->HasPeer(); }));
  const auto start = std::chrono::steady_clock::now();
  receiver.reset();
  // MakeReceiver's default timeout is 2000 ms, so a bound of 500 ms shows that destruction does
  // not wait it out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_TRUE(peer.PeerClosed());
}
