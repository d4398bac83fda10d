// Where each player's crosshair aims, from the gun inputs of the game's
// groups.

#include "Graphics/Crosshair.h"

#include "Fakes/FakeInputSystem.h"
#include "Inputs/Inputs.h"
#include "ROMs/Game.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
  // One set of gun inputs and the aim expected from it. The player counts from 0, and x and y run
  // from 0 at the left and top edges to 1 at the right and bottom.
  struct AimCase
  {
    const char *what;
    uint32_t flags;
    int player;
    std::function<void(CInputs &)> set;
    float x, y;
    bool offscreen;
  };
}

TEST(CrosshairAim, FromTheGameGunGroups)
{
  // Light guns cover 150 to 651 across and 80 to 465 down, so 400 and 272 give 250/501 and
  // 192/385. Analog guns cover 0 to 255 with y counted upwards, so 255 is the top edge. Off
  // screen, the position is still worked out.
  const AimCase cases[] = {
    { "light gun at its top-left corner", INPUT_GUN1, 0,
      [](CInputs &in) { in.gunX[0]->value = 150; in.gunY[0]->value = 80; }, 0.0f, 0.0f, false },
    { "light gun at its bottom-right corner", INPUT_GUN1, 0,
      [](CInputs &in) { in.gunX[0]->value = 651; in.gunY[0]->value = 465; }, 1.0f, 1.0f, false },
    { "light gun off screen", INPUT_GUN1, 0,
      [](CInputs &in) { in.gunX[0]->value = 400; in.gunY[0]->value = 272; in.trigger[0]->offscreenValue = 1; },
      250.0f / 501.0f, 192.0f / 385.0f, true },
    { "player 2 reads the second gun", INPUT_GUN1 | INPUT_GUN2, 1,
      [](CInputs &in) { in.gunX[0]->value = 150; in.gunX[1]->value = 651; in.gunY[1]->value = 80;
                        // Player 1's trigger is set to show that it does not take player 2 off
                        // screen.
                        in.trigger[0]->offscreenValue = 1; }, 1.0f, 0.0f, false },
    { "analog gun at its top edge", INPUT_ANALOG_GUN1, 0,
      [](CInputs &in) { in.analogGunX[0]->value = 255; in.analogGunY[0]->value = 255; }, 1.0f, 0.0f, false },
    { "analog gun at its bottom-left corner", INPUT_ANALOG_GUN2, 1,
      [](CInputs &in) { in.analogGunX[1]->value = 0; in.analogGunY[1]->value = 0; }, 0.0f, 1.0f, false },
    { "analog gun's left trigger takes it off screen", INPUT_ANALOG_GUN1, 0,
      [](CInputs &in) { in.analogGunX[0]->value = 0; in.analogGunY[0]->value = 0; in.analogTriggerLeft[0]->value = 1; },
      0.0f, 1.0f, true },
    { "analog gun's right trigger takes it off screen", INPUT_ANALOG_GUN2, 1,
      [](CInputs &in) { in.analogGunX[1]->value = 0; in.analogGunY[1]->value = 0; in.analogTriggerRight[1]->value = 1; },
      0.0f, 1.0f, true },
    { "the analog group wins over the light gun", INPUT_ANALOG_GUN1 | INPUT_GUN1, 0,
      [](CInputs &in) { in.analogGunX[0]->value = 51; in.analogGunY[0]->value = 204; in.gunX[0]->value = 651;
                        // The light gun's values must be ignored altogether, its trigger included.
                        // The analog ones give 51/255 = 0.2 and (255 - 204)/255 = 0.2.
                        in.trigger[0]->offscreenValue = 1; }, 0.2f, 0.2f, false },
    { "a game without that player's gun aims at the corner", INPUT_GUN1, 1,
      [](CInputs &in) { in.gunX[1]->value = 651; in.gunY[1]->value = 465; in.trigger[1]->offscreenValue = 1; },
      0.0f, 0.0f, false },
  };
  for (const AimCase &c : cases)
  {
    SCOPED_TRACE(c.what);
    // Built anew for each case so that no input value carries over, and declared before the
    // inputs, which hold a pointer to it.
    FakeInputSystem system;
    CInputs inputs(&system);
    c.set(inputs);
    const CCrosshair::Aim aim = CCrosshair::PlayerAim(c.flags, inputs, c.player);
    // Compared with a small rounding tolerance, because fractions such as 250/501 have no exact
    // float value.
    EXPECT_FLOAT_EQ(c.x, aim.x);
    EXPECT_FLOAT_EQ(c.y, aim.y);
    EXPECT_EQ(c.offscreen, aim.offscreen);
  }
}
