// The built program on Windows (the Windows pass runs it under Wine): each of
// "dinput", "xinput" and "rawinput" starts it with the Windows input back end,
// which lists its devices and settings for "-print-inputs".

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
  // A path of the build machine as the program's file system sees it.
  std::string WindowsPath(std::string path)
  {
    for (char &c : path)
    {
      if (c == '/')
        c = '\\';
    }
    return path.size() > 1 && path[1] == ':' ? path : "Z:" + path;
  }

  struct Outcome
  {
    DWORD exitCode = 1;
    std::string out;
  };

  // Runs the program in the folder with the arguments; standard output and
  // standard error are read together, with plain line ends.
  Outcome RunProgram(const std::string &folder, const std::string &arguments)
  {
    Outcome outcome;
    SECURITY_ATTRIBUTES inherit = { sizeof(inherit), nullptr, TRUE };
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
      return outcome;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    std::string commandLine = "\"" + WindowsPath(VELMORANTE_PROGRAM) + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.c_str(), &startup, &process);
    CloseHandle(writeEnd);
    if (started)
    {
      char buffer[4096];
      DWORD got = 0;
      while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0)
      {
        // Text written in text mode ends its lines with CR LF.
        for (DWORD i = 0; i < got; ++i)
        {
          if (buffer[i] != '\r')
            outcome.out += buffer[i];
        }
      }
      WaitForSingleObject(process.hProcess, INFINITE);
      GetExitCodeProcess(process.hProcess, &outcome.exitCode);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    return outcome;
  }

  // A working folder of its own with the crosshair bitmaps the program needs.
  class WinInputProgram : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      char temp[MAX_PATH] = {};
      GetTempPathA(MAX_PATH, temp);
      m_folder = std::string(temp) + "velmorante-input-" + std::to_string(GetCurrentProcessId());
      CreateDirectoryA(m_folder.c_str(), nullptr);
      CreateDirectoryA((m_folder + "\\Assets").c_str(), nullptr);
      const std::string assets = WindowsPath(std::string(VELMORANTE_SOURCE_DIR) + "/Assets/");
      for (const char *bitmap : { "p1crosshair.bmp", "p2crosshair.bmp" })
        ASSERT_TRUE(CopyFileA((assets + bitmap).c_str(), (m_folder + "\\Assets\\" + bitmap).c_str(), FALSE)) << bitmap;
    }

    void TearDown() override
    {
      for (const char *file : { "\\Assets\\p1crosshair.bmp", "\\Assets\\p2crosshair.bmp", "\\Velmorante.log" })
        DeleteFileA((m_folder + file).c_str());
      RemoveDirectoryA((m_folder + "\\Assets").c_str());
      RemoveDirectoryA(m_folder.c_str());
    }

    std::string m_folder;
  };

  TEST_F(WinInputProgram, WindowsInputSystemsStartTheProgram)
  {
    const struct
    {
      const char *system;
      const char *name;
    } cases[] = {
      { "dinput", "DirectInput" },
      { "xinput", "Xinput" },
      { "rawinput", "RawInput/DirectInput" },
    };
    for (const auto &c : cases)
    {
      const Outcome run = RunProgram(m_folder, std::string("-print-inputs -input-system=") + c.system);
      EXPECT_EQ(0u, run.exitCode) << c.system << "\n" << run.out;
      EXPECT_NE(std::string::npos, run.out.find(std::string("\nInput System: ") + c.name + "\n"))
        << c.system << "\n" << run.out;
      EXPECT_NE(std::string::npos, run.out.find("\nKeyboards:\n")) << run.out;
      EXPECT_EQ(std::string::npos, run.out.find("Unknown input system")) << run.out;
    }
  }
}
