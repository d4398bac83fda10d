// The Windows input back end's host services over the Windows API:
// libraries bound at run time (RawInput from "user32.dll", XInput from the
// library the back end settles on), COM, the display mode, the registry,
// the thread's message queue, the cursor and the SDL window's handle.

#include "Inputs/WinHostObjects.h"
#include "Inputs/WinInputHost.h"

#include <windows.h>
#include <objbase.h>
#include <xinput.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>
#include <string>
#include <vector>

// The registry's root names the system's key type, which this layer's
// namespace hides.
namespace
{
  ::HKEY LocalMachine()
  {
    // The global qualifier on the return type picks the system's key type; callers inside WinInput
    // get that type without having to name it.
    return HKEY_LOCAL_MACHINE;
  }
}

namespace WinInput
{
  namespace
  {
    using GetRawInputDeviceListFn = UINT(WINAPI *)(PRAWINPUTDEVICELIST, PUINT, UINT);
    using GetRawInputDeviceInfoAFn = UINT(WINAPI *)(::HANDLE, UINT, LPVOID, PUINT);
    using RegisterRawInputDevicesFn = BOOL(WINAPI *)(PCRAWINPUTDEVICE, UINT, UINT);
    using GetRawInputDataFn = UINT(WINAPI *)(::HRAWINPUT, UINT, LPVOID, PUINT, UINT);
    using XInputGetStateFn = DWORD(WINAPI *)(DWORD, ::XINPUT_STATE *);
    using XInputSetStateFn = DWORD(WINAPI *)(DWORD, ::XINPUT_VIBRATION *);

    // This layer keeps handles as pointer-sized integers. T is the structure the system's handle
    // type points to: HWND__ yields an HWND, HKEY__ an HKEY, and void a plain HANDLE. The value
    // itself is not changed.
    template <typename T>
    T *HandleOf(uintptr_t handle)
    {
      return reinterpret_cast<T *>(handle);
    }

    // GetProcAddress gives a generic function pointer to be cast to the
    // entry's own type.
    template <typename Fn>
    Fn EntryOf(FARPROC entry)
    {
      // The step through void (*)() keeps compilers that warn about casts between unlike function
      // types quiet; the address stays the same.
      return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(entry));
    }

    // Inside this class a plain HWND, MSG or RAWINPUT is this layer's own type, and the same name
    // after :: is the system's, so most methods convert on the way in or out. The RawInput and
    // XInput methods work only once HasProcAddress has found their entry; until then they return
    // their failure value.
    class CSystemHost : public IWinInputHost
    {
    public:
      CSystemHost() = default;
      // A copy would free the same libraries a second time in its destructor.
      CSystemHost(const CSystemHost &) = delete;
      CSystemHost &operator=(const CSystemHost &) = delete;

      ~CSystemHost() override
      {
        // Each successful load raised the library's reference count, so each entry is freed once,
        // repeats included. The bound entry points must not be called after this. The members,
        // m_objects among them, are destroyed after this body has run.
        for (::HMODULE module : m_loaded)
          FreeLibrary(module);
      }

      HMODULE LoadLibraryA(const char *name) override
      {
        ::HMODULE module = ::LoadLibraryA(name);
        // Nothing is recorded for a failed load, and no other system call follows, so GetLastError
        // still gives the reason.
        if (module == nullptr)
          return 0;
        // Loading the same library twice lists it twice, which matches the system's count of
        // references.
        m_loaded.push_back(module);
        return reinterpret_cast<HMODULE>(module);
      }

      // Binds the entry points the back end uses as it finds them.
      bool HasProcAddress(HMODULE module, const char *name) override
      {
        // A failed LoadLibraryA result can be passed straight in and simply finds nothing.
        if (module == 0)
          return false;
        FARPROC entry = GetProcAddress(HandleOf<HINSTANCE__>(module), name);
        if (entry == nullptr)
          return false;
        // Looking up a name also binds it, so the back end has to ask for an entry before using
        // the method built on it. A later find in another library replaces the earlier binding,
        // while a failed lookup leaves it as it was. Names not listed here are reported as found
        // but not kept.
        if (std::strcmp(name, "GetRawInputDeviceList") == 0)
          m_getRawInputDeviceList = EntryOf<GetRawInputDeviceListFn>(entry);
        else if (std::strcmp(name, "GetRawInputDeviceInfoA") == 0)
          m_getRawInputDeviceInfoA = EntryOf<GetRawInputDeviceInfoAFn>(entry);
        else if (std::strcmp(name, "RegisterRawInputDevices") == 0)
          m_registerRawInputDevices = EntryOf<RegisterRawInputDevicesFn>(entry);
        else if (std::strcmp(name, "GetRawInputData") == 0)
          m_getRawInputData = EntryOf<GetRawInputDataFn>(entry);
        else if (std::strcmp(name, "XInputGetState") == 0)
          m_xInputGetState = EntryOf<XInputGetStateFn>(entry);
        else if (std::strcmp(name, "XInputSetState") == 0)
          m_xInputSetState = EntryOf<XInputSetStateFn>(entry);
        return true;
      }

