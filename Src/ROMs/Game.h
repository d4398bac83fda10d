#ifndef INCLUDED_ROMS_GAME_H
#define INCLUDED_ROMS_GAME_H

// The record of one defined game: identity, the board hardware it needs and
// its input groups. Filled from the game-definitions file by GameLoader;
// copied by value by the board, the outputs and the network board.

#include <cstdint>
#include <string>

// Audio layout of the game's sound outputs.
enum class GameAudioType : int32_t
{
  Mono = 0,
  Stereo = 1,
  StereoReversed = 2,
  QuadFrontRear = 3,
  QuadFrontRearReversed = 4,
  QuadRearFront = 5,
  QuadRearFrontReversed = 6,
  QuadMix = 7
};

// Drive board fitted to the cabinet (NoBoard: none).
enum class DriveBoardType : int32_t
{
  NoBoard = 0,
  Wheel = 1,
  Joystick = 2,
  Ski = 3,
  Billboard = 4
};

// One bit per input group ("type" words of the definitions file).
enum GameInputFlags : uint32_t
{
  INPUT_COMMON = 0x00000001,
  INPUT_VEHICLE = 0x00000002,
  INPUT_JOYSTICK1 = 0x00000004,
  INPUT_JOYSTICK2 = 0x00000008,
  INPUT_FIGHTING = 0x00000010,
  INPUT_VR4 = 0x00000020,
  INPUT_VIEWCHANGE = 0x00000040,
  INPUT_SHIFT4 = 0x00000080,
  INPUT_SHIFTUPDOWN = 0x00000100,
  INPUT_HANDBRAKE = 0x00000200,
  INPUT_HARLEY = 0x00000400,
  INPUT_GUN1 = 0x00000800,
  INPUT_GUN2 = 0x00001000,
  INPUT_ANALOG_JOYSTICK = 0x00002000,
  INPUT_TWIN_JOYSTICKS = 0x00004000,
  INPUT_SOCCER = 0x00008000,
  INPUT_SPIKEOUT = 0x00010000,
  INPUT_ANALOG_GUN1 = 0x00020000,
  INPUT_ANALOG_GUN2 = 0x00040000,
  INPUT_SKI = 0x00080000,
  INPUT_MAGTRUCK = 0x00100000,
  INPUT_FISHING = 0x00200000
};

struct Game
{
  std::string name;
  std::string parent;        // empty: no parent
  std::string title;
  std::string version;
  std::string manufacturer;
  uint32_t year = 0;
  std::string stepping;      // board revision as text, e.g. "1.5"
  std::string mpeg_board;    // "DSB1", "DSB2" or empty
  GameAudioType audio = GameAudioType::Stereo;
  std::string pci_bridge;
  uint32_t real3d_pci_id = 0;
  float real3d_status_bit_set_percent_of_frame = 0;
  bool netboard = false;
  uint32_t inputs = 0;       // GameInputFlags, OR-ed
  DriveBoardType drive_board = DriveBoardType::NoBoard;
};

#endif
