#ifndef INCLUDED_INPUTS_WINHOSTOBJECTS_H
#define INCLUDED_INPUTS_WINHOSTOBJECTS_H

// Shared by the files of the host over the Windows API (WinInputHost.h).
// Include it before any Windows header: the Windows headers define many of
// WinInputApi.h's names as macros, so the values this layer's types need
// are taken here under other names first.

#include "Inputs/WinInputApi.h"

#include <memory>
#include <mutex>
#include <vector>

namespace WinInput
{
  namespace Layer
  {
    constexpr uint32_t kWmNull = WM_NULL;
    constexpr uint32_t kWmQuit = WM_QUIT;
    constexpr uint32_t kWmInput = WM_INPUT;
    constexpr uint32_t kWmOther = WM_OTHER;

    constexpr uint32_t kCapsForceFeedback = DIDC_FORCEFEEDBACK;

    constexpr uint32_t kObjRelAxis = DIDFT_RELAXIS;
    constexpr uint32_t kObjAbsAxis = DIDFT_ABSAXIS;
    constexpr uint32_t kObjButton = DIDFT_BUTTON;
    constexpr uint32_t kObjPov = DIDFT_POV;
    constexpr uint32_t kObjFFActuator = DIDFT_FFACTUATOR;

    constexpr uint32_t kEffConstant = DIEFT_CONSTANTFORCE;
    constexpr uint32_t kEffRamp = DIEFT_RAMPFORCE;
    constexpr uint32_t kEffPeriodic = DIEFT_PERIODIC;
    constexpr uint32_t kEffCondition = DIEFT_CONDITION;
    constexpr uint32_t kEffCustom = DIEFT_CUSTOMFORCE;
    constexpr uint32_t kEffHardware = DIEFT_HARDWARE;

    constexpr HRESULT kFail = E_FAIL;
  }

  // Owns the objects the host hands out. The back end releases them (which
  // lets go of the system's object); their memory goes with the host. Safe
  // from any thread: effects are made on the thread that plays them.
  class CHostObjects
  {
  public:
    class CHeld
    {
    public:
      virtual ~CHeld() = default;
    };

    template <typename T, typename... Args>
    T *Make(Args &&...args)
    {
      auto object = std::make_unique<T>(std::forward<Args>(args)...);
      T *made = object.get();
      std::lock_guard<std::mutex> lock(m_mutex);
      m_objects.push_back(std::move(object));
      return made;
    }

  private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CHeld>> m_objects;
  };

  // DirectInput 8 made through COM (in-process) for the narrow interface.
  HRESULT CreateSystemDirectInput(CHostObjects &objects, IDirectInput8A **out);
  // A WMI locator made through COM (in-process), connected to the namespace.
  HRESULT ConnectSystemWmi(CHostObjects &objects, const char *nameSpace, IWbemServices **out);
}

#endif