      // A null name gives the running program's own module. This takes no reference, so the handle
      // does not go into m_loaded.
      HMODULE GetModuleHandleA() override { return reinterpret_cast<HMODULE>(::GetModuleHandleA(nullptr)); }
      uint32_t GetLastError() override { return ::GetLastError(); }

      bool EnumDisplaySettingsA(int &width, int &height) override
      {
        DEVMODEA mode = {};
        // The system reads dmSize to learn which layout of the structure it is filling, so it has
        // to be set before the call.
        mode.dmSize = sizeof(mode);
        // A null device name means the display the calling thread runs on. On failure width and
        // height keep the caller's values.
        if (!::EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode))
          return false;
        width = int(mode.dmPelsWidth);
        height = int(mode.dmPelsHeight);
        return true;
      }

      // COM also reports success when the thread was already initialised, and each success needs
      // its own CoUninitialize on the same thread.
      HRESULT CoInitialize() override { return ::CoInitialize(nullptr); }
      void CoUninitialize() override { ::CoUninitialize(); }
      HRESULT CreateDirectInput(IDirectInput8A **out) override { return CreateSystemDirectInput(m_objects, out); }
      HRESULT ConnectWmi(const char *nameSpace, IWbemServices **out) override
      {
        return ConnectSystemWmi(m_objects, nameSpace, out);
      }

