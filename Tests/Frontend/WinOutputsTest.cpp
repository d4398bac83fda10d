// The outputs protocol against client windows of the in-process message
// layer, which record what they receive, and the layer itself.

#include "Frontend/WinOutputs.h"

#include "Frontend/WindowMessages.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using WindowMessages::kBroadcast;
using WindowMessages::kNoWindow;
using Window = WindowMessages::Window;
using MessageID = WindowMessages::MessageID;

namespace
{
  // One delivered message as the client saw it. The message and its two parameters are stored for
  // each delivery, while copyKind and bytes stay at 0 and empty unless the message is a copy-data
  // block.
  struct Received
  {
    MessageID message;
    uint64_t first;
    int64_t second;
    uint64_t copyKind = 0;
    std::vector<uint8_t> bytes;
  };

  // A client program's window: keeps every message delivered to it.
  struct CClient
  {
    // Filled in after the window is opened, so it stays kNoWindow while the creation message is
    // being handled.
    Window window = kNoWindow;
    std::vector<Received> received;

    std::vector<Received> Of(MessageID message) const
    {
      std::vector<Received> out;
      for (const Received &r : received)
        if (r.message == message)
          out.push_back(r);
      return out;
    }
  };

  // Finds the client through the window's user data. A window without user data answers 1 and
  // records nothing, which also accepts the creation message: that one arrives before any user
  // data can be set, and an answer of 0 would refuse the window.
  int64_t ClientProcedure(IWindowMessages &messages, Window window, MessageID message, uint64_t first, int64_t second)
  {
    auto *client = static_cast<CClient *>(messages.GetUserData(window));
    if (client == nullptr)
      return 1;
    Received r{message, first, second, 0, {}};
    if (message == WindowMessages::kCopyData)
    {
      // For copy-data the second parameter is the address of the sender's block. The bytes are
      // copied into the record because the tests look at them after the send has returned, when
      // the sender's buffer need not exist any more.
      const auto *copy = reinterpret_cast<const WindowMessages::CopyData *>(second);
      r.copyKind = copy->kind;
      const auto *bytes = static_cast<const uint8_t *>(copy->data);
      r.bytes.assign(bytes, bytes + copy->size);
    }
    client->received.push_back(std::move(r));
    return 0;
  }

  // The message names, in the order the outputs register them.
  const char *const kNames[] = {"MAMEOutputStart", "MAMEOutputStop", "MAMEOutputUpdateState",
                                "MAMEOutputRegister", "MAMEOutputUnregister", "MAMEOutputGetIDString"};

  // Joins the outputs and their clients through one in-process layer. Sent messages are handled
  // inside the call, whereas posted ones wait until a test calls DispatchPosted, so a test can
  // check the moment before delivery as well as the result.
  class WinOutputsTest : public ::testing::Test
  {
  protected:
    WinOutputsTest()
    {
      // The journal records posts as they are made, before delivery, which lets the tests tell one
      // broadcast from several posts to single windows.
      desktop.KeepJournal(true);
      EXPECT_TRUE(desktop.RegisterWindowClass("TestClient", &ClientProcedure));
    }

    // The layer keeps only a raw pointer to the client, so the client lives on the heap, where its
    // address stays the same when the unique_ptr moves. It must stay alive for as long as messages
    // may still be dispatched to its window.
    std::unique_ptr<CClient> OpenClient()
    {
      auto client = std::make_unique<CClient>();
      client->window = desktop.OpenWindow("TestClient", "client");
      // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot be
      // used in a function that returns one.
      EXPECT_NE(kNoWindow, client->window);
      desktop.SetUserData(client->window, client.get());
      return client;
    }

    // The identifier of a protocol message, as a client learns it.
    MessageID ID(const char *name) { return desktop.RegisterMessage(name); }

    // Sends a request to the outputs' window as a client does.
    int64_t Request(const char *name, uint64_t first, int64_t second)
    {
      // The window is looked up by class and title for each request, so with several instances
      // alive the request goes to whichever one the layer finds.
      const Window outputs = desktop.FindWindow("MAMEOutput", "MAMEOutput");
      EXPECT_NE(kNoWindow, outputs);
      // Sent, not posted: the return value is the outputs' own answer to the request.
      return desktop.SendToWindow(outputs, ID(name), first, second);
    }

