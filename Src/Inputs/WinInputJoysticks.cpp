// Joysticks of the Windows back end: the attached game controllers, the
// XInput pads among them (found through WMI), and the set-up and object
// layout of a DirectInput joystick.

#include "Inputs/WinInputSystem.h"
#include "Util/Logger.h"

#include <cstdio>
#include <cstring>

using namespace WinInput;

namespace
{
  // UTF-16 text as UTF-8, at most maxBytes bytes and never a partial
  // character; unpaired surrogates become U+FFFD.
  std::string Utf8Of(const std::u16string &text, size_t maxBytes)
  {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
      uint32_t c = text[i];
      // A valid pair is joined and its second half consumed by ++i. For D83C DFAE this is 0x10000
      // + (0x3C << 10) + 0x3AE = 0x1F3AE. The bounds test comes before text[i + 1] is read, so a
      // high surrogate at the very end falls to the next branch.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[++i]) - 0xDC00);
      else if (c >= 0xD800 && c <= 0xDFFF)
        c = 0xFFFD;
      char bytes[4];
      size_t n;
      if (c < 0x80)
      {
        bytes[0] = char(c);
        n = 1;
      }
      else if (c < 0x800)
      {
        bytes[0] = char(0xC0 | (c >> 6));
        bytes[1] = char(0x80 | (c & 0x3F));
        n = 2;
      }
      else if (c < 0x10000)
      {
        // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
        bytes[0] = char(0xE0 | (c >> 12));
        bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = char(0x80 | (c & 0x3F));
        n = 3;
      }
      else
      {
        bytes[0] = char(0xF0 | (c >> 18));
        bytes[1] = char(0x80 | ((c >> 12) & 0x3F));
        bytes[2] = char(0x80 | ((c >> 6) & 0x3F));
        bytes[3] = char(0x80 | (c & 0x3F));
        n = 4;
      }
      // The text ends at the first character that does not fit, even if a shorter one follows.
      // With a limit of 255 and 253 bytes written, a three-byte character stops it at 253.
      if (out.size() + n > maxBytes)
        break;
      out.append(bytes, n);
    }
    return out;
  }

  // Four hexadecimal digits after the field's tag; 0 when they do not parse.
  uint32_t HexField(const std::string &text, const char *tag)
  {
    const size_t at = text.find(tag);
    if (at == std::string::npos)
      return 0;
    const size_t start = at + std::strlen(tag);
    // All four digits must be present; a shorter tail counts as unparsed.
    if (start + 4 > text.size())
      return 0;
    uint32_t value = 0;
    for (size_t i = start; i < start + 4; ++i)
    {
      const char c = text[i];
      uint32_t digit;
      if (c >= '0' && c <= '9')
        digit = uint32_t(c - '0');
      else if (c >= 'a' && c <= 'f')
        digit = uint32_t(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        digit = uint32_t(c - 'A' + 10);
      else
        return 0;
      // Each digit moves the earlier ones up four bits, so "1234" goes 0x1, 0x12, 0x123, 0x1234.
      // Whatever follows the fourth digit is ignored.
      value = (value << 4) | digit;
    }
    return value;
  }

  // These places follow the order of the axes in the Joystick2 data format, so they agree with the
  // offset / 4 that LayOutAxes uses for axes of other kinds. Sliders also give -1 and are placed
  // by the caller.
  int AxisOfType(ObjectType type)
  {
    switch (type)
    {
      case ObjectType::XAxis: return 0;
      case ObjectType::YAxis: return 1;
      case ObjectType::ZAxis: return 2;
      case ObjectType::RxAxis: return 3;
      case ObjectType::RyAxis: return 4;
      case ObjectType::RzAxis: return 5;
      default: return -1;
    }
  }
}

