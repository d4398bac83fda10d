// DirectInput 8 and the WMI device query over the Windows API: the narrow
// interfaces of WinInputApi.h as wrappers of the system's COM objects,
// translating this layer's types to the system's and back.

#include "Inputs/WinHostObjects.h"

// Must be set before dinput.h is read, because that header uses it to choose which interface
// version it declares.
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <objbase.h>
#include <dinput.h>
#include <oleauto.h>
#include <wbemcli.h>

#include <cstddef>
#include <cstring>
#include <string>

// The property identifiers name the system's GUID type, which this layer's
// namespace hides.
namespace
{
  // In dinput.h a DIPROP_ name is a small number cast to a GUID's address, not a GUID in memory.
  // Only the address may be passed on, so these stay references; copying one into a value would
  // read from that address.
  const ::GUID &kPropProductName = DIPROP_PRODUCTNAME;
  const ::GUID &kPropRange = DIPROP_RANGE;
  const ::GUID &kPropAxisMode = DIPROP_AXISMODE;
  const ::GUID &kPropDeadZone = DIPROP_DEADZONE;
  const ::GUID &kPropSaturation = DIPROP_SATURATION;
  const ::GUID &kPropAutoCenter = DIPROP_AUTOCENTER;
}

namespace WinInput
{
  namespace
  {
    // Lets go of the system's object; later calls do nothing.
    template <typename T>
    void ReleaseOnce(T *&object)
    {
      // The pointer is cleared because the wrapper itself lives on in CHostObjects after its
      // Release; a second Release then finds null and leaves the COM reference count alone.
      if (object != nullptr)
        object->Release();
      object = nullptr;
    }

    ::GUID NativeGuid(const GUID &guid)
    {
      ::GUID out;
      // The two GUID types are distinct though laid out alike, so the fields go across one by one.
      // LayerGuid does the reverse, and an id listed by OnDevice comes back through here unchanged
      // in CreateDevice.
      out.Data1 = guid.data1;
      out.Data2 = guid.data2;
      out.Data3 = guid.data3;
      std::memcpy(out.Data4, guid.data4, sizeof(out.Data4));
      return out;
    }

    GUID LayerGuid(const ::GUID &guid)
    {
      GUID out;
      out.data1 = uint32_t(guid.Data1);
      out.data2 = guid.Data2;
      out.data3 = guid.Data3;
      std::memcpy(out.data4, guid.Data4, sizeof(out.data4));
      return out;
    }

    // Converts in two passes, one to learn the byte count and one to fill the string. A length of
    // -1 means the text ends at its NUL; otherwise exactly that many UTF-16 units are read. A null
    // or empty text or a failed conversion gives an empty string.
    std::string Utf8(const wchar_t *text, int length = -1)
    {
      if (text == nullptr || length == 0)
        return {};
      const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
      if (bytes <= 0)
        return {};
      std::string out(size_t(bytes), '\0');
      WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
      // With length -1 the byte count includes the terminator: "AB" gives 3 bytes, cut back to 2
      // here. With a given length, a NUL at the end belongs to the text and stays.
      if (length < 0 && !out.empty() && out.back() == '\0')
        out.pop_back();
      return out;
    }

    // An effect's parameters in the system's form, with the blocks they
    // point at.
    struct NativeEffect
    {
      ::DIEFFECT effect = {};
      DWORD axes[1] = {};
      LONG directions[1] = {};
      ::DICONSTANTFORCE constant = {};
      ::DICONDITION condition = {};
      ::DIPERIODIC periodic = {};