    // The window travels in the first parameter and the client's id in the second. The answer is 0
    // for a new id and 1 when the id was already listed and its window is replaced.
    int64_t Register(const CClient &client, uint64_t id) { return Request("MAMEOutputRegister", client.window, int64_t(id)); }

    // (wire id, value) of the UpdateState messages a client got, in order.
    std::vector<std::pair<uint64_t, int64_t>> Updates(const CClient &client)
    {
      std::vector<std::pair<uint64_t, int64_t>> out;
      for (const Received &r : client.Of(ID("MAMEOutputUpdateState")))
        out.emplace_back(r.first, r.second);
      return out;
    }

    // Builds the messages a newly registered client should get, one for each output. Wire ids
    // start at 1, so {0, 0xFF} becomes (1, 0), (2, 0xFF).
    static std::vector<std::pair<uint64_t, int64_t>> FullState(const std::vector<int64_t> &values)
    {
      std::vector<std::pair<uint64_t, int64_t>> out;
      for (size_t i = 0; i < values.size(); i++)
        out.emplace_back(i + 1, values[i]);
      return out;
    }

    // As a fixture member it outlives the outputs a test creates locally, whose destructor still
    // posts the stop message and closes the window through it.
    CLocalWindowMessages desktop;
  };

  Game NamedGame(const std::string &name)
  {
    Game game;
    game.name = name;
    return game;
  }
}

TEST_F(WinOutputsTest, InitializeOpensTheHiddenWindowAndRegistersTheMessagesInOrder)
{
  CLogCapture log;
  CWinOutputs outputs(desktop);
  // Construction alone opens no window; that is left to Initialize, which can report failure.
  EXPECT_EQ(kNoWindow, outputs.GetWindow());
  ASSERT_TRUE(outputs.Initialize());
  EXPECT_TRUE(log.Errors().empty());
  EXPECT_TRUE(desktop.IsWindowClassRegistered("MAMEOutput"));
  EXPECT_NE(kNoWindow, outputs.GetWindow());
  EXPECT_EQ(outputs.GetWindow(), desktop.FindWindow("MAMEOutput", "MAMEOutput"));
  // The stored pointer is how the static window procedure gets back to the instance that owns the
  // window.
  EXPECT_EQ(&outputs, desktop.GetUserData(outputs.GetWindow()));
  // Registered first, in the protocol's order: consecutive identifiers.
  for (unsigned i = 0; i < 6; i++)
    EXPECT_EQ(WindowMessages::kFirstRegistered + i, ID(kNames[i])) << kNames[i];
  EXPECT_TRUE(desktop.Journal().empty()) << "nothing is posted before the board attaches the outputs";
}

TEST_F(WinOutputsTest, AttachedBroadcastsStartAndDestructionStop)
{
  auto a = OpenClient();
  auto b = OpenClient();
  Window window;
  {
    CWinOutputs outputs(desktop);
    ASSERT_TRUE(outputs.Initialize());
    // Kept outside the inner scope because the stop message must carry the same handle after the
    // object is gone.
    window = outputs.GetWindow();
    outputs.Attached();
    const auto journal = desktop.Journal();
    // Two clients are open, yet there is a single record: a broadcast is one post, and the layer
    // spreads it over the windows. Neither client has registered, so the start message is also how
    // a client finds out that outputs exist.
    ASSERT_EQ(1u, journal.size());
    EXPECT_TRUE(journal[0].posted);
    EXPECT_EQ(kBroadcast, journal[0].window);
    EXPECT_EQ(ID("MAMEOutputStart"), journal[0].message);
    EXPECT_EQ(window, journal[0].first);
    EXPECT_EQ(0, journal[0].second);
    desktop.DispatchPosted();
    for (CClient *c : {a.get(), b.get()})
    {
      ASSERT_EQ(1u, c->received.size());
      EXPECT_EQ(ID("MAMEOutputStart"), c->received[0].message);
      EXPECT_EQ(window, c->received[0].first);
    }
    // Emptied here so that the later count of 1 covers only what the destructor posts.
    desktop.ClearJournal();
  }
  const auto journal = desktop.Journal();
  ASSERT_EQ(1u, journal.size());
  EXPECT_EQ(kBroadcast, journal[0].window);
  EXPECT_EQ(ID("MAMEOutputStop"), journal[0].message);
  EXPECT_EQ(window, journal[0].first);
  EXPECT_EQ(0, journal[0].second);
  // The stop message is still waiting when its sender's window has already closed, and it reaches
  // both clients all the same.
  desktop.DispatchPosted();
  EXPECT_EQ(ID("MAMEOutputStop"), a->received.back().message);
  EXPECT_EQ(ID("MAMEOutputStop"), b->received.back().message);

  // The window and its class are gone.
  EXPECT_EQ(kNoWindow, desktop.FindWindow("MAMEOutput", "MAMEOutput"));
  EXPECT_FALSE(desktop.IsWindowClassRegistered("MAMEOutput"));
}

