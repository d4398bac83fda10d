// The window-message layer over the Windows desktop.

#include "Frontend/WindowMessagesWin32.h"

#include <windows.h>
// The system names its A and W forms through macros; the layer's operation
// keeps its own name.
#undef FindWindow

#include <map>
#include <mutex>

namespace
{
  // The procedures of the classes registered through this layer, by class
  // atom; every such class has the one system procedure below.
  struct ClassEntry
  {
    ATOM atom = 0;
    IWindowMessages::Procedure procedure = nullptr;
  };
  std::mutex s_classesMutex;
  std::map<std::string, ClassEntry> s_classes;

  HWND HandleOf(IWindowMessages::Window window)
  {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
  }

  IWindowMessages::Window WindowOf(HWND handle)
  {
    return IWindowMessages::Window(reinterpret_cast<uintptr_t>(handle));
  }

  HINSTANCE Instance()
  {
    return GetModuleHandleA(nullptr);
  }

  IWindowMessages::Procedure ProcedureOf(HWND window)
  {
    const ATOM atom = ATOM(GetClassWord(window, GCW_ATOM));
    std::lock_guard<std::mutex> lock(s_classesMutex);
    for (const auto &[name, entry] : s_classes)
    {
      if (entry.atom == atom)
        return entry.procedure;
    }
    return nullptr;
  }

  // Hands the system's messages to the layer's procedure of the window's
  // class; a copy-data block arrives as the layer's CopyData.
  LRESULT CALLBACK SystemProcedure(HWND window, UINT message, WPARAM first, LPARAM second)
  {
    const IWindowMessages::Procedure procedure = ProcedureOf(window);
    if (procedure == nullptr)
      return DefWindowProcA(window, message, first, second);
    IWindowMessages &layer = CWin32WindowMessages::Process();
    if (message == WM_COPYDATA && second != 0)
    {
      const auto *block = reinterpret_cast<const COPYDATASTRUCT *>(second);
      WindowMessages::CopyData copy;
      copy.kind = uint64_t(block->dwData);
      copy.size = uint32_t(block->cbData);
      copy.data = block->lpData;
      return LRESULT(procedure(layer, WindowOf(window), WindowMessages::kCopyData, uint64_t(first),
                               int64_t(reinterpret_cast<intptr_t>(&copy))));
    }
    const LRESULT result = LRESULT(procedure(layer, WindowOf(window), message, uint64_t(first), int64_t(second)));
    // The system's own creation step gives the window its title; the
    // procedure only decides whether the creation goes on.
    if (message == WM_NCCREATE)
      return result == 0 ? FALSE : DefWindowProcA(window, message, first, second);
    return result;
  }
}

// The layer's broadcast handle, 0xFFFF, is the system's HWND_BROADCAST.
static_assert(WindowMessages::kCopyData == WM_COPYDATA, "copy-data message");
static_assert(WindowMessages::kCreating == WM_NCCREATE, "creation message");

CWin32WindowMessages &CWin32WindowMessages::Process()
{
  static CWin32WindowMessages s_process;
  return s_process;
}

bool CWin32WindowMessages::IsWindowClassRegistered(const std::string &className) const
{
  WNDCLASSEXA info = {};
  info.cbSize = sizeof(info);
  return GetClassInfoExA(Instance(), className.c_str(), &info) != FALSE;
}

bool CWin32WindowMessages::RegisterWindowClass(const std::string &className, Procedure procedure)
{
  if (className.empty())
    return false;
  WNDCLASSEXA info = {};
  info.cbSize = sizeof(info);
  info.lpfnWndProc = &SystemProcedure;
  info.hInstance = Instance();
  info.lpszClassName = className.c_str();
  std::lock_guard<std::mutex> lock(s_classesMutex);
  const ATOM atom = RegisterClassExA(&info);
  if (atom == 0)
    return false;
  s_classes[className] = ClassEntry{atom, procedure};
  return true;
}

bool CWin32WindowMessages::UnregisterWindowClass(const std::string &className)
{
  std::lock_guard<std::mutex> lock(s_classesMutex);
  if (!UnregisterClassA(className.c_str(), Instance()))
    return false;
  s_classes.erase(className);
  return true;
}

IWindowMessages::Window CWin32WindowMessages::OpenWindow(const std::string &className, const std::string &title)
{
  const HWND window = CreateWindowExA(0, className.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, nullptr,
                                      nullptr, Instance(), nullptr);
  return WindowOf(window);
}

bool CWin32WindowMessages::CloseWindow(Window window)
{
  return DestroyWindow(HandleOf(window)) != FALSE;
}

IWindowMessages::Window CWin32WindowMessages::FindWindow(const std::string &className, const std::string &title) const
{
  return WindowOf(FindWindowA(className.c_str(), title.c_str()));
}

void CWin32WindowMessages::SetUserData(Window window, void *data)
{
  SetWindowLongPtrA(HandleOf(window), GWLP_USERDATA, LONG_PTR(data));
}

void *CWin32WindowMessages::GetUserData(Window window) const
{
  return reinterpret_cast<void *>(GetWindowLongPtrA(HandleOf(window), GWLP_USERDATA));
}

IWindowMessages::MessageID CWin32WindowMessages::RegisterMessage(const std::string &name)
{
  return RegisterWindowMessageA(name.c_str());
}

bool CWin32WindowMessages::PostToWindow(Window window, MessageID message, uint64_t first, int64_t second)
{
  return PostMessageA(HandleOf(window), message, WPARAM(first), LPARAM(second)) != FALSE;
}

int64_t CWin32WindowMessages::SendToWindow(Window window, MessageID message, uint64_t first, int64_t second)
{
  if (message == WindowMessages::kCopyData)
  {
    // The block is copied into the receiver while the call lasts; a receiver
    // that hangs must not hold this thread for ever.
    const auto *copy = reinterpret_cast<const WindowMessages::CopyData *>(static_cast<intptr_t>(second));
    if (copy == nullptr)
      return 0;
    COPYDATASTRUCT block = {};
    block.dwData = ULONG_PTR(copy->kind);
    block.cbData = copy->size;
    block.lpData = const_cast<void *>(copy->data);
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(HandleOf(window), WM_COPYDATA, WPARAM(first), reinterpret_cast<LPARAM>(&block),
                             SMTO_NORMAL | SMTO_ABORTIFHUNG, kCopyDataWaitMs, &result))
      return 0;
    return int64_t(result);
  }
  return int64_t(SendMessageA(HandleOf(window), message, WPARAM(first), LPARAM(second)));
}

int64_t CWin32WindowMessages::DefaultProcedure(Window window, MessageID message, uint64_t first, int64_t second)
{
  return int64_t(DefWindowProcA(HandleOf(window), message, WPARAM(first), LPARAM(second)));
}