      // The effect's pointers lead to this object's own members. It must therefore stay where it
      // is and live until the DirectInput call returns; a copy would still point into the first
      // one.
      explicit NativeEffect(const DIEFFECT &in)
      {
        // The incoming dwSize is not used: DirectInput wants the size of its own structure, which
        // holds pointers and so differs between 32-bit and 64-bit builds.
        effect.dwSize = sizeof(::DIEFFECT);
        effect.dwFlags = in.dwFlags;
        effect.dwDuration = in.dwDuration;
        effect.dwSamplePeriod = in.dwSamplePeriod;
        effect.dwGain = in.dwGain;
        effect.dwTriggerButton = in.dwTriggerButton;
        effect.dwTriggerRepeatInterval = in.dwTriggerRepeatInterval;
        // The arrays have room for one axis, so a larger count is cut (2 becomes 1, 0 stays 0);
        // DirectInput would otherwise read past them.
        effect.cAxes = in.cAxes > 1 ? 1 : in.cAxes;
        axes[0] = in.rgdwAxes[0];
        directions[0] = in.rglDirection[0];
        effect.rgdwAxes = axes;
        effect.rglDirection = directions;
        effect.lpEnvelope = nullptr;
        effect.dwStartDelay = in.dwStartDelay;
        // Just the block for this kind is filled and pointed at. Spring and friction are both
        // condition effects and share one layout.
        switch (in.kind)
        {
          case EffectGuid::ConstantForce:
            constant.lMagnitude = in.constant.lMagnitude;
            effect.cbTypeSpecificParams = sizeof(constant);
            effect.lpvTypeSpecificParams = &constant;
            break;
          case EffectGuid::Spring:
          case EffectGuid::Friction:
            condition.lOffset = in.condition.lOffset;
            condition.lPositiveCoefficient = in.condition.lPositiveCoefficient;
            condition.lNegativeCoefficient = in.condition.lNegativeCoefficient;
            condition.dwPositiveSaturation = in.condition.dwPositiveSaturation;
            condition.dwNegativeSaturation = in.condition.dwNegativeSaturation;
            condition.lDeadBand = in.condition.lDeadBand;
            effect.cbTypeSpecificParams = sizeof(condition);
            effect.lpvTypeSpecificParams = &condition;
            break;
          case EffectGuid::Sine:
            periodic.dwMagnitude = in.periodic.dwMagnitude;
            periodic.lOffset = in.periodic.lOffset;
            periodic.dwPhase = in.periodic.dwPhase;
            periodic.dwPeriod = in.periodic.dwPeriod;
            effect.cbTypeSpecificParams = sizeof(periodic);
            effect.lpvTypeSpecificParams = &periodic;
            break;
        }
      }
    };

    const ::GUID &EffectGuidOf(EffectGuid kind)
    {
      switch (kind)
      {
        case EffectGuid::Spring: return GUID_Spring;
        case EffectGuid::Friction: return GUID_Friction;
        case EffectGuid::Sine: return GUID_Sine;
        default: return GUID_ConstantForce;
      }
    }

    // GUIDs cannot be switch labels, hence the chain of comparisons. An object of another type,
    // such as a keyboard key, comes out as Unknown and is still listed by OnObject.
    ObjectType ObjectTypeOf(const ::GUID &type)
    {
      if (IsEqualGUID(type, GUID_XAxis)) return ObjectType::XAxis;
      if (IsEqualGUID(type, GUID_YAxis)) return ObjectType::YAxis;
      if (IsEqualGUID(type, GUID_ZAxis)) return ObjectType::ZAxis;
      if (IsEqualGUID(type, GUID_RxAxis)) return ObjectType::RxAxis;
      if (IsEqualGUID(type, GUID_RyAxis)) return ObjectType::RyAxis;
      if (IsEqualGUID(type, GUID_RzAxis)) return ObjectType::RzAxis;
      if (IsEqualGUID(type, GUID_Slider)) return ObjectType::Slider;
      if (IsEqualGUID(type, GUID_Button)) return ObjectType::Button;
      if (IsEqualGUID(type, GUID_POV)) return ObjectType::POV;
      return ObjectType::Unknown;
    }

    // Goes bit by bit because the two sets of values differ. DirectInput marks a hat with 0x10,
    // which in this layer means a force feedback actuator; here it becomes 0x8. Several bits can
    // be set at once, as for an axis that is also an actuator.
    uint32_t ObjectFlagsOf(DWORD type)
    {
      uint32_t flags = 0;
      if (type & DIDFT_RELAXIS)
        flags |= Layer::kObjRelAxis;
      if (type & DIDFT_ABSAXIS)
        flags |= Layer::kObjAbsAxis;
      if (type & DIDFT_BUTTON)
        flags |= Layer::kObjButton;
      if (type & DIDFT_POV)
        flags |= Layer::kObjPov;
      if (type & DIDFT_FFACTUATOR)
        flags |= Layer::kObjFFActuator;
      return flags;
    }

    // DirectInput's effect type is a number in the low byte with feature bits above it, while this
    // layer has one flag per type. Periodic is 3 there and 0x04 here; taken as flags, 3 would read
    // as constant plus ramp. An unlisted type gives 0.
    uint32_t EffectTypeOf(DWORD type)
    {
      switch (DIEFT_GETTYPE(type))
      {
        case DIEFT_CONSTANTFORCE: return Layer::kEffConstant;
        case DIEFT_RAMPFORCE: return Layer::kEffRamp;
        case DIEFT_PERIODIC: return Layer::kEffPeriodic;
        case DIEFT_CONDITION: return Layer::kEffCondition;
        case DIEFT_CUSTOMFORCE: return Layer::kEffCustom;
        case DIEFT_HARDWARE: return Layer::kEffHardware;
        default: return 0;
      }
    }

