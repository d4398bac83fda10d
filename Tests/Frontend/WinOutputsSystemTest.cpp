// The outputs protocol over the Windows desktop (Windows builds; the Windows
// pass runs it under Wine): a client in a process of its own
// (WinOutputsClient.cpp) finds the "MAMEOutput" window, registers, and
// receives the start, the names, every change of a scripted run and the stop.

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

  // Serves this thread's messages (the outputs' window procedure runs here)
  // until the condition holds, a bounded number of times.
  template <typename Condition>
  bool PumpUntil(Condition condition)
  {
    for (int i = 0; i < 600; ++i)
    {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
      {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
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

  TEST(WinOutputsSystem, AnotherProcessReceivesStartNamesEveryChangeAndStop)
  {
    const std::string folder = ProgramFolder();
    const std::string id = std::to_string(GetCurrentProcessId());
    const std::string resultFile = folder + "\\winoutputs_client_" + id + ".txt";
    const std::string readyName = "VelmoranteOutputsClientReady-" + id;
    DeleteFileA(resultFile.c_str());

    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
    ASSERT_NE(nullptr, ready);

    auto outputs = std::make_unique<CWinOutputs>(CWin32WindowMessages::Process());
    Game game;
    game.name = "scud";
    outputs->SetGame(game);
    ASSERT_TRUE(outputs->Initialize());
    // Values set before the client comes are in the state it starts with.
    outputs->SetValue(OutputLampStart, 1);
    outputs->SetValue(OutputRawDrive, 0x80);

    std::string commandLine = "\"" + folder + "\\winoutputs_client.exe\" \"" + resultFile + "\" 4242 " + readyName;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process))
      << "starting " << commandLine;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, 30000)) << "the client made its window";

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
    outputs.reset();   // the stop broadcast

    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 30000)) << "the client ended";
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(0u, exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(ready);

    std::vector<std::string> expected = { "start MAMEOutput" };
    for (unsigned wireID = 0; wireID <= 15; ++wireID)
    {
      const std::string name = wireID == 0 ? "scud" : (wireID <= 14 ? COutputs::GetOutputName(int(wireID - 1)) : "");
      expected.push_back("name " + std::to_string(wireID) + " '" + name + "' kind 1 size " +
                         std::to_string(name.size() + 8) + " from outputs");
    }
    expected.push_back("register 0");
    for (int output = 0; output < NUM_OUTPUTS; ++output)
    {
      const unsigned value = output == OutputLampStart ? 1 : (output == OutputRawDrive ? 0x80 : 0);
      expected.push_back(Update(output, value));
    }
    expected.insert(expected.end(), changes.begin(), changes.end());
    expected.push_back("stop MAMEOutput");

    std::vector<std::string> received;
    std::ifstream file(resultFile);
    for (std::string line; std::getline(file, line);)
      received.push_back(line);
    file.close();
    DeleteFileA(resultFile.c_str());
    EXPECT_EQ(expected, received);
  }
}