// Results are appended to productIds. Any failure just leaves the list shorter, and the pads it
// would have named are then opened as ordinary DirectInput joysticks.
void CDirectInputSystem::FindXInputDevices(std::vector<uint32_t> &productIds)
{
  IWbemServices *services = nullptr;
  if (Failed(m_host.ConnectWmi("\\\\.\\root\\cimv2", &services)) || services == nullptr)
    return;
  IWbemEnumerator *enumerator = nullptr;
  // The proxy's security settings have to be in place before the query goes through it. If either
  // step fails, control still reaches the release of services below.
  if (!Failed(services->SetProxyBlanket()) &&
      !Failed(services->CreateInstanceEnum("Win32_PNPEntity", &enumerator)) && enumerator != nullptr)
  {
    std::vector<std::string> deviceIds;
    while (true)
    {
      // Cleared before each batch so that an empty list afterwards can only mean that Next had
      // nothing more to give.
      deviceIds.clear();
      if (Failed(enumerator->Next(10000, 20, deviceIds)) || deviceIds.empty())
        break;
      for (const std::string &id : deviceIds)
      {
        // XInput devices carry "IG_" in their device identifier.
        if (id.find("IG_") == std::string::npos)
          continue;
        // The product goes in the high half and the vendor in the low half, as in the first field
        // of DirectInput's product GUID, so OpenJoysticks can compare the two directly. VID_1234
        // with PID_ABCD gives 0xABCD1234.
        const uint32_t vid = HexField(id, "VID_");
        const uint32_t pid = HexField(id, "PID_");
        // One pad can appear under several identifiers; repeats make no difference, as the list is
        // only searched for a match.
        productIds.push_back((pid << 16) | vid);
      }
    }
    enumerator->Release();
  }
  services->Release();
}

// Fills m_diJoyInfos, m_joyDetails and m_diJoyStates in step, so that one joystick number indexes
// all three.
void CDirectInputSystem::OpenJoysticks()
{
  std::vector<DIDEVICEINSTANCE> devices;
  // A failed enumeration is treated as having no controllers attached.
  if (Failed(m_di8->EnumGameControllers(devices)))
    devices.clear();

  std::vector<uint32_t> xInputProducts;
  // The WMI query is made only when its answer could matter.
  if (m_useXInput && !devices.empty())
    FindXInputDevices(xInputProducts);

  std::vector<DIJoyInfo> found;
  for (const DIDEVICEINSTANCE &device : devices)
  {
    DIJoyInfo info;
    info.guid = device.guidInstance;
    info.productGuid = device.guidProduct;
    // Matching is by product, not by single device, so two pads of the same model are both marked.
    for (uint32_t product : xInputProducts)
      info.isXInput = info.isXInput || product == device.guidProduct.data1;
    found.push_back(info);
  }

  int xInputCount = 0;
  for (size_t record = 0; record < found.size(); ++record)
  {
    // A reference, because OpenDirectInputJoystick stores the device's index in this record before
    // it is copied to m_diJoyInfos.
    DIJoyInfo &info = found[record];
    JoystickDescription desc;
    if (info.isXInput)
    {
      // An XInput pad gets a fixed description and no DirectInput device is created for it here.
      // The name counts from 1 while xInputNum counts from 0.
      snprintf(desc.name, sizeof(desc.name), "Xbox 360 Controller %d (via XInput)", xInputCount + 1);
      desc.numAxes = 6;
      for (int axis = 0; axis < 6; ++axis)
        desc.hasAxis[axis] = true;
      desc.numPOVs = 1;
      desc.numButtons = 10;
      desc.hasFFeedback = true;
      // Places 0, 1, 3 and 4 are X, Y, Rx and Ry in AxisOfType's numbering.
      desc.axisHasFF[0] = desc.axisHasFF[1] = desc.axisHasFF[3] = desc.axisHasFF[4] = true;
      info.xInputNum = xInputCount++;
    }
    else if (!OpenDirectInputJoystick(int(record), info, desc))
    {
      // A joystick that fails to open is added to none of the lists, so those after it take lower
      // numbers. Log messages still count by position in the enumeration.
      continue;
    }
    m_diJoyInfos.push_back(info);
    m_joyDetails.push_back(desc);
    m_diJoyStates.emplace_back();
  }
}