    // ----- DirectInput -----

    class CEffect : public IDirectInputEffect, public CHostObjects::CHeld
    {
    public:
      explicit CEffect(::IDirectInputEffect *effect) : m_effect(effect) {}

      HRESULT SetParameters(const DIEFFECT &effect, uint32_t paramFlags) override
      {
        // After Release the pointer is null, and the call fails instead of reaching an object
        // already let go.
        if (m_effect == nullptr)
          return Layer::kFail;
        NativeEffect native(effect);
        return m_effect->SetParameters(&native.effect, paramFlags);
      }
      HRESULT Start(uint32_t iterations, uint32_t flags) override
      {
        return m_effect != nullptr ? m_effect->Start(iterations, flags) : Layer::kFail;
      }
      void Release() override { ReleaseOnce(m_effect); }

    private:
      ::IDirectInputEffect *m_effect;
    };

    class CDevice : public IDirectInputDevice8A, public CHostObjects::CHeld
    {
    public:
      CDevice(CHostObjects &objects, ::IDirectInputDevice8A *device) : m_objects(objects), m_device(device) {}

      HRESULT SetDataFormat(DataFormat format) override
      {
        const DIDATAFORMAT *native = &c_dfDIKeyboard;
        if (format == DataFormat::Mouse2)
          native = &c_dfDIMouse2;
        else if (format == DataFormat::Joystick2)
          native = &c_dfDIJoystick2;
        const HRESULT hr = m_device->SetDataFormat(native);
        // Remembered only on success, since GetDeviceState picks its way of copying by the format
        // the device really has.
        if (SUCCEEDED(hr))
          m_format = format;
        return hr;
      }

      HRESULT GetCapabilities(DIDEVCAPS &caps) override
      {
        ::DIDEVCAPS native = {};
        native.dwSize = sizeof(native);
        const HRESULT hr = m_device->GetCapabilities(&native);
        if (SUCCEEDED(hr))
        {
          // Of DirectInput's capability bits only force feedback is passed on, as this layer's own
          // flag. On failure caps keeps what it held.
          caps.dwFlags = (native.dwFlags & DIDC_FORCEFEEDBACK) ? Layer::kCapsForceFeedback : 0;
          caps.dwAxes = native.dwAxes;
          caps.dwButtons = native.dwButtons;
          caps.dwPOVs = native.dwPOVs;
        }
        return hr;
      }

      HRESULT GetProductName(std::u16string &name) override
      {
        DIPROPSTRING property = {};
        // DirectInput checks both sizes. DIPH_DEVICE addresses the whole device and needs dwObj at
        // the 0 left by the initialiser; SetRange and SetDword build their headers the same way.
        property.diph.dwSize = sizeof(property);
        property.diph.dwHeaderSize = sizeof(property.diph);
        property.diph.dwHow = DIPH_DEVICE;
        const HRESULT hr = m_device->GetProperty(kPropProductName, &property.diph);
        if (SUCCEEDED(hr))
        {
          size_t length = 0;
          // The search ends at the array's MAX_PATH characters even if no NUL turns up.
          while (length < MAX_PATH && property.wsz[length] != 0)
            ++length;
          name.assign(reinterpret_cast<const char16_t *>(property.wsz), length);
        }
        return hr;
      }

      HRESULT EnumObjects(std::vector<DIDEVICEOBJECTINSTANCE> &objects) override
      {
        // DirectInput returns only after the last callback, so the vector's address stays valid as
        // context. Entries are appended to whatever the vector already holds; EnumEffects works
        // the same way.
        return m_device->EnumObjects(&CDevice::OnObject, &objects, DIDFT_ALL);
      }

      HRESULT EnumEffects(std::vector<DIEFFECTINFO> &effects) override
      {
        return m_device->EnumEffects(&CDevice::OnEffect, &effects, DIEFT_ALL);
      }

      HRESULT SetRange(int32_t minimum, int32_t maximum) override
      {
        DIPROPRANGE property = {};
        property.diph.dwSize = sizeof(property);
        property.diph.dwHeaderSize = sizeof(property.diph);
        property.diph.dwHow = DIPH_DEVICE;
        property.lMin = minimum;
        property.lMax = maximum;
        return m_device->SetProperty(kPropRange, &property.diph);
      }

