#ifndef INCLUDED_INPUTS_INPUTSYSTEM_H
#define INCLUDED_INPUTS_INPUTSYSTEM_H

// The abstract input back end. A back end answers questions about the host's
// keyboards, mice and joysticks; this base turns the answers into input
// sources, caches them per device and part, keeps the device settings that
// shape them, parses mapping strings and captures new ones.
//
// Implemented in:
//   InputSystem.cpp      initialisation, source caches, source makers, mouse
//                        centring, force-feedback forwarding
//   DeviceSources.cpp    the device sources nested below
//   MappingParser.cpp    mapping strings to sources, the name tables
//   MappingCapture.cpp   capturing a mapping from the host (ReadMapping)
//   InputSettings.cpp    settings records: lookup, configuration, printing;
//                        percentages of the back ends' configuration
//   Calibration.cpp      key-press reading, axis detection and calibration
//
// Device numbers count from 0; -1 is the one system device (when a count is
// -1) or any device.

#include "Inputs/InputSource.h"
#include "Util/Format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Util { namespace Config { class Node; } }

#define NUM_VALID_KEYS 138
#define NUM_MOUSE_AXES 3
#define NUM_MOUSE_BUTTONS 5
#define NUM_MOUSE_PARTS 17       // 3 axes x 4 directions, 5 buttons
#define NUM_JOY_AXES 8
#define NUM_JOY_POVS 4
#define NUM_JOY_BUTTONS 32
#define NUM_JOY_PARTS 80         // 8 axes x 4 directions, 4 hats x 4, 32 buttons

// Directions of an axis part.
enum EAxisDirection : int
{
  AxisDirFull = 0,
  AxisDirInverted = 1,
  AxisDirPos = 2,
  AxisDirNeg = 3
};

// Directions of a POV hat part.
enum EPOVDirection : int
{
  POVDirUp = 0,
  POVDirDown = 1,
  POVDirLeft = 2,
  POVDirRight = 3
};

// Mouse parts (caches and mapping tables number them so).
enum EMousePart : int
{
  MouseXAxis = 0, MouseXAxisInv, MouseXAxisPos, MouseXAxisNeg,
  MouseYAxis, MouseYAxisInv, MouseYAxisPos, MouseYAxisNeg,
  MouseZAxis, MouseZAxisInv, MouseZAxisPos, MouseZAxisNeg,
  MouseButtonLeft, MouseButtonMiddle, MouseButtonRight, MouseButtonX1, MouseButtonX2
};

// Joystick parts: axis * 4 + direction for 0..31, 32 + hat * 4 + direction
// for 32..47, 48 + button for 48..79.
enum EJoyPart : int
{
  JoyFirstAxisPart = 0,
  JoyFirstPOVPart = 32,
  JoyFirstButtonPart = 48
};

struct KeySettings
{
  int kbdNum = -1;
  unsigned sensitivity = 25;    // percent
  unsigned decaySpeed = 50;     // percent
};

struct MouseSettings
{
  int mseNum = -1;
  unsigned deadZones[NUM_MOUSE_AXES] = { 0, 0, 0 };   // percent; X, Y, Z
};

struct JoySettings
{
  int joyNum = -1;
  int axisMinVals[NUM_JOY_AXES];
  int axisOffVals[NUM_JOY_AXES];
  int axisMaxVals[NUM_JOY_AXES];
  unsigned deadZones[NUM_JOY_AXES];     // percent
  unsigned saturations[NUM_JOY_AXES];   // percent

  JoySettings()
  {
    for (int a = 0; a < NUM_JOY_AXES; ++a)
    {
      axisMinVals[a] = -32768;
      axisOffVals[a] = 0;
      axisMaxVals[a] = 32767;
      deadZones[a] = 3;
      saturations[a] = 100;
    }
  }
};

// Device descriptions filled by the back ends; the name is the first field.
struct KeyboardDescription
{
  char name[256] = {};
};

struct MouseDescription
{
  char name[256] = {};
  uint8_t flags = 0;
};

struct JoystickDescription
{
  char name[256] = {};
  int numAxes = 0;
  int numPOVs = 0;
  int numButtons = 0;
  bool hasFFeedback = false;
  bool hasAxis[NUM_JOY_AXES] = {};
  char axisName[NUM_JOY_AXES][256] = {};
  bool axisHasFF[NUM_JOY_AXES] = {};
};

class CInputSystem
{
public:
  // ----- device sources -----

