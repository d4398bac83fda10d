#include "Util/Outputs.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
  // Records every SendOutput call.
  class CRecordingOutputs : public COutputs
  {
  public:
    using Call = std::tuple<int, int, int>;

    bool Initialize() override { return true; }
    void Attached() override { attached++; }

    std::vector<Call> calls;
    int attached = 0;

  protected:
    void SendOutput(int output, uint8_t prevValue, uint8_t value) override
    {
      std::lock_guard<std::mutex> lock(m_mtx);
      calls.emplace_back(output, prevValue, value);
    }

  private:
    std::mutex m_mtx;
  };
}

TEST(Outputs, NamesAndNumbers)
{
  const char *names[NUM_OUTPUTS] = {
    "pause", "LampStart", "LampView1", "LampView2", "LampView3", "LampView4", "LampLeader",
    "RawDrive", "RawLamps", "BillDigit1", "BillDigit2", "BillDigit3", "BillDigit4", "BillDigit5",
  };
  for (int i = 0; i < NUM_OUTPUTS; i++)
  {
    ASSERT_NE(nullptr, COutputs::GetOutputName(i)) << i;
    EXPECT_STREQ(names[i], COutputs::GetOutputName(i)) << i;
    EXPECT_EQ(i, COutputs::GetOutputByName(names[i])) << names[i];
  }
  EXPECT_EQ(nullptr, COutputs::GetOutputName(14));
  EXPECT_EQ(nullptr, COutputs::GetOutputName(-1));
  EXPECT_EQ(nullptr, COutputs::GetOutputName(0x7FFFFFFF));

  const struct { const char *name; int number; } lookups[] = {
    { "lampstart", 1 }, { "BILLDIGIT5", 13 }, { "PAUSE", 0 }, { "rAwDrIvE", 7 },
    { "Lamp", -1 }, { "", -1 }, { "LampStart ", -1 }, { "BillDigit6", -1 }, { nullptr, -1 },
  };
  for (const auto &c : lookups)
    EXPECT_EQ(c.number, COutputs::GetOutputByName(c.name)) << (c.name ? c.name : "(null)");
}

TEST(Outputs, FreshState)
{
  CRecordingOutputs outputs;
  for (int i = -1; i <= NUM_OUTPUTS; i++)
  {
    EXPECT_EQ(0, outputs.GetValue(i)) << i;
    EXPECT_FALSE(outputs.HasValue(i)) << i;
  }
  EXPECT_EQ(0, outputs.GetValue(20));
  EXPECT_EQ("", outputs.GetGame().name);
  EXPECT_TRUE(outputs.calls.empty());
}

TEST(Outputs, FirstSetChangeAndRepeat)
{
  using Call = CRecordingOutputs::Call;
  struct Step { int output; uint32_t value; std::vector<Call> sent; uint8_t stored; };
  const Step steps[] = {
    { 0, 0, { Call(0, 0, 0) }, 0 },        // first set sends even when unchanged
    { 0, 0, {}, 0 },                       // repeat sends nothing
    { 0, 1, { Call(0, 0, 1) }, 1 },        // change
    { 0, 1, {}, 1 },
    { 7, 0x1FF, { Call(7, 0, 0xFF) }, 0xFF },  // low 8 bits kept
    { 7, 0xFF, {}, 0xFF },                 // same stored value: no send
    { 7, 0x100, { Call(7, 0xFF, 0) }, 0 },
    { 13, 5, { Call(13, 0, 5) }, 5 },
    { 14, 1, {}, 0 },                      // outside the table: ignored
    { -1, 1, {}, 0 },
  };
  CRecordingOutputs outputs;
  for (const auto &s : steps)
  {
    outputs.calls.clear();
    outputs.SetValue(s.output, s.value);
    EXPECT_EQ(s.sent, outputs.calls) << "output " << s.output << " value " << s.value;
    EXPECT_EQ(s.stored, outputs.GetValue(s.output)) << "output " << s.output;
  }
  EXPECT_TRUE(outputs.HasValue(0));
  EXPECT_TRUE(outputs.HasValue(7));
  EXPECT_TRUE(outputs.HasValue(13));
  EXPECT_FALSE(outputs.HasValue(1));
  EXPECT_FALSE(outputs.HasValue(14));
}

TEST(Outputs, SetGameKeepsACopy)
{
  CRecordingOutputs outputs;
  Game game;
  game.name = "demo";
  game.title = "Demo";
  game.inputs = INPUT_COMMON | INPUT_VEHICLE;
  game.drive_board = DriveBoardType::Wheel;
  outputs.SetGame(game);
  game.name = "changed";
  EXPECT_EQ("demo", outputs.GetGame().name);
  EXPECT_EQ("Demo", outputs.GetGame().title);
  EXPECT_EQ(uint32_t(INPUT_COMMON | INPUT_VEHICLE), outputs.GetGame().inputs);
  EXPECT_EQ(DriveBoardType::Wheel, outputs.GetGame().drive_board);
}

// Several threads setting one output: every stored value is reported with the
// value that truly came before it, so the reported changes form one chain.
TEST(Outputs, ConcurrentSettersSeeTruePreviousValues)
{
  CRecordingOutputs outputs;
  constexpr int kThreads = 3;
  constexpr int kSets = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
  {
    threads.emplace_back([&outputs, t] {
      for (int i = 0; i < kSets; i++)
      {
        outputs.SetValue(OutputRawLamps, uint32_t((t * 7 + i) & 3));
        (void) outputs.GetValue(OutputRawLamps);
      }
    });
  }
  for (auto &th : threads)
    th.join();

  // Every call is (output, prev, new) with prev != new except the first one,
  // and exactly one call was a first set.
  int firstSets = 0;
  for (const auto &c : outputs.calls)
  {
    EXPECT_EQ(OutputRawLamps, std::get<0>(c));
    if (std::get<1>(c) == std::get<2>(c))
      firstSets++;
  }
  EXPECT_LE(firstSets, 1);
  // The changes chain: the multiset of "prev" values equals the multiset of
  // "new" values minus the final value plus the initial 0.
  int balance[4] = {};
  for (const auto &c : outputs.calls)
  {
    balance[std::get<1>(c)]--;
    balance[std::get<2>(c)]++;
  }
  balance[0]++;
  balance[outputs.GetValue(OutputRawLamps)]--;
  for (int v = 0; v < 4; v++)
    EXPECT_EQ(0, balance[v]) << "value " << v;
}