      HRESULT SetAbsoluteAxisMode(bool absolute) override
      {
        return SetDword(kPropAxisMode, absolute ? DIPROPAXISMODE_ABS : DIPROPAXISMODE_REL);
      }
      HRESULT SetDeadZone(uint32_t deadZone) override { return SetDword(kPropDeadZone, deadZone); }
      HRESULT SetSaturation(uint32_t saturation) override { return SetDword(kPropSaturation, saturation); }
      HRESULT SetAutoCenter(bool on) override
      {
        return SetDword(kPropAutoCenter, on ? DIPROPAUTOCENTER_ON : DIPROPAUTOCENTER_OFF);
      }

      HRESULT SetCooperativeLevel(HWND window, uint32_t flags) override
      {
        // The DISCL_ flags have the system's own values and need no translation, unlike the object
        // and effect-type flags.
        return m_device->SetCooperativeLevel(reinterpret_cast<::HWND>(window), flags);
      }
      HRESULT Acquire() override { return m_device->Acquire(); }
      HRESULT Unacquire() override { return m_device->Unacquire(); }
      HRESULT Poll() override { return m_device->Poll(); }

      HRESULT GetDeviceState(uint32_t size, void *data) override
      {
        // This layer's joystick state is the first part of the system's.
        if (m_format == DataFormat::Joystick2)
        {
          // Eight 32-bit axes and sliders, four 32-bit hats and 128 buttons make 32 + 16 + 128 =
          // 176 bytes, where the system's velocity fields begin. If either size changed, the build
          // would stop here rather than the copy below mixing up fields.
          static_assert(sizeof(WinInput::DIJOYSTATE2) == offsetof(::DIJOYSTATE2, lVX), "joystick state prefix");
          ::DIJOYSTATE2 native = {};
          // DirectInput insists on the exact size of the format in force, so the whole structure
          // is read into a local first. The shared part is then copied on, never more than the
          // caller's size, and a failed read leaves data untouched.
          const HRESULT hr = m_device->GetDeviceState(sizeof(native), &native);
          if (SUCCEEDED(hr))
            std::memcpy(data, &native, size < sizeof(WinInput::DIJOYSTATE2) ? size : sizeof(WinInput::DIJOYSTATE2));
          return hr;
        }
        static_assert(sizeof(WinInput::DIMOUSESTATE2) == sizeof(::DIMOUSESTATE2), "mouse state");
        // Mouse and keyboard states go straight into the caller's buffer, so size must match the
        // format: 20 bytes for the mouse, 256 for the keyboard.
        return m_device->GetDeviceState(size, data);
      }

      HRESULT SendForceFeedbackCommand(uint32_t flags) override
      {
        return m_device->SendForceFeedbackCommand(flags);
      }

      // The kind argument selects the GUID and effect.kind the parameter block, so the two must
      // agree. The caller has to check *out as well as the result, as CreateJoystickEffect does.
      HRESULT CreateEffect(EffectGuid kind, const DIEFFECT &effect, IDirectInputEffect **out) override
      {
        *out = nullptr;
        NativeEffect native(effect);
        ::IDirectInputEffect *made = nullptr;
        const HRESULT hr = m_device->CreateEffect(EffectGuidOf(kind), &native.effect, &made, nullptr);
        // The wrapper's memory belongs to the object store, while the COM reference in made
        // belongs to the wrapper until its Release.
        if (SUCCEEDED(hr) && made != nullptr)
          *out = m_objects.Make<CEffect>(made);
        return hr;
      }

      // This is the last call on the wrapper: the methods above need a live device.
      void Release() override { ReleaseOnce(m_device); }

    private:
      // The property comes by reference because its address is what identifies it (see
      // kPropProductName).
      HRESULT SetDword(const ::GUID &property, DWORD value)
      {
        DIPROPDWORD dword = {};
        dword.diph.dwSize = sizeof(dword);
        dword.diph.dwHeaderSize = sizeof(dword.diph);
        dword.diph.dwHow = DIPH_DEVICE;
        dword.dwData = value;
        return m_device->SetProperty(property, &dword.diph);
      }

