// A client of the outputs protocol in a process of its own, started by
// WinOutputsSystemTest.cpp. It makes a hidden top-level window and tells the
// test it is ready; on the start broadcast it asks for the names of wire ids
// 0 to 15 and registers; it records every state change until the stop
// broadcast, then writes what it received, one line per message, to a file.
//
// Arguments: the file to write, the client id, the name of the ready event;
// optionally "stall" and the names of two more events: on the start broadcast
// the client then first posts a name query, signals the first event and
// waits for the second without serving its messages, as a hung client would,
// before going on as usual.

#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
  UINT s_start, s_stop, s_update, s_register, s_getIDString;
  HWND s_outputs = nullptr;
  LPARAM s_clientID = 0;
  bool s_started = false;
  const char *s_file = nullptr;
  HANDLE s_stalling = nullptr;
  HANDLE s_goOn = nullptr;
  std::vector<std::string> s_lines;

  void Record(const char *format, ...)
  {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s_lines.push_back(line);
  }

  void Finish()
  {
    if (FILE *file = fopen(s_file, "w"))
    {
      for (const std::string &line : s_lines)
        fprintf(file, "%s\n", line.c_str());
      fclose(file);
    }
    PostQuitMessage(0);
  }

  LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM first, LPARAM second)
  {
    if (message == WM_COPYDATA)
    {
      const auto *block = reinterpret_cast<const COPYDATASTRUCT *>(second);
      const auto *bytes = static_cast<const unsigned char *>(block->lpData);
      uint32_t id = 0;
      std::string name;
      if (block->cbData >= 5)
      {
        id = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
        const char *text = reinterpret_cast<const char *>(bytes + 4);
        name.assign(text, strnlen(text, block->cbData - 4));
      }
      Record("name %u '%s' kind %lu size %lu from %s", id, name.c_str(), (unsigned long)block->dwData,
             (unsigned long)block->cbData, HWND(first) == s_outputs ? "outputs" : "elsewhere");
      return 1;
    }
    if (message == s_start && !s_started)
    {
      s_started = true;
      s_outputs = HWND(first);
      Record("start %s", s_outputs == FindWindowA("MAMEOutput", "MAMEOutput") ? "MAMEOutput" : "another window");
      if (s_stalling != nullptr)
      {
        PostMessageA(s_outputs, s_getIDString, WPARAM(window), 15);
        SetEvent(s_stalling);
        Record(WaitForSingleObject(s_goOn, 60000) == WAIT_OBJECT_0 ? "stalled" : "stalled too long");
      }
      for (WPARAM id = 0; id <= 15; ++id)
        SendMessageA(s_outputs, s_getIDString, WPARAM(window), LPARAM(id));
      Record("register %lld", (long long)SendMessageA(s_outputs, s_register, WPARAM(window), s_clientID));
      return 0;
    }
    if (message == s_update)
    {
      Record("update %llu %lld", (unsigned long long)first, (long long)second);
      return 0;
    }
    if (message == s_stop && s_started)
    {
      Record("stop %s", HWND(first) == s_outputs ? "MAMEOutput" : "another window");
      Finish();
      return 0;
    }
    if (message == WM_TIMER)
    {
      Record("gave up waiting");
      Finish();
      return 0;
    }
    return DefWindowProcA(window, message, first, second);
  }
}

int main(int argc, char **argv)
{
  if (argc < 4)
    return 2;
  s_file = argv[1];
  s_clientID = LPARAM(std::strtoll(argv[2], nullptr, 10));
  if (argc >= 7 && std::strcmp(argv[4], "stall") == 0)
  {
    s_stalling = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[5]);
    s_goOn = OpenEventA(SYNCHRONIZE, FALSE, argv[6]);
    if (s_stalling == nullptr || s_goOn == nullptr)
      return 6;
  }

  s_start = RegisterWindowMessageA("MAMEOutputStart");
  s_stop = RegisterWindowMessageA("MAMEOutputStop");
  s_update = RegisterWindowMessageA("MAMEOutputUpdateState");
  s_register = RegisterWindowMessageA("MAMEOutputRegister");
  s_getIDString = RegisterWindowMessageA("MAMEOutputGetIDString");

  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "VelmoranteOutputsClient";
  if (!RegisterClassExA(&windowClass))
    return 3;
  // Top level and never shown: broadcasts reach it.
  HWND window = CreateWindowExA(0, "VelmoranteOutputsClient", "Velmorante outputs client", WS_OVERLAPPED, 0, 0, 1, 1,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (window == nullptr)
    return 4;
  // The test is not left waiting for ever.
  SetTimer(window, 1, 60000, nullptr);

  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
  if (ready == nullptr)
    return 5;
  SetEvent(ready);
  CloseHandle(ready);

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0)
  {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  DestroyWindow(window);
  return 0;
}
