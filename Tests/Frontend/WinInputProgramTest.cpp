// The built program on Windows (the Windows pass runs it under Wine): each of
// "dinput", "xinput" and "rawinput" starts it with the Windows input back end,
// which lists its devices and settings for "-print-inputs".

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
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
  // standard error go together to a file there, read with plain line ends
  // once the program has ended. (A pipe would not do: a service the system
  // starts for the program may keep its end open.)
  Outcome RunProgram(const std::string &folder, const std::string &arguments)
  {
    Outcome outcome;
    const std::string outputFile = folder + "\\output.txt";
    SECURITY_ATTRIBUTES inherit = { sizeof(inherit), nullptr, TRUE };
    HANDLE output = CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE)
      return outcome;

    std::string commandLine = "\"" + WindowsPath(VELMORANTE_PROGRAM) + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.c_str(), &startup, &process);
    CloseHandle(output);
    if (!started)
      return outcome;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &outcome.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    std::ifstream file(outputFile, std::ios::binary);
    for (char c; file.get(c);)
    {
      // Text written in text mode ends its lines with CR LF.
      if (c != '\r')
        outcome.out += c;
    }
    file.close();
    DeleteFileA(outputFile.c_str());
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
