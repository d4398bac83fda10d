// The legacy renderer's operations that need no GL context: construction and
// destruction, steps, and calls that arrive before Init.

#include "Graphics/Legacy3D/Legacy3D.h"

#include "Graphics/LogCapture.h"
#include "Util/NewConfig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Legacy3D::CLegacy3D;

// Each call made before Init goes through the IRender3D pointer, so what is checked is the virtual
// interface the rest of the program sees. The capture is declared outside the inner block and
// therefore outlives the renderer, which puts the message logged by the destructor into the list
// compared at the end.
TEST(Legacy3D, ConstructionAndDestructionAreLoggedAndNeedNoContext)
{
  Util::Config::Node config("Global");
  CLogCapture log;
  {
    std::unique_ptr<IRender3D> renderer = std::make_unique<CLegacy3D>(config);
    // Before Init nothing is drawn and nothing fails.
    renderer->UploadTextures(0, 0, 0, 2048, 2048);
    renderer->RenderFrame();
    renderer->BeginFrame();
    renderer->EndFrame();
    renderer->SetSunClamp(false);
    renderer->SetSignedShading(false);
    EXPECT_EQ(0.0f, renderer->ReadLineOfSight(0));
    EXPECT_EQ(0.0f, renderer->ReadLineOfSight(3));
    std::vector<uint32_t> words(16);
    std::vector<uint16_t> texels(16);
    renderer->AttachMemory(words.data(), words.data(), words.data(), words.data(), texels.data());
  }
  // The whole list is compared, in order, so a debug line added to one of the calls above would
  // break this test.
  EXPECT_EQ((std::vector<std::string>{ "Built Legacy3D\n", "Legacy3D attached Real3D memory regions\n",
                                       "Destroyed Legacy3D\n" }),
            log.Debug());
  EXPECT_TRUE(log.Errors().empty());
}

// One renderer takes every row in turn, so a row also shows that nothing lingers from the row
// before: 0x16 follows 0x21 and must bring back offset 2 and factor 1/128.
TEST(Legacy3D, StepsSetNodeLayoutAndVertexScale)
{
  Util::Config::Node config("Global");
  CLegacy3D renderer(config);
  const struct
  {
    int step;
    // The step in force after the call; a value that is not recognised falls back to 0x10.
    int effective;
    const char *debug;
    const char *error; // null: none
  } cases[] = {
    { 0x10, 0x10, "Legacy3D set to Step 1.0\n", nullptr },
    { 0x15, 0x15, "Legacy3D set to Step 1.5\n", nullptr },
    { 0x20, 0x20, "Legacy3D set to Step 2.0\n", nullptr },
    { 0x21, 0x21, "Legacy3D set to Step 2.1\n", nullptr },
    { 0x16, 0x10, "Legacy3D set to Step 1.0\n", "Legacy3D: Unrecognized stepping: 1.6\n" },
    { 0x30, 0x10, "Legacy3D set to Step 1.0\n", "Legacy3D: Unrecognized stepping: 3.0\n" },
    { 0x123, 0x10, "Legacy3D set to Step 1.0\n", "Legacy3D: Unrecognized stepping: 2.3\n" },
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.step);
    // A fresh capture for each row keeps the messages of earlier rows out of the exact comparisons
    // below.
    CLogCapture log;
    renderer.SetStep(c.step);
    EXPECT_EQ(c.effective, renderer.Scene().Step());
    const bool stepOne = c.effective == 0x10;
    EXPECT_EQ(stepOne ? 2u : 0u, renderer.Scene().NodeWordOffset());
    EXPECT_FLOAT_EQ(stepOne ? 1.0f / 128.0f : 1.0f / 2048.0f, renderer.Scene().VertexFactor());
    EXPECT_EQ(std::vector<std::string>{ c.debug }, log.Debug());
    if (c.error)
      EXPECT_EQ(std::vector<std::string>{ c.error }, log.Errors());
    else
      EXPECT_TRUE(log.Errors().empty());
  }
}