  class CKeyInputSource : public CInputSource
  {
  public:
    CKeyInputSource(CInputSystem *system, int kbdNum, int keyIndex, unsigned sensitivity, unsigned decaySpeed);
    bool ReadAsSwitch(bool &on) override;
    bool ReadAsAnalog(int &value, int minVal, int offVal, int maxVal) override;

    int KeyboardNumber() const { return m_kbdNum; }
    int KeyIndex() const { return m_keyIndex; }
    int IncrVal() const { return m_incr; }
    int DecrVal() const { return m_decr; }

  private:
    CInputSystem *m_system;
    int m_kbdNum;
    int m_keyIndex;
    int m_incr;
    int m_decr;
    int m_val = 0;
    int m_maxVal = 10000;
  };

  class CMseButInputSource : public CInputSource
  {
  public:
    CMseButInputSource(CInputSystem *system, int mseNum, int butNum);
    bool ReadAsSwitch(bool &on) override;
    bool ReadAsAnalog(int &value, int minVal, int offVal, int maxVal) override;

  private:
    CInputSystem *m_system;
    int m_mseNum;
    int m_butNum;
  };

  class CMseAxisInputSource : public CInputSource
  {
  public:
    CMseAxisInputSource(CInputSystem *system, int mseNum, int axisNum, int axisDir, unsigned deadZone);
    bool ReadAsSwitch(bool &on) override;
    bool ReadAsAnalog(int &value, int minVal, int offVal, int maxVal) override;

    int DeadZone() const { return m_deadPixels; }

  private:
    int ScaleAxis(int minVal, int offVal, int maxVal) const;

    CInputSystem *m_system;
    int m_mseNum;
    int m_axisNum;
    int m_axisDir;
    int m_deadPixels;
  };

  class CJoyAxisInputSource : public CInputSource
  {
  public:
    CJoyAxisInputSource(CInputSystem *system, int joyNum, int axisNum, int axisDir, int axisMinVal, int axisOffVal,
                        int axisMaxVal, unsigned deadZone, unsigned saturation);
    bool ReadAsSwitch(bool &on) override;
    bool ReadAsAnalog(int &value, int minVal, int offVal, int maxVal) override;
    bool ForwardForceFeedback(ForceFeedbackCommand cmd) override;

    int PosDeadZone() const { return m_posDZone; }
    int NegDeadZone() const { return m_negDZone; }
    int PosSaturation() const { return m_posSat; }
    int NegSaturation() const { return m_negSat; }

  private:
    // The reading for the range; offVal at rest.
    int ScaleAxis(int pos, int minVal, int offVal, int maxVal) const;

    CInputSystem *m_system;
    int m_joyNum;
    int m_axisNum;
    int m_axisDir;
    int m_axisMinVal;
    int m_axisOffVal;
    int m_axisMaxVal;
    bool m_axisInverted;
    int m_posDZone;
    int m_negDZone;
    int m_posSat;
    int m_negSat;
  };

  class CJoyPOVInputSource : public CInputSource
  {
  public:
    CJoyPOVInputSource(CInputSystem *system, int joyNum, int povNum, int povDir);
    bool ReadAsSwitch(bool &on) override;
    bool ReadAsAnalog(int &value, int minVal, int offVal, int maxVal) override;

  private:
    CInputSystem *m_system;
    int m_joyNum;
    int m_povNum;
    int m_povDir;
  };

  class CJoyButInputSource : public CInputSource
  {
  public:
    CJoyButInputSource(CInputSystem *system, int joyNum, int butNum);
    bool ReadAsSwitch(bool &on) override;
    bool ReadAsAnalog(int &value, int minVal, int offVal, int maxVal) override;

  private:
    CInputSystem *m_system;
    int m_joyNum;
    int m_butNum;
  };

  // ----- the back end's operations -----

  virtual bool StartBackEnd() = 0;
  virtual int FindKeyByName(const char *keyName) = 0;
  virtual const char *KeyNameOf(int keyIndex) = 0;
  virtual bool KeyDown(int kbdNum, int keyIndex) = 0;
  virtual int MouseAxisPosition(int mseNum, int axisNum) = 0;
  virtual int MouseWheelStep(int mseNum) = 0;
  virtual bool MouseButtonDown(int mseNum, int butNum) = 0;
  virtual int JoystickAxisPosition(int joyNum, int axisNum) = 0;
  virtual bool JoystickHatPoints(int joyNum, int povNum, int povDir) = 0;
  virtual bool JoystickButtonDown(int joyNum, int butNum) = 0;
  virtual bool ApplyForceFeedback(int joyNum, int axisNum, ForceFeedbackCommand cmd) = 0;