      HWND GetWindowHandle(SDL_Window *window) override
      {
        if (window == nullptr)
          return 0;
        SDL_SysWMinfo info;
        // SDL compares this version with its own before filling the structure, so it must be set
        // before the call; otherwise the check would read uninitialised values.
        info.version.major = 2;
        info.version.minor = 0;
        info.version.patch = 22;
        // The win member of the union is meaningful only when SDL runs the window on the Windows
        // subsystem, hence the check before it is read.
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS)
          return 0;
        return reinterpret_cast<HWND>(info.info.win.window);
      }

      int32_t GetRawInputDeviceList(RAWINPUTDEVICELIST *list, uint32_t &count) override
      {
        // An unbound entry looks to the caller like a failed system call.
        if (m_getRawInputDeviceList == nullptr)
          return -1;
        if (list == nullptr)
        {
          // Without a list this is the sizing call: count receives the number of attached devices
          // and the result is 0, not that number.
          UINT devices = 0;
          const UINT result = m_getRawInputDeviceList(nullptr, &devices, sizeof(::RAWINPUTDEVICELIST));
          count = devices;
          return result == UINT(-1) ? -1 : 0;
        }
        // On entry count is the room in the caller's list. The system fills its own structures
        // first because the two element types differ.
        std::vector<::RAWINPUTDEVICELIST> native(count);
        UINT devices = count;
        const UINT got = m_getRawInputDeviceList(native.data(), &devices, sizeof(::RAWINPUTDEVICELIST));
        // If devices were plugged in since the sizing call, the list may be too short and the
        // system reports -1. The second test keeps the loop below within the caller's list.
        if (got == UINT(-1) || got > count)
          return -1;
        for (UINT i = 0; i < got; ++i)
        {
          list[i].hDevice = reinterpret_cast<HANDLE>(native[i].hDevice);
          list[i].dwType = native[i].dwType;
        }
        return int32_t(got);
      }

      bool GetRawInputDeviceName(HANDLE device, std::string &name) override
      {
        if (m_getRawInputDeviceInfoA == nullptr)
          return false;
        // The first call only asks for the length and returns 0 when it succeeds. For a device
        // name the length counts characters, not bytes.
        UINT chars = 0;
        if (m_getRawInputDeviceInfoA(HandleOf<void>(device), RIDI_DEVICENAME, nullptr, &chars) != 0 || chars == 0)
          return false;
        // The extra zero byte ends the text even if the system fills all the characters it
        // announced.
        std::vector<char> buffer(size_t(chars) + 1, '\0');
        const UINT got = m_getRawInputDeviceInfoA(HandleOf<void>(device), RIDI_DEVICENAME, buffer.data(), &chars);
        if (got == UINT(-1))
          return false;
        // The announced length can include the terminator, so the name is cut at the first zero.
        name.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
        return true;
      }

      bool RegisterRawInputDevices(const RAWINPUTDEVICE *devices, uint32_t count) override
      {
        if (m_registerRawInputDevices == nullptr)
          return false;
        // The requests are rebuilt as system structures because the target window is an integer in
        // this layer and a real handle there.
        std::vector<::RAWINPUTDEVICE> native(count);
        for (uint32_t i = 0; i < count; ++i)
        {
          native[i].usUsagePage = devices[i].usUsagePage;
          native[i].usUsage = devices[i].usUsage;
          native[i].dwFlags = devices[i].dwFlags;
          native[i].hwndTarget = HandleOf<HWND__>(devices[i].hwndTarget);
        }
        return m_registerRawInputDevices(native.data(), count, sizeof(::RAWINPUTDEVICE)) != FALSE;
      }

      uint32_t GetRawInputData(HRAWINPUT report, void *buffer, uint32_t &size) override
      {
        // This is RawInput's own error value, so one check by the caller covers both an unbound
        // entry and a failed read.
        if (m_getRawInputData == nullptr)
          return uint32_t(-1);
        ::HRAWINPUT native = HandleOf<HRAWINPUT__>(report);
        if (buffer == nullptr)
        {
          // The sizing call: size becomes the length of the system's report, not of this layer's
          // RAWINPUT, and the result is 0 on success.
          UINT bytes = 0;
          const UINT result = m_getRawInputData(native, RID_INPUT, nullptr, &bytes, sizeof(RAWINPUTHEADER));
          size = bytes;
          return result;
        }

        // The system's report, read whole, then given in this layer's form.
        m_report.assign((size_t(size) + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
        // The storage is made of 64-bit words so that the report starts on an 8-byte boundary, as
        // its structure needs. The word count is rounded up: 40 bytes take 5 words and 41 take 6.
        // The system is still told the caller's exact size.
        UINT bytes = size;
        const UINT got = m_getRawInputData(native, RID_INPUT, m_report.data(), &bytes, sizeof(RAWINPUTHEADER));
        // Anything shorter than the header has no readable type or device.
        if (got == UINT(-1) || got < sizeof(RAWINPUTHEADER))
          return uint32_t(-1);
        const auto *input = reinterpret_cast<const ::RAWINPUT *>(m_report.data());
        RAWINPUT out;
        out.dwType = input->header.dwType;
        out.hDevice = reinterpret_cast<HANDLE>(input->header.hDevice);
        // The length is checked against the type's own structure before its fields are read. A
        // report that is too short, or of a type other than keyboard and mouse, passes on only its
        // type and device.
        if (input->header.dwType == RIM_TYPEKEYBOARD && got >= sizeof(RAWINPUTHEADER) + sizeof(RAWKEYBOARD))
        {
          out.MakeCode = input->data.keyboard.MakeCode;
          out.Flags = input->data.keyboard.Flags;
        }
        else if (input->header.dwType == RIM_TYPEMOUSE && got >= sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE))
        {
          // usFlags says whether lLastX and lLastY are a movement or an absolute position, so they
          // have to travel together.
          out.usFlags = input->data.mouse.usFlags;
          out.usButtonFlags = input->data.mouse.usButtonFlags;
          out.usButtonData = input->data.mouse.usButtonData;
          out.lLastX = input->data.mouse.lLastX;
          out.lLastY = input->data.mouse.lLastY;
        }
        // The caller's buffer was sized for the system's report, so it may be longer or shorter
        // than this layer's form. A longer one ends in zeros; a shorter one receives only the
        // leading bytes.
        std::memset(buffer, 0, size);
        std::memcpy(buffer, &out, size < sizeof(out) ? size : sizeof(out));
        // The result is the length of the system's report, not the number of bytes copied above.
        return got;
      }

      uint32_t XInputGetState(uint32_t userIndex, XINPUT_STATE &state) override
      {
        // XInput gives the same code for an empty slot, so without the library every pad looks
        // unplugged.
        if (m_xInputGetState == nullptr)
          return ERROR_DEVICE_NOT_CONNECTED;
        ::XINPUT_STATE native = {};
        const DWORD result = m_xInputGetState(userIndex, &native);
        // On any error the caller's state keeps its earlier contents, so the result has to be
        // checked before the state is used.
        if (result == ERROR_SUCCESS)
        {
          state.dwPacketNumber = native.dwPacketNumber;
          state.Gamepad.wButtons = native.Gamepad.wButtons;
          state.Gamepad.bLeftTrigger = native.Gamepad.bLeftTrigger;
          state.Gamepad.bRightTrigger = native.Gamepad.bRightTrigger;
          state.Gamepad.sThumbLX = native.Gamepad.sThumbLX;
          state.Gamepad.sThumbLY = native.Gamepad.sThumbLY;
          state.Gamepad.sThumbRX = native.Gamepad.sThumbRX;
          state.Gamepad.sThumbRY = native.Gamepad.sThumbRY;
        }
        return result;
      }

      uint32_t XInputSetState(uint32_t userIndex, const XINPUT_VIBRATION &vibration) override
      {
        if (m_xInputSetState == nullptr)
          return ERROR_DEVICE_NOT_CONNECTED;
        ::XINPUT_VIBRATION native = {};
        // The speeds pass unscaled, from 0 for off to 65535 for full. The local copy is needed
        // because XInput takes a pointer to non-const data.
        native.wLeftMotorSpeed = vibration.wLeftMotorSpeed;
        native.wRightMotorSpeed = vibration.wRightMotorSpeed;
        return m_xInputSetState(userIndex, &native);
      }

      HKEY RegOpenKeyRead(const std::string &path) override
      {
        ::HKEY key = nullptr;
        // The path is relative to HKEY_LOCAL_MACHINE. A key that cannot be opened for reading
        // gives 0; any other result must go back through RegCloseKey.
        if (RegOpenKeyExA(LocalMachine(), path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
          return 0;
        return reinterpret_cast<HKEY>(key);
      }

      // A value longer than maxChars counts as missing rather than cut.
      bool RegQueryString(HKEY key, const char *valueName, size_t maxChars, std::string &value) override
      {
        std::vector<char> buffer(maxChars + 1, '\0');
        DWORD type = 0;
        // On entry bytes is the room and on return the stored length. With maxChars 10 the buffer
        // holds 11 bytes, ten characters and a terminator; a value needing more makes the query
        // fail.
        DWORD bytes = DWORD(buffer.size());
        if (RegQueryValueExA(HandleOf<HKEY__>(key), valueName, nullptr, &type,
                             reinterpret_cast<BYTE *>(buffer.data()), &bytes) != ERROR_SUCCESS)
          return false;
        // Text of type REG_EXPAND_SZ is returned with its %NAME% references unexpanded.
        if (type != REG_SZ && type != REG_EXPAND_SZ)
          return false;
        // Registry text need not be stored with a terminator, so the scan is bounded by the stored
        // length and stops earlier at a zero if there is one.
        value.assign(buffer.data(), strnlen(buffer.data(), bytes < buffer.size() ? bytes : buffer.size()));
        return true;
      }

      std::vector<std::string> RegSubKeys(HKEY key) override
      {
        std::vector<std::string> names;
        // A registry key name has at most 255 characters, which leaves room for the terminator.
        char name[256];
        for (DWORD index = 0;; ++index)
        {
          // The call overwrites chars with the length of the name, so the full room has to be
          // given again each round.
          DWORD chars = sizeof(name);
          const LONG result = RegEnumKeyExA(HandleOf<HKEY__>(key), index, name, &chars, nullptr, nullptr, nullptr,
                                            nullptr);
          if (result == ERROR_NO_MORE_ITEMS)
            break;
          // The length returned excludes the terminator. A name that does not fit is passed over
          // and the walk goes on; any other error ends it with the names gathered so far.
          if (result == ERROR_SUCCESS)
            names.emplace_back(name, chars);
          else if (result != ERROR_MORE_DATA)
            break;
        }
        return names;
      }

      void RegCloseKey(HKEY key) override { ::RegCloseKey(HandleOf<HKEY__>(key)); }

      bool PeekMessageA(MSG &msg) override
      {
        ::MSG native;
        // The message stays in the queue for GetMessageA. It is read into a local so that a peek
        // does not disturb m_message, which TranslateMessage and DispatchMessageA still rely on.
        if (!::PeekMessageA(&native, nullptr, 0, 0, PM_NOREMOVE))
          return false;
        msg = LayerMessage(native);
        return true;
      }

      int GetMessageA(MSG &msg) override
      {
        // The whole system message is kept in m_message because this layer's MSG carries only its
        // kind and lParam, too little to translate or dispatch. The call waits until a message
        // arrives.
        const BOOL got = ::GetMessageA(&m_message, nullptr, 0, 0);
        // An error comes back as -1, which would count as true in a plain test, so it is singled
        // out first and msg is left alone.
        if (got < 0)
          return -1;
        msg = LayerMessage(m_message);
        // 0 means WM_QUIT was taken from the queue; msg is filled in for that case too.
        return got == 0 ? 0 : 1;
      }

      // The argument is ignored: this and DispatchMessageA act on the message GetMessageA fetched
      // last, so both must be called before the next fetch.
      void TranslateMessage(const MSG &) override { ::TranslateMessage(&m_message); }
      void DispatchMessageA(const MSG &) override { ::DispatchMessageA(&m_message); }

      bool GetCursorPos(int &x, int &y) override
      {
        POINT point;
        if (!::GetCursorPos(&point))
          return false;
        x = point.x;
        y = point.y;
        return true;
      }

      bool ScreenToClient(HWND window, int &x, int &y) override
      {
        POINT point = { x, y };
        // On failure x and y keep the screen coordinates they came in with.
        if (window == 0 || !::ScreenToClient(HandleOf<HWND__>(window), &point))
          return false;
        x = point.x;
        y = point.y;
        return true;
      }

      // The system counts shows and hides; the pointer is brought to the
      // visibility asked for whatever the count was, so that shows and hides
      // need not pair up.
      void ShowCursor(bool show) override
      {
        if (show)
        {
          // ShowCursor returns the new count, and the pointer is visible from 0 up. From -3 the
          // calls give -2, -1 and 0, then stop. At least one call is made, so a visible pointer's
          // count still rises by one.
          while (::ShowCursor(TRUE) < 0)
          {
          }
        }
        else
        {
          // The mirror case: from 2 the calls give 1, 0 and -1, where the pointer disappears.
          while (::ShowCursor(FALSE) >= 0)
          {
          }
        }
      }

    private:
      static MSG LayerMessage(const ::MSG &native)
      {
        MSG msg;
        switch (native.message)
        {
          case WM_NULL: msg.message = Layer::kWmNull; break;
          case WM_QUIT: msg.message = Layer::kWmQuit; break;
          case WM_INPUT: msg.message = Layer::kWmInput; break;
          default: msg.message = Layer::kWmOther; break;
        }
        // For WM_INPUT lParam is the handle to pass to GetRawInputData. For other kinds it is
        // carried over but names no report.
        msg.lParam = HRAWINPUT(native.lParam);
        return msg;
      }

      CHostObjects m_objects;
      // One entry for each successful LoadLibraryA, released in the destructor.
      std::vector<::HMODULE> m_loaded;
      // These pointers stay null until HasProcAddress binds them, and each method tests its own
      // before calling.
      GetRawInputDeviceListFn m_getRawInputDeviceList = nullptr;
      GetRawInputDeviceInfoAFn m_getRawInputDeviceInfoA = nullptr;
      RegisterRawInputDevicesFn m_registerRawInputDevices = nullptr;
      GetRawInputDataFn m_getRawInputData = nullptr;
      XInputGetStateFn m_xInputGetState = nullptr;
      XInputSetStateFn m_xInputSetState = nullptr;
      ::MSG m_message = {};
      // Kept between calls so that a stream of reports can reuse the same storage.
      std::vector<uint64_t> m_report;
    };
  }

  std::unique_ptr<IWinInputHost> CreateSystemHost()
  {
    return std::make_unique<CSystemHost>();
  }
}