// On success the device is owned by m_di8Joysticks; on every failure after its creation it is
// released here. The info record is changed only at the end, once nothing more can fail.
bool CDirectInputSystem::OpenDirectInputJoystick(int joyNum, DIJoyInfo &info, JoystickDescription &desc)
{
  const int number = joyNum + 1;
  IDirectInputDevice8A *joystick = nullptr;
  HRESULT hr = m_di8->CreateDevice(info.guid, &joystick);
  if (Failed(hr) || joystick == nullptr)
  {
    ErrorLog("Unable to create DirectInput joystick device %d (error %d) - skipping joystick.\n", number, hr);
    return false;
  }

  // Any failure from here releases the device and leaves the joystick out.
  auto skip = [&](const char *format) {
    // hr is captured by reference, so the message shows the error of the step that has just
    // failed.
    ErrorLog(format, number, hr);
    joystick->Release();
    return false;
  };

  // LayOutAxes depends on this format when it turns object instances into axis places.
  if (Failed(hr = joystick->SetDataFormat(DataFormat::Joystick2)))
    return skip("Unable to set data format for DirectInput joystick %d (error %d) - skipping joystick.\n");
  DIDEVCAPS caps;
  if (Failed(hr = joystick->GetCapabilities(caps)))
    return skip("Unable to query capabilities of DirectInput joystick %d (error %d) - skipping joystick.\n");
  std::u16string productName;
  if (Failed(hr = joystick->GetProductName(productName)))
    return skip("Unable to get name of DirectInput joystick %d (error %d) - skipping joystick.\n");
  const std::string name = Utf8Of(productName, 255);
  // The name comes from the device, so it is passed as an argument and never as the format, where
  // a percent sign would be interpreted.
  snprintf(desc.name, sizeof(desc.name), "%s", name.c_str());
  desc.numPOVs = int(caps.dwPOVs);
  desc.numButtons = int(caps.dwButtons);

  // LayOutAxes logs its own failure, so the device is released here without going through skip,
  // which would log again.
  if (!LayOutAxes(joyNum, joystick, desc))
  {
    joystick->Release();
    return false;
  }

  if (caps.dwFlags & DIDC_FORCEFEEDBACK)
  {
    std::vector<DIEFFECTINFO> effects;
    // Without the list of effects the joystick is still usable, so only force feedback is given
    // up.
    if (Failed(hr = joystick->EnumEffects(effects)))
    {
      ErrorLog("Unable to enumerate effects of DirectInput joystick %d (error %d) - force feedback will be "
               "unavailable for joystick.\n", number, hr);
    }
    else
    {
      // One effect of any of these kinds is enough to count the joystick as having force feedback.
      const uint32_t usable = DIEFT_CONSTANTFORCE | DIEFT_RAMPFORCE | DIEFT_PERIODIC | DIEFT_CONDITION |
                              DIEFT_CUSTOMFORCE;
      for (const DIEFFECTINFO &effect : effects)
        desc.hasFFeedback = desc.hasFFeedback || (effect.dwEffType & usable) != 0;
    }
  }

  // A device with buttons or hats alone has no axis properties to set.
  if (desc.numAxes > 0)
  {
    // The full signed 16-bit span, the same as that of XInput's thumb sticks.
    if (Failed(hr = joystick->SetRange(-32768, 32767)))
      return skip("Unable to set axis range of DirectInput joystick %d (error %d) - skipping joystick.\n");
    if (Failed(hr = joystick->SetAbsoluteAxisMode(true)))
      return skip("Unable to set axis mode of DirectInput joystick %d (error %d) - skipping joystick.\n");
    // DirectInput measures dead zone and saturation in ten-thousandths of the travel: 0 means no
    // dead zone, and 10000 means the extreme value is reached only at the very end.
    if (Failed(hr = joystick->SetDeadZone(0)))
      return skip("Unable to set deadzone of DirectInput joystick %d (error %d) - skipping joystick.\n");
    if (Failed(hr = joystick->SetSaturation(10000)))
      return skip("Unable to set saturation of DirectInput joystick %d (error %d) - skipping joystick.\n");
    // The device's centring spring would act against the effects played, so it is turned off, but
    // only where force feedback was found.
    if (desc.hasFFeedback && Failed(hr = joystick->SetAutoCenter(false)))
    {
      ErrorLog("Unable to unset auto-center of DirectInput joystick %d (error %d) - force feedback will be "
               "unavailable for joystick.\n", number, hr);
      desc.hasFFeedback = false;
    }
  }

  // Taken before the push, so the first device gets 0. XInput pads are not in this list: if record
  // 0 is such a pad and record 1 opens here, record 1 has dInputNum 0.
  info.dInputNum = int(m_di8Joysticks.size());
  m_di8Joysticks.push_back(joystick);
  return true;
}