  // True when the pointer is inside the middle half of the display.
  virtual bool MouseInCentre();

  virtual CInputSource *MakeAnyKeySource(int keyIndex);
  virtual CInputSource *MakeAnyMouseSource(int mseParts);
  virtual CInputSource *MakeAnyJoystickSource(int joyParts);
  virtual CInputSource *MakeKeySource(int kbdNum, int keyIndex);
  virtual CInputSource *MakeMouseSource(int mseNum, int mseParts);
  virtual CInputSource *MakeJoystickSource(int joyNum, int joyParts);

  virtual ~CInputSystem();

  virtual int KeyboardCount() = 0;
  virtual int MouseCount() = 0;
  virtual int JoystickCount() = 0;
  virtual const KeyboardDescription *KeyboardInfo(int kbdNum) = 0;
  virtual const MouseDescription *MouseInfo(int mseNum) = 0;
  virtual const JoystickDescription *JoystickInfo(int joyNum) = 0;

  virtual void ReadFromConfig(const Util::Config::Node &config);
  virtual void WriteToConfig(Util::Config::Node *config);

  // Reads this frame's host events and device states; false when the host
  // asked to quit.
  virtual bool Poll() = 0;

  virtual void CaptureMouse();
  virtual void ReleaseMouse();
  virtual void ShowMousePointer(bool show) = 0;

  virtual bool ForwardForceFeedback(int joyNum, int axisNum, ForceFeedbackCommand cmd);

  // ----- operations of the base -----

  CInputSystem(const CInputSystem &) = delete;
  CInputSystem &operator=(const CInputSystem &) = delete;

  // Starts the back end, takes the device counts and makes the caches.
  bool Initialize();

  void SetDisplayGeom(int dispX, int dispY, int dispW, int dispH);
  int DisplayX() const { return m_dispX; }
  int DisplayY() const { return m_dispY; }
  int DisplayWidth() const { return m_dispW; }
  int DisplayHeight() const { return m_dispH; }
  bool IsMouseGrabbed() const { return m_grabMouse; }

  // Cached device sources; never null (a part the host lacks is the empty
  // source).
  CInputSource *GetKeySource(int kbdNum, int keyIndex);
  CInputSource *GetMouseSource(int mseNum, int mseParts);
  CInputSource *GetJoySource(int joyNum, int joyParts);

  // The source that is never active.
  CInputSource *GetEmptySource() const { return m_emptySource; }

  // Releases the cached sources; with freeCaches also frees the arrays.
  void ClearSourceCaches(bool freeCaches);
  void ClearSettings();

  // Mapping strings (MappingParser.cpp); null when nothing usable was found.
  CInputSource *ParseSource(const char *mapping, bool fullAxisOnly);
  CInputSource *ParseSourceList(const std::string &text, bool fullAxisOnly, bool isOr);
  CInputSource *ParseSourceAtom(const std::string &term);

  // Captures a mapping from the host (MappingCapture.cpp). Read flags below.
  bool ReadMapping(char *buffer, unsigned bufSize, bool fullAxisOnly, unsigned readFlags, const char *escapeMapping);

  // Settings records (InputSettings.cpp): the record that applies to a device.
  const KeySettings *GetKeySettings(int kbdNum) const;
  const MouseSettings *GetMouseSettings(int mseNum) const;
  const JoySettings *GetJoySettings(int joyNum) const;
  const std::vector<std::unique_ptr<KeySettings>> &KeySettingsList() const { return m_keySettings; }
  const std::vector<std::unique_ptr<MouseSettings>> &MouseSettingsList() const { return m_mseSettings; }
  const std::vector<std::unique_ptr<JoySettings>> &JoySettingsList() const { return m_joySettings; }

  void PrintDevices();
  void PrintSettings();

  // Interactive calibration (Calibration.cpp).
  bool ReadKeyPress(char *buffer, unsigned bufSize, const char *escapeMapping);
  bool DetectAxis(int joyNum, int &axisNum, const char *escapeMapping, const char *confirmMapping);
  bool CalibrateAxis(int joyNum, int axisNum, const char *escapeMapping, const char *confirmMapping);

  // The description of an attached joystick (0..count - 1), else null.
  const JoystickDescription *JoystickDescriptionOf(int joyNum);

  // Default axis names, "" outside 0..7.
  static const char *GetAxisName(int axisNum);

  // Name tables of the mapping strings (MappingParser.cpp).
  static const char *ValidKeyName(int index);           // 0..137, else null
  static const char *MousePartName(int mseParts);       // first name of a part, else null
  static const char *JoyPartName(int joyParts);         // first name of a part, else null