      // DirectInput calls this once per object from within EnumObjects. The name is copied into a
      // std::string, as the structure is valid only during the call.
      static BOOL CALLBACK OnObject(LPCDIDEVICEOBJECTINSTANCEA object, LPVOID context)
      {
        auto &objects = *static_cast<std::vector<DIDEVICEOBJECTINSTANCE> *>(context);
        DIDEVICEOBJECTINSTANCE out;
        out.guidType = ObjectTypeOf(object->guidType);
        out.dwType = ObjectFlagsOf(object->dwType);
        // The instance number sits above the type byte: a dwType of 0x302 is an absolute axis
        // (0x2) with instance number 3.
        out.instance = int(DIDFT_GETINSTANCE(object->dwType));
        out.name = object->tszName;
        objects.push_back(out);
        return DIENUM_CONTINUE;
      }

      static BOOL CALLBACK OnEffect(LPCDIEFFECTINFOA effect, LPVOID context)
      {
        auto &effects = *static_cast<std::vector<DIEFFECTINFO> *>(context);
        DIEFFECTINFO out;
        out.dwEffType = EffectTypeOf(effect->dwEffType);
        out.name = effect->tszName;
        effects.push_back(out);
        // Continuing each time gives the full list; DIENUM_STOP would end it at this entry.
        return DIENUM_CONTINUE;
      }

      CHostObjects &m_objects;
      ::IDirectInputDevice8A *m_device;
      DataFormat m_format = DataFormat::Keyboard;
    };

    class CDirectInput : public IDirectInput8A, public CHostObjects::CHeld
    {
    public:
      CDirectInput(CHostObjects &objects, ::IDirectInput8A *directInput) : m_objects(objects), m_di(directInput) {}

      HRESULT Initialize(HMODULE instance, uint32_t version) override
      {
        // An object made by CoCreateInstance, unlike one from DirectInput8Create, is not ready
        // until this has succeeded, so it comes before listing or creating devices.
        return m_di->Initialize(reinterpret_cast<HINSTANCE>(instance), version);
      }

      HRESULT EnumGameControllers(std::vector<DIDEVICEINSTANCE> &devices) override
      {
        return m_di->EnumDevices(DI8DEVCLASS_GAMECTRL, &CDirectInput::OnDevice, &devices, DIEDFL_ATTACHEDONLY);
      }

      HRESULT CreateDevice(const GUID &instance, IDirectInputDevice8A **out) override
      {
        return Create(NativeGuid(instance), out);
      }

      HRESULT CreateSystemDevice(SystemDevice device, IDirectInputDevice8A **out) override
      {
        // These predefined GUIDs stand for the system keyboard and mouse, so no enumeration has to
        // come first.
        return Create(device == SystemDevice::Keyboard ? GUID_SysKeyboard : GUID_SysMouse, out);
      }

      void Release() override { ReleaseOnce(m_di); }

    private:
      HRESULT Create(const ::GUID &guid, IDirectInputDevice8A **out)
      {
        *out = nullptr;
        ::IDirectInputDevice8A *device = nullptr;
        // Both public creation methods end here. *out stays null unless a device was made, and
        // DirectInput's result goes back unchanged.
        const HRESULT hr = m_di->CreateDevice(guid, &device, nullptr);
        if (SUCCEEDED(hr) && device != nullptr)
          *out = m_objects.Make<CDevice>(m_objects, device);
        return hr;
      }

      static BOOL CALLBACK OnDevice(LPCDIDEVICEINSTANCEA device, LPVOID context)
      {
        auto &devices = *static_cast<std::vector<DIDEVICEINSTANCE> *>(context);
        DIDEVICEINSTANCE out;
        // The instance id is what CreateDevice takes to open this very device; the product id is
        // shared by devices of the same model.
        out.guidInstance = LayerGuid(device->guidInstance);
        out.guidProduct = LayerGuid(device->guidProduct);
        out.name = device->tszInstanceName;
        devices.push_back(out);
        return DIENUM_CONTINUE;
      }

      CHostObjects &m_objects;
      ::IDirectInput8A *m_di;
    };

    // ----- WMI -----

    // A text as a system string, freed with the object.
    class CBstr
    {
    public:
      explicit CBstr(const char *text)
      {
        const int chars = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
        // The count includes the terminator, so "ab" gives 3. A failed conversion gives 0, and one
        // NUL is kept so that SysAllocString still receives a valid text.
        std::wstring wide(size_t(chars > 0 ? chars : 1), L'\0');
        if (chars > 0)
          MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), chars);
        // A BSTR carries its length in front of its characters, so plain wide text cannot stand in
        // for one in a COM call.
        m_bstr = SysAllocString(wide.c_str());
      }
      ~CBstr() { SysFreeString(m_bstr); }
      // A copy would free the same string twice.
      CBstr(const CBstr &) = delete;
      CBstr &operator=(const CBstr &) = delete;
      operator BSTR() const { return m_bstr; }