TEST_F(WinOutputsTest, InitializeFailuresAreReported)
{
  struct Case
  {
    const char *what;
    // Used only when failingMessage is null. The two message cases name the registration that
    // fails instead, so their value here has no effect.
    CLocalWindowMessages::Failure failure;
    const char *failingMessage;   // or null
    const char *error;
  };
  const Case cases[] = {
    {"class", CLocalWindowMessages::Failure::RegisterWindowClass, nullptr,
     "Unable to register window class for Windows outputs"},
    {"window", CLocalWindowMessages::Failure::OpenWindow, nullptr,
     "Unable to create window handle for Windows outputs"},
    {"first message", CLocalWindowMessages::Failure::PostToWindow, "MAMEOutputStart",
     "Unable to register window message 'MAMEOutputStart' for Windows outputs"},
    {"last message", CLocalWindowMessages::Failure::PostToWindow, "MAMEOutputGetIDString",
     "Unable to register window message 'MAMEOutputGetIDString' for Windows outputs"},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    // A new layer for each case, so that an injected failure or a leftover class cannot carry over
    // into the next one.
    CLocalWindowMessages layer;
    if (c.failingMessage != nullptr)
      layer.FailMessageRegistration(c.failingMessage);
    else
      layer.SetFailure(c.failure, true);
    CLogCapture log;
    {
      // The inner scope destroys the outputs before the checks for leftovers, so those cover a
      // failed Initialize together with the destructor.
      CWinOutputs outputs(layer);
      EXPECT_FALSE(outputs.Initialize());
      // Comparing the whole list also proves that setup logs a single error for the failure.
      EXPECT_EQ(std::vector<std::string>{c.error}, log.Errors());
    }
    // Nothing is left behind.
    EXPECT_EQ(kNoWindow, layer.FindWindow("MAMEOutput", "MAMEOutput"));
    EXPECT_FALSE(layer.IsWindowClassRegistered("MAMEOutput"));
  }
}

// Before Initialize has stored the object (the creation messages), the
// procedure answers 1; other messages go to the default procedure.
TEST_F(WinOutputsTest, WindowProcedureBeforeSetUpAndForOtherMessages)
{
  // Uses the outputs' procedure for a class of its own, which gives a window that has no
  // CWinOutputs object behind it.
  ASSERT_TRUE(desktop.RegisterWindowClass("Bare", &CWinOutputs::WindowProcedure));
  const Window bare = desktop.OpenWindow("Bare", "bare");
  ASSERT_NE(kNoWindow, bare) << "the creation message must be accepted";
  // With an object behind the window, a new id would be answered with 0, so the 1 shows that the
  // request was turned away before any client list was touched.
  EXPECT_EQ(1, CWinOutputs::WindowProcedure(desktop, bare, ID("MAMEOutputRegister"), 1, 2));
  desktop.CloseWindow(bare);

  CWinOutputs outputs(desktop);
  ASSERT_TRUE(outputs.Initialize());
  EXPECT_EQ(0, desktop.SendToWindow(outputs.GetWindow(), 0x0400, 5, 6));
  // The start message is one the outputs broadcast, not a request they serve, so receiving it
  // changes nothing and adds no client.
  EXPECT_EQ(0, desktop.SendToWindow(outputs.GetWindow(), ID("MAMEOutputStart"), 5, 6));
  EXPECT_TRUE(outputs.GetClients().empty());
}