bool CDirectInputSystem::LayOutAxes(int joyNum, IDirectInputDevice8A *device, JoystickDescription &desc)
{
  std::vector<DIDEVICEOBJECTINSTANCE> objects;
  const HRESULT hr = device->EnumObjects(objects);
  if (Failed(hr))
  {
    ErrorLog("Unable to enumerate axes of DirectInput joystick %d (error %d) - skipping joystick.\n", joyNum + 1,
             hr);
    return false;
  }

  // Set when the reported axis kinds cannot be relied on to describe the layout: an axis of
  // unlisted kind, or two objects on one place.
  bool irregular = false;
  int sliders = 0;
  for (const DIDEVICEOBJECTINSTANCE &object : objects)
  {
    int axis = AxisOfType(object.guidType);
    if (object.guidType == ObjectType::Slider)
    {
      // The first two sliders; any others are left out.
      if (sliders >= 2)
        continue;
      // The two sliders take places 6 and 7, after the six main axes.
      axis = 6 + sliders++;
    }
    else if (axis < 0)
    {
      // Buttons, hats and other objects that are not axes end here.
      if ((object.dwType & DIDFT_AXIS) == 0)
        continue;
      // An axis of another kind sits where the data format puts its
      // instance; only the six main axis places are taken.
      const int offset = Joystick2EntryOffset(object.instance);
      // Each main axis fills four bytes, so offsets 0 to 20 in steps of 4 give places 0 to 5;
      // offset 8, for example, is place 2. A negative offset or one inside an axis has no place.
      if (offset < 0 || offset > 20 || offset % 4 != 0)
        continue;
      axis = offset / 4;
      irregular = true;
    }
    // The later object replaces the earlier one's name and force feedback flag.
    if (desc.hasAxis[axis])
      irregular = true;
    desc.hasAxis[axis] = true;
    desc.axisHasFF[axis] = (object.dwType & DIDFT_FFACTUATOR) != 0;
    std::string axisName = std::string(GetAxisName(axis)) + " (";
    // Leaves at most 254 characters with the closing bracket: a prefix of 8 gives 254 - 8 - 1 =
    // 245 for the object's name. The comparison comes first because the subtraction is unsigned
    // and would wrap round for a long prefix.
    const size_t room = 254 > axisName.size() + 1 ? 254 - axisName.size() - 1 : 0;
    axisName += object.name.substr(0, room) + ")";
    snprintf(desc.axisName[axis], sizeof(desc.axisName[axis]), "%s", axisName.c_str());
  }

  if (irregular)
  {
    // For an irregular device every remaining place is offered too, under its plain name and
    // without force feedback, so that no real axis is hidden by a wrong description.
    for (int axis = 0; axis < NUM_JOY_AXES; ++axis)
    {
      if (desc.hasAxis[axis])
        continue;
      desc.hasAxis[axis] = true;
      desc.axisHasFF[axis] = false;
      snprintf(desc.axisName[axis], sizeof(desc.axisName[axis]), "%s", GetAxisName(axis));
    }
  }

  desc.numAxes = 0;
  // Counted after the filling above, so an irregular device has all NUM_JOY_AXES. A count of 0 is
  // still a success, and the caller then skips the axis set-up.
  for (int axis = 0; axis < NUM_JOY_AXES; ++axis)
    desc.numAxes += desc.hasAxis[axis] ? 1 : 0;
  return true;
}