    private:
      BSTR m_bstr;
    };

    class CWbemEnumerator : public IWbemEnumerator, public CHostObjects::CHeld
    {
    public:
      explicit CWbemEnumerator(IEnumWbemClassObject *enumerator) : m_enumerator(enumerator) {}

      HRESULT Next(uint32_t timeoutMs, uint32_t count, std::vector<std::string> &deviceIds) override
      {
        std::vector<IWbemClassObject *> objects(count, nullptr);
        ULONG returned = 0;
        // As LONG, a timeout of 0xFFFFFFFF becomes -1, WMI's value for waiting without limit. A
        // batch may hold fewer objects than asked for, so the loop goes by returned.
        const HRESULT hr = m_enumerator->Next(LONG(timeoutMs), count, objects.data(), &returned);
        for (ULONG i = 0; i < returned && i < count; ++i)
        {
          VARIANT value;
          VariantInit(&value);
          // An object whose DeviceID is missing or not a string still adds an empty entry. That
          // keeps one entry per object, so only a batch without objects looks like the end.
          if (SUCCEEDED(objects[i]->Get(L"DeviceID", 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR)
            deviceIds.push_back(Utf8(value.bstrVal, int(SysStringLen(value.bstrVal))));
          else
            deviceIds.emplace_back();
          // The text has been copied by now, so the variant's string can be freed. Each object
          // arrived with a reference of its own, given up next.
          VariantClear(&value);
          objects[i]->Release();
        }
        return hr;
      }

      void Release() override { ReleaseOnce(m_enumerator); }

    private:
      IEnumWbemClassObject *m_enumerator;
    };

    class CWbemServices : public IWbemServices, public CHostObjects::CHeld
    {
    public:
      CWbemServices(CHostObjects &objects, ::IWbemServices *services) : m_objects(objects), m_services(services) {}

      HRESULT SetProxyBlanket() override
      {
        // Applies to calls made through this proxy from now on, so it belongs between
        // ConnectSystemWmi and CreateInstanceEnum.
        return CoSetProxyBlanket(m_services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                 RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
      }

      HRESULT CreateInstanceEnum(const char *className, IWbemEnumerator **out) override
      {
        *out = nullptr;
        CBstr name(className);
        IEnumWbemClassObject *enumerator = nullptr;
        const HRESULT hr = m_services->CreateInstanceEnum(name, 0, nullptr, &enumerator);
        if (SUCCEEDED(hr) && enumerator != nullptr)
          *out = m_objects.Make<CWbemEnumerator>(enumerator);
        return hr;
      }

      void Release() override { ReleaseOnce(m_services); }

    private:
      CHostObjects &m_objects;
      ::IWbemServices *m_services;
    };
  }

  HRESULT CreateSystemDirectInput(CHostObjects &objects, IDirectInput8A **out)
  {
    *out = nullptr;
    ::IDirectInput8A *directInput = nullptr;
    // COM must already be started on this thread. The reference passes to the wrapper, whose
    // Initialize has to be called next.
    const HRESULT hr = CoCreateInstance(CLSID_DirectInput8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectInput8A,
                                        reinterpret_cast<void **>(&directInput));
    if (SUCCEEDED(hr) && directInput != nullptr)
      *out = objects.Make<CDirectInput>(objects, directInput);
    return hr;
  }

  HRESULT ConnectSystemWmi(CHostObjects &objects, const char *nameSpace, IWbemServices **out)
  {
    *out = nullptr;
    IWbemLocator *locator = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                  reinterpret_cast<void **>(&locator));
    // A success code without a locator is turned into a failure, so the caller cannot take it for
    // a connection.
    if (FAILED(hr) || locator == nullptr)
      return FAILED(hr) ? hr : Layer::kFail;
    ::IWbemServices *services = nullptr;
    CBstr path(nameSpace);
    hr = locator->ConnectServer(path, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services);
    // The locator is needed only to connect and goes before the result is looked at, which covers
    // the failure path too. The services object holds its own reference.
    locator->Release();
    if (SUCCEEDED(hr) && services != nullptr)
      *out = objects.Make<CWbemServices>(objects, services);
    return hr;
  }
}