// A client starts with every current value; registering again under the
// same id replaces its window and sends the values again.
TEST_F(WinOutputsTest, RegisteringSendsTheFullStateAndReplacesAWindowById)
{
  CWinOutputs outputs(desktop);
  ASSERT_TRUE(outputs.Initialize());
  // Set while no client is registered, so these values must be remembered for later. Only the low
  // byte is sent: 0x1FF arrives as 0xFF.
  outputs.SetValue(OutputLampStart, 0x1FF);
  outputs.SetValue(OutputRawDrive, 0x42);
  outputs.SetValue(OutputBillDigit5, 7);

  auto first = OpenClient();
  auto second = OpenClient();
  EXPECT_EQ(0, Register(*first, 77));
  desktop.DispatchPosted();
  // The position gives the wire id: 0xFF is second for LampStart (2), 0x42 eighth for RawDrive (8)
  // and 7 last for BillDigit5 (14).
  const auto full = FullState({0, 0xFF, 0, 0, 0, 0, 0, 0x42, 0, 0, 0, 0, 0, 7});
  EXPECT_EQ(full, Updates(*first));
  EXPECT_EQ((std::vector<CWinOutputs::Client>{{77, first->window}}), outputs.GetClients());

  // The same id with a different window: the answer 1 reports a replacement, and the list keeps
  // one entry instead of growing to two.
  EXPECT_EQ(1, Register(*second, 77));
  desktop.DispatchPosted();
  EXPECT_EQ(full, Updates(*second));
  EXPECT_EQ((std::vector<CWinOutputs::Client>{{77, second->window}}), outputs.GetClients());

  // Changes now reach the newer window only.
  outputs.SetValue(OutputLampView1, 1);
  desktop.DispatchPosted();
  // Still the 14 messages of its own registration; the change to LampView1 added none.
  EXPECT_EQ(14u, Updates(*first).size());
  EXPECT_EQ((std::pair<uint64_t, int64_t>(3, 1)), Updates(*second).back());
}

TEST_F(WinOutputsTest, ChangesReachEveryClientWithTheLowByte)
{
  CWinOutputs outputs(desktop);
  ASSERT_TRUE(outputs.Initialize());
  auto a = OpenClient();
  auto b = OpenClient();
  Register(*a, 1);
  Register(*b, 2);
  desktop.DispatchPosted();
  // Registration has already sent each client its 14 starting values. These and the journal are
  // dropped so that only the changes below are counted.
  a->received.clear();
  b->received.clear();
  desktop.ClearJournal();

  outputs.SetValue(OutputPause, 1);      // pausing
  outputs.SetValue(OutputPause, 1);      // unchanged: nothing
  outputs.SetValue(OutputPause, 0);      // resuming
  outputs.SetValue(OutputRawLamps, 0x1234);
  outputs.SetValue(99, 5);               // no such output

  // Posted, in registration order, without waiting for the clients.
  const auto journal = desktop.Journal();
  // Three of the five calls are real changes, and each is posted to two clients: 3 x 2 = 6. The
  // repeated pause and the unknown output 99 add nothing.
  ASSERT_EQ(6u, journal.size());
  EXPECT_EQ(a->window, journal[0].window);
  EXPECT_EQ(b->window, journal[1].window);
  for (const auto &record : journal)
    EXPECT_TRUE(record.posted);
  EXPECT_EQ(0u, a->received.size());

  desktop.DispatchPosted();
  // Pause on, pause off, then RawLamps, where 0x1234 is cut to its low byte 0x34.
  const std::vector<std::pair<uint64_t, int64_t>> expected = {{1, 1}, {1, 0}, {9, 0x34}};
  EXPECT_EQ(expected, Updates(*a));
  EXPECT_EQ(expected, Updates(*b));
}

