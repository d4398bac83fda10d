// The outputs protocol over the Windows desktop (Windows builds; the Windows
// pass runs it under Wine): a client in a process of its own
// (WinOutputsClient.cpp) finds the "MAMEOutput" window, registers, and
// receives the start, the names, every change of a scripted run and the stop;
// one that stops serving its messages does not hold the outputs.

#include "Frontend/WinOutputs.h"
#include "Frontend/WindowMessagesWin32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
  std::string ProgramFolder()
  {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? "." : folder.substr(0, slash);
  }

  // Serves the messages waiting in this thread's queue (the outputs' window
  // procedure runs here).
  void DispatchWaiting()
  {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

  // Serves this thread's messages until the condition holds, a bounded
  // number of times.
  template <typename Condition>
  bool PumpUntil(Condition condition)
  {
    for (int i = 0; i < 600; ++i)
    {
      DispatchWaiting();
      if (condition())
        return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return false;
  }

  std::string Update(int output, unsigned value)
  {
    return "update " + std::to_string(output + 1) + " " + std::to_string(value);
  }

  // The outputs of a game, and a client program in a process of its own.
  class WinOutputsSystem : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      const std::string id = std::to_string(GetCurrentProcessId());
      m_folder = ProgramFolder();
      m_resultFile = m_folder + "\\winoutputs_client_" + id + ".txt";
      m_prefix = "VelmoranteOutputsClient-" + id;
      DeleteFileA(m_resultFile.c_str());
      m_ready = CreateEventA(nullptr, TRUE, FALSE, (m_prefix + "-ready").c_str());
      ASSERT_NE(nullptr, m_ready);

      outputs = std::make_unique<CWinOutputs>(CWin32WindowMessages::Process());
      Game game;
      game.name = "scud";
      outputs->SetGame(game);
      ASSERT_TRUE(outputs->Initialize());
    }

    void TearDown() override
    {
      outputs.reset();
      if (m_process.hProcess != nullptr)
      {
        WaitForSingleObject(m_process.hProcess, 30000);
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
      }
      CloseHandle(m_ready);
      DeleteFileA(m_resultFile.c_str());
    }

    // Starts the client and waits until its window exists.
    void StartClient(const std::string &extra = "")
    {
      std::string commandLine = "\"" + m_folder + "\\winoutputs_client.exe\" \"" + m_resultFile + "\" 4242 " +
                                m_prefix + "-ready " + extra;
      STARTUPINFOA startup = {};
      startup.cb = sizeof(startup);
      ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &m_process))
        << "starting " << commandLine;
      ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_ready, 30000)) << "the client made its window";
    }

    // Ends the outputs (the stop broadcast) and gives what the client wrote.
    std::vector<std::string> StopAndCollect()
    {
      outputs.reset();
      EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_process.hProcess, 30000)) << "the client ended";
      DWORD exitCode = 1;
      GetExitCodeProcess(m_process.hProcess, &exitCode);
      EXPECT_EQ(0u, exitCode);
      std::vector<std::string> received;
      std::ifstream file(m_resultFile);
      for (std::string line; std::getline(file, line);)
        received.push_back(line);
      return received;
    }

    // What the client receives on registering: the names of wire ids 0 to
    // 15, the answer to the registration and the 14 current values.
    static void ExpectRegistration(std::vector<std::string> &expected, const std::vector<unsigned> &values)
    {
      for (unsigned wireID = 0; wireID <= 15; ++wireID)
      {
        const std::string name = wireID == 0 ? "scud" : (wireID <= 14 ? COutputs::GetOutputName(int(wireID - 1)) : "");
        expected.push_back("name " + std::to_string(wireID) + " '" + name + "' kind 1 size " +
                           std::to_string(name.size() + 8) + " from outputs");
      }
      expected.push_back("register 0");
      for (int output = 0; output < NUM_OUTPUTS; ++output)
        expected.push_back(Update(output, values[size_t(output)]));
    }

    std::string EventName(const char *what) const { return m_prefix + "-" + what; }

    std::unique_ptr<CWinOutputs> outputs;

  private:
    std::string m_folder, m_resultFile, m_prefix;
    HANDLE m_ready = nullptr;
    PROCESS_INFORMATION m_process = {};
  };

  TEST_F(WinOutputsSystem, AnotherProcessReceivesStartNamesEveryChangeAndStop)
  {
    // Values set before the client comes are in the state it starts with.
    outputs->SetValue(OutputLampStart, 1);
    outputs->SetValue(OutputRawDrive, 0x80);
    StartClient();
    outputs->Attached();
    EXPECT_TRUE(PumpUntil([&] { return outputs->GetClients().size() == 1; })) << "the client registered";

    // A scripted run; a repeated value is no change and sends nothing.
    const struct
    {
      int output;
      uint32_t value;
    } run[] = {
      { OutputPause, 1 }, { OutputPause, 0 }, { OutputLampView1, 1 }, { OutputRawDrive, 0x1234 },
      { OutputRawDrive, 0x34 }, { OutputBillDigit3, 7 }, { OutputLampStart, 0 }, { OutputRawLamps, 0xFF },
      { OutputLampLeader, 1 }, { OutputLampView1, 0 },
    };
    std::vector<std::string> changes;
    for (const auto &step : run)
    {
      const bool changed = !outputs->HasValue(step.output) || outputs->GetValue(step.output) != (step.value & 0xFF);
      outputs->SetValue(step.output, step.value);
      if (changed)
        changes.push_back(Update(step.output, step.value & 0xFF));
    }
    const std::vector<std::string> received = StopAndCollect();

    std::vector<std::string> expected = { "start MAMEOutput" };
    std::vector<unsigned> values(NUM_OUTPUTS, 0);
    values[OutputLampStart] = 1;
    values[OutputRawDrive] = 0x80;
    ExpectRegistration(expected, values);
    expected.insert(expected.end(), changes.begin(), changes.end());
    expected.push_back("stop MAMEOutput");
    EXPECT_EQ(expected, received);
  }

  // A client that stops serving its messages after asking for a name does not
  // hold the outputs: the reply gives up and the outputs go on.
  TEST_F(WinOutputsSystem, AHungClientDoesNotHoldTheOutputs)
  {
    HANDLE stalling = CreateEventA(nullptr, TRUE, FALSE, EventName("stalling").c_str());
    HANDLE goOn = CreateEventA(nullptr, TRUE, FALSE, EventName("go-on").c_str());
    ASSERT_NE(nullptr, stalling);
    ASSERT_NE(nullptr, goOn);
    StartClient("stall " + EventName("stalling") + " " + EventName("go-on"));
    outputs->Attached();
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(stalling, 30000)) << "the client asked and stopped";
    // The client's query is waiting here; answering it must not wait for ever.
    DispatchWaiting();
    SetEvent(goOn);
    EXPECT_TRUE(PumpUntil([&] { return outputs->GetClients().size() == 1; })) << "the client registered";
    outputs->SetValue(OutputPause, 1);
    std::vector<std::string> received = StopAndCollect();
    CloseHandle(stalling);
    CloseHandle(goOn);

    // The reply that gave up may still reach the client once it serves its
    // messages again.
    const std::string late = "name 15 '' kind 1 size 8 from outputs";
    if (received.size() > 2 && received[2] == late)
      received.erase(received.begin() + 2);
    std::vector<std::string> expected = { "start MAMEOutput", "stalled" };
    ExpectRegistration(expected, std::vector<unsigned>(NUM_OUTPUTS, 0));
    expected.push_back(Update(OutputPause, 1));
    expected.push_back("stop MAMEOutput");
    EXPECT_EQ(expected, received);
  }
}