  const char *name;

protected:
  explicit CInputSystem(const char *systemName);

  // Pause between polls of the interactive loops; tests replace it.
  std::function<void(uint32_t)> m_sleep;

  // An unsigned percentage from the back end's configuration (force-feedback
  // scales); the built-in default when the key is missing (InputSettings.cpp).
  static unsigned ReadPercent(const Util::Config::Node &config, const char *key, unsigned defaultValue);

  // Key-table lookups of the back ends: the table's entries have a keyName,
  // and an entry's index is its key number. Names compare without regard to
  // case; -1 or null when there is no such key.
  template <typename Entry, size_t N>
  static int FindKeyInTable(const Entry (&table)[N], const char *keyName)
  {
    if (keyName == nullptr)
      return -1;
    for (size_t i = 0; i < N; ++i)
    {
      if (Util::Stricmp(keyName, table[i].keyName) == 0)
        return int(i);
    }
    return -1;
  }

  template <typename Entry, size_t N>
  static const char *KeyNameInTable(const Entry (&table)[N], int keyIndex)
  {
    if (keyIndex < 0 || keyIndex >= int(N))
      return nullptr;
    return table[keyIndex].keyName;
  }

  // The record of a device the back end keeps by number; null outside the list.
  template <typename Record>
  static const Record *RecordOf(const std::vector<Record> &records, int devNum)
  {
    if (devNum < 0 || devNum >= int(records.size()))
      return nullptr;
    return &records[size_t(devNum)];
  }

private:
  template <typename Settings>
  static const Settings *FindSettings(const std::vector<std::unique_ptr<Settings>> &list, int devNum);

  KeySettings *ReadKeySettings(const Util::Config::Node &config, int kbdNum);
  MouseSettings *ReadMouseSettings(const Util::Config::Node &config, int mseNum);
  JoySettings *ReadJoySettings(const Util::Config::Node &config, int joyNum);
  void WriteKeySettings(Util::Config::Node *config, const KeySettings &settings);
  void WriteMouseSettings(Util::Config::Node *config, const MouseSettings &settings);
  void WriteJoySettings(Util::Config::Node *config, const JoySettings &settings);
  void PrintKeySettings(const KeySettings &settings);
  void PrintMouseSettings(const MouseSettings &settings);
  void PrintJoySettings(int joyNum, const JoySettings &settings);

  // Calibration helpers (a key read that is cancelled gives false).
  bool IsActive(CInputSource *source);
  bool SampleAxis(int joyNum, int axisNum, CInputSource *escape, int &lowest, int &highest);
  bool AskYesNo(bool &yes, const char *escapeMapping);

  // Mapping capture helpers.
  struct Capture;
  void ScanControls(Capture &capture, std::vector<CInputSource *> &active, std::vector<std::string> *names);

  int m_numKbds = 0;
  int m_numMice = 0;
  int m_numJoys = 0;

  std::array<CInputSource *, NUM_VALID_KEYS> m_anyKeySources{};
  std::array<CInputSource *, NUM_MOUSE_PARTS> m_anyMseSources{};
  std::array<CInputSource *, NUM_JOY_PARTS> m_anyJoySources{};
  std::vector<CInputSource *> m_keySources;   // keyboard * NUM_VALID_KEYS + key
  std::vector<CInputSource *> m_mseSources;   // mouse * NUM_MOUSE_PARTS + part
  std::vector<CInputSource *> m_joySources;   // joystick * NUM_JOY_PARTS + part

  KeySettings m_defKeySettings;
  MouseSettings m_defMseSettings;
  JoySettings m_defJoySettings;
  std::vector<std::unique_ptr<KeySettings>> m_keySettings;
  std::vector<std::unique_ptr<MouseSettings>> m_mseSettings;
  std::vector<std::unique_ptr<JoySettings>> m_joySettings;

  CInputSource *m_emptySource;

  int m_dispX = 0;
  int m_dispY = 0;
  int m_dispW = 0;
  int m_dispH = 0;
  bool m_grabMouse = false;
};

// Read flags of ReadMapping.
enum EReadFlags : unsigned
{
  READ_KEYBOARD = 0x01,
  READ_MOUSE = 0x02,
  READ_JOYSTICK = 0x04,
  READ_MERGE_KEYBOARD = 0x08,   // keyboards as the any keyboard (no numbers)
  READ_MERGE_MOUSE = 0x10,
  READ_MERGE_JOYSTICK = 0x20,
  READ_ALL = 0x07
};

#endif