TEST_F(WinOutputsTest, UnregisteringRemovesTheIdAndKeepsTheOrder)
{
  CWinOutputs outputs(desktop);
  ASSERT_TRUE(outputs.Initialize());
  EXPECT_EQ(1, Request("MAMEOutputUnregister", 0, 5)) << "empty list";

  auto a = OpenClient();
  auto b = OpenClient();
  auto c = OpenClient();
  Register(*a, 10);
  Register(*b, 20);
  Register(*c, 30);
  // An id is removed by its value, carried in the second parameter. Taking out the middle client
  // shows that the remaining two keep their order.
  EXPECT_EQ(0, Request("MAMEOutputUnregister", 0, 20));
  EXPECT_EQ((std::vector<CWinOutputs::Client>{{10, a->window}, {30, c->window}}), outputs.GetClients());
  EXPECT_EQ(1, Request("MAMEOutputUnregister", 0, 20)) << "no longer listed";
  EXPECT_EQ(1, Request("MAMEOutputUnregister", 0, 99));

  // Unregistering does not take back what was already posted, so the starting values still queued
  // for b are delivered and cleared here. Otherwise the check that b receives nothing would fail.
  desktop.DispatchPosted();
  for (CClient *client : {a.get(), b.get(), c.get()})
    client->received.clear();
  outputs.SetValue(OutputLampLeader, 1);
  desktop.DispatchPosted();
  EXPECT_TRUE(b->received.empty());
  EXPECT_EQ(1u, a->received.size());
  EXPECT_EQ(1u, c->received.size());
}

// Name queries are answered at once with a copy-data block: the wire id, the
// name, its NUL and three bytes of padding.
TEST_F(WinOutputsTest, IDStringsAnswerWithCopyData)
{
  CWinOutputs outputs(desktop);
  outputs.SetGame(NamedGame("scud"));
  ASSERT_TRUE(outputs.Initialize());
  auto client = OpenClient();

  struct Case
  {
    int64_t wireID;
    std::string name;
  };
  // Wire id 0 asks for the game's name and 1 to 14 for the outputs. Ids outside that range are
  // answered too, so a client is never left without a reply.
  const Case cases[] = {
    {0, "scud"}, {1, "pause"}, {2, "LampStart"}, {8, "RawDrive"}, {9, "RawLamps"},
    {14, "BillDigit5"}, {15, ""}, {1000, ""}, {-1, ""},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.wireID);
    client->received.clear();
    // The reply is sent from inside the request, so it has been recorded by the time this returns
    // and needs no DispatchPosted.
    EXPECT_EQ(0, Request("MAMEOutputGetIDString", client->window, c.wireID));
    ASSERT_EQ(1u, client->received.size());
    const Received &r = client->received[0];
    EXPECT_EQ(WindowMessages::kCopyData, r.message);
    EXPECT_EQ(outputs.GetWindow(), r.first) << "the sender";
    EXPECT_EQ(1u, r.copyKind);
    // Four bytes of id, the name, one NUL and three bytes of padding: "scud" gives 4 + 4 + 1 + 3 =
    // 12.
    ASSERT_EQ(c.name.size() + 8, r.bytes.size());
    // The id is stored lowest byte first. Read as unsigned, the request for -1 comes back as
    // 0xFFFFFFFF.
    const uint32_t id = uint32_t(r.bytes[0]) | uint32_t(r.bytes[1]) << 8 | uint32_t(r.bytes[2]) << 16 |
                        uint32_t(r.bytes[3]) << 24;
    EXPECT_EQ(uint32_t(c.wireID), id);
    EXPECT_EQ(c.name, std::string(r.bytes.begin() + 4, r.bytes.begin() + 4 + c.name.size()));
    EXPECT_EQ(0, r.bytes[4 + c.name.size()]);
  }
  EXPECT_TRUE(outputs.GetClients().empty()) << "asking does not register";
}

// The class is shared: it stays registered while another instance's window
// exists and goes with the last one.
TEST_F(WinOutputsTest, TwoInstancesShareTheWindowClass)
{
  // Held by pointer so that the test can choose which instance goes first.
  auto first = std::make_unique<CWinOutputs>(desktop);
  auto second = std::make_unique<CWinOutputs>(desktop);
  ASSERT_TRUE(first->Initialize());
  ASSERT_TRUE(second->Initialize());
  EXPECT_NE(first->GetWindow(), second->GetWindow());
  first.reset();
  EXPECT_TRUE(desktop.IsWindowClassRegistered("MAMEOutput"));
  auto client = OpenClient();
  // Only the second instance's window is left to be found, so this shows that it still works after
  // the first has gone.
  EXPECT_EQ(0, Register(*client, 3));
  EXPECT_EQ(1u, second->GetClients().size());
  second.reset();
  EXPECT_FALSE(desktop.IsWindowClassRegistered("MAMEOutput"));
}

