// A Real3D device whose memory pool cannot be allocated. A program of its
// own, because it replaces the non-throwing operator new to make the pool's
// allocation fail.

#include "Real3DTestSupport.h"

#include <gtest/gtest.h>

#include <new>

namespace
{
  bool g_refuseLargeBlocks = false;
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
  if (g_refuseLargeBlocks && size >= 0x1000000)
    return nullptr;
  try
  {
    return ::operator new(size);
  }
  catch (...)
  {
    return nullptr;
  }
}

using namespace Real3DTest;

TEST(Real3DAllocation, FailedPoolIsReportedWithItsSize)
{
  for (bool copies : {false, true})
  {
    SCOPED_TRACE(copies);
    auto config = MakeConfig(copies);
    CReal3D real3D(*config);
    CLogCapture log;
    g_refuseLargeBlocks = true;
    const Result result = real3D.Init(nullptr, nullptr, nullptr, 0x100);
    g_refuseLargeBlocks = false;
    EXPECT_EQ(FAIL, result);
    EXPECT_TRUE(log.Has('E', copies ? "Insufficient memory for Real3D object (needs 35.0 MB)."
                                    : "Insufficient memory for Real3D object (needs 18.0 MB)."));
    EXPECT_EQ(nullptr, real3D.LiveMemory(Real3DRegion::CullingRAMLow));

    // The device without memory stays harmless.
    FakeRender3D renderer;
    real3D.ConnectRenderer(&renderer);
    real3D.Reset();
    EXPECT_EQ(FAIL, real3D.LoadState(nullptr));

    // A later Init that succeeds gives it its memory; one that fails after
    // it leaves nothing pointing into the memory it gave up.
    EXPECT_EQ(OK, real3D.Init(nullptr, nullptr, nullptr, 0x100));
    EXPECT_NE(nullptr, real3D.LiveMemory(Real3DRegion::CullingRAMLow));
    EXPECT_NE(nullptr, real3D.TextureSheet());
    g_refuseLargeBlocks = true;
    EXPECT_EQ(FAIL, real3D.Init(nullptr, nullptr, nullptr, 0x100));
    g_refuseLargeBlocks = false;
    EXPECT_EQ(nullptr, real3D.TextureSheet());
    EXPECT_EQ(nullptr, real3D.FIFO());
    config->Set("DumpTextures", true);  // the destructor has no sheet to dump
  }
}