TEST_F(WinOutputsTest, FailedPostsAreIgnored)
{
  CWinOutputs outputs(desktop);
  ASSERT_TRUE(outputs.Initialize());
  auto client = OpenClient();
  Register(*client, 1);
  desktop.SetFailure(CLocalWindowMessages::Failure::PostToWindow, true);
  // This post is lost, but the value 1 is kept. That is why setting 0 below counts as a change and
  // is sent.
  outputs.SetValue(OutputLampStart, 1);
  outputs.Attached();
  desktop.SetFailure(CLocalWindowMessages::Failure::PostToWindow, false);
  outputs.SetValue(OutputLampStart, 0);
  desktop.DispatchPosted();
  EXPECT_EQ((std::pair<uint64_t, int64_t>(2, 0)), Updates(*client).back());
  // The 14 starting values, queued before the failure was switched on, plus the one later change.
  // The lost update is not sent again.
  EXPECT_EQ(15u, Updates(*client).size());
}

// Values set on board threads while the main thread serves registrations.
TEST_F(WinOutputsTest, ChangesFromOtherThreadsWhileClientsComeAndGo)
{
  CWinOutputs outputs(desktop);
  ASSERT_TRUE(outputs.Initialize());
  // The threads may make a great many posts, and keeping a record of each would only use up
  // memory.
  desktop.KeepJournal(false);
  // Client windows that take their messages without keeping them.
  std::vector<Window> clients;
  // They get no user data, so ClientProcedure answers 1 and stores nothing.
  for (int i = 0; i < 8; i++)
    clients.push_back(desktop.OpenWindow("TestClient", "quiet"));

  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; t++)
  {
    // The thread number is captured by value because the loop variable changes while the threads
    // run. Each thread sets an output of its own, and the limit on i ends the loop even if stop is
    // never set.
    threads.emplace_back([&outputs, &stop, t] {
      for (uint32_t i = 0; i < 200000 && !stop; i++)
        outputs.SetValue(OutputLampView1 + t, i);
    });
  }
  for (int round = 0; round < 1000; round++)
  {
    // Eight windows are paired with five ids, so the pairs keep changing. Round 0 gives id 0 to
    // window 0, and round 5 registers id 0 again with window 5.
    Request("MAMEOutputRegister", clients[round % clients.size()], round % 5);
    if (round % 3 == 0)
      Request("MAMEOutputUnregister", 0, round % 5);
    desktop.DispatchPosted();
  }
  stop = true;
  for (auto &thread : threads)
    thread.join();
  // The threads have been joined, so no new posts can arrive. This serves what they queued after
  // the last round, which the check for an empty queue depends on.
  desktop.DispatchPosted();
  // Ids come from round % 5 and each is listed once at most, whatever the number of windows.
  EXPECT_LE(outputs.GetClients().size(), 5u);
  EXPECT_EQ(0u, desktop.QueuedCount(clients[0]));
}

TEST_F(WinOutputsTest, DefaultConstructionUsesTheDesktopLayer)
{
  IWindowMessages &process = SystemWindowMessages();
  {
    // Without an argument the outputs use the layer that SystemWindowMessages returns, which is
    // why the checks look for the window there and not in the fixture's desktop.
    CWinOutputs outputs;
    ASSERT_TRUE(outputs.Initialize());
    EXPECT_EQ(outputs.GetWindow(), process.FindWindow("MAMEOutput", "MAMEOutput"));
    outputs.Attached();
  }
  EXPECT_EQ(kNoWindow, process.FindWindow("MAMEOutput", "MAMEOutput"));
  EXPECT_FALSE(process.IsWindowClassRegistered("MAMEOutput"));
}

// The in-process layer itself.
TEST(LocalWindowMessages, ClassesWindowsAndRegisteredMessages)
{
  CLocalWindowMessages layer;
  EXPECT_TRUE(layer.RegisterWindowClass("A", &ClientProcedure));
  EXPECT_FALSE(layer.RegisterWindowClass("A", &ClientProcedure)) << "taken";
  EXPECT_EQ(kNoWindow, layer.OpenWindow("Unknown", "x"));
  const Window w = layer.OpenWindow("A", "title");
  ASSERT_NE(kNoWindow, w);
  // A window with the broadcast value could not be addressed alone, since posts to it would go to
  // everyone.
  EXPECT_NE(kBroadcast, w);
  EXPECT_EQ(w, layer.FindWindow("A", "title"));
  EXPECT_EQ(kNoWindow, layer.FindWindow("A", "other"));
  // The order matters: a class can be removed only after its last window has closed.
  EXPECT_FALSE(layer.UnregisterWindowClass("A")) << "a window of the class exists";
  EXPECT_TRUE(layer.CloseWindow(w));
  EXPECT_FALSE(layer.CloseWindow(w));
  EXPECT_TRUE(layer.UnregisterWindowClass("A"));
  EXPECT_FALSE(layer.UnregisterWindowClass("A"));

  const MessageID m1 = layer.RegisterMessage("One");
  const MessageID m2 = layer.RegisterMessage("Two");
  EXPECT_GE(m1, WindowMessages::kFirstRegistered);
  EXPECT_NE(m1, m2);
  // Registering by name is repeatable: the same name gives the same identifier, which lets
  // programs agree on a message without sharing a number.
  EXPECT_EQ(m1, layer.RegisterMessage("One"));
  EXPECT_EQ(0u, layer.RegisterMessage(""));
}

TEST(LocalWindowMessages, CreationRefusedByTheProcedure)
{
  CLocalWindowMessages layer;
  // Answers 0 to the creation message alone, which is how a procedure refuses its window.
  ASSERT_TRUE(layer.RegisterWindowClass("Refuses", [](IWindowMessages &, Window, MessageID m, uint64_t, int64_t) {
    return int64_t(m == WindowMessages::kCreating ? 0 : 1);
  }));
  EXPECT_EQ(kNoWindow, layer.OpenWindow("Refuses", "x"));
  EXPECT_EQ(kNoWindow, layer.FindWindow("Refuses", "x"));
  // Succeeds only if the refused window is not counted as a window of the class.
  EXPECT_TRUE(layer.UnregisterWindowClass("Refuses"));
}

TEST(LocalWindowMessages, PostedMessagesWaitInABoundedQueue)
{
  CLocalWindowMessages layer;
  ASSERT_TRUE(layer.RegisterWindowClass("C", &ClientProcedure));
  CClient a, b;
  a.window = layer.OpenWindow("C", "a");
  b.window = layer.OpenWindow("C", "b");
  layer.SetUserData(a.window, &a);
  layer.SetUserData(b.window, &b);

  EXPECT_FALSE(layer.PostToWindow(0x1234567, 0xC000, 1, 2)) << "no such window";
  // A broadcast queues one message for each window, so after the next post a has two waiting and b
  // has one, and the dispatch returns 3.
  EXPECT_TRUE(layer.PostToWindow(kBroadcast, 0xC001, 3, 4));
  EXPECT_TRUE(layer.PostToWindow(a.window, 0xC002, 5, 6));
  EXPECT_EQ(2u, layer.QueuedCount(a.window));
  EXPECT_EQ(1u, layer.QueuedCount(b.window));
  EXPECT_TRUE(a.received.empty());
  EXPECT_EQ(3u, layer.DispatchPosted());
  ASSERT_EQ(2u, a.received.size());
  EXPECT_EQ(0xC001u, a.received[0].message);
  EXPECT_EQ(0xC002u, a.received[1].message);
  ASSERT_EQ(1u, b.received.size());
  EXPECT_EQ(3u, b.received[0].first);

  // Full queue: posts fail until it is served; closing a window drops its messages.
  for (size_t i = 0; i < CLocalWindowMessages::kMaxQueued; i++)
    ASSERT_TRUE(layer.PostToWindow(b.window, 0xC003, i, 0));
  // The limit covers the whole layer, not each window: all the waiting messages belong to b, yet a
  // post to a is refused.
  EXPECT_FALSE(layer.PostToWindow(a.window, 0xC003, 0, 0));
  EXPECT_TRUE(layer.CloseWindow(b.window));
  EXPECT_EQ(0u, layer.QueuedCount(b.window));
  EXPECT_TRUE(layer.PostToWindow(a.window, 0xC004, 0, 0));
  // Just the new post to a is delivered, since closing b discarded its messages and made room
  // again.
  EXPECT_EQ(1u, layer.DispatchPosted());
  EXPECT_EQ(0xC004u, a.received.back().message);
}
