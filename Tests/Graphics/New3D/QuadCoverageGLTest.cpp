// Quad rendering covers exactly the pixels the triangle path covers: quads
// that share an edge leave no crack along it, a single quad keeps its edge
// rows, and a floor quad clipped by the near plane in perspective covers
// what its two triangles cover. Both renderers draw into one 4.5 context.

#include "Graphics/New3D/New3D.h"

#include "Graphics/GLTestFixture.h"
#include "Graphics/New3D/SceneBuilder.h"
#include "Graphics/Real3DFormat/TexelFormat.h"
#include "Util/NewConfig.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace New3D;
using namespace New3DTest;
using namespace VelmoranteTest;

namespace
{
  constexpr uint32_t kViewport = 0x800000;

  // A red square at depth 10 spanning y from `left` to `right` and z from
  // `top` to `bottom`, in scene units.
  TestPoly RedQuad(float left, float right, float top, float bottom)
  {
    return Square(10, left / 10, right / 10, top / 10, bottom / 10).Colour(255, 0, 0);
  }

  class QuadCoverageTest : public GLScreenTest
  {
  protected:
    static constexpr unsigned kWidth = 496;
    static constexpr unsigned kHeight = 384;

    TestScene scene{ Real3DFormat::kCullingRAMLowWords, Real3DFormat::kCullingRAMHighWords,
                     Real3DFormat::kPolygonRAMWords, Real3DFormat::kVROMWords };
    std::vector<uint16_t> texture = std::vector<uint16_t>(Real3DFormat::kSheetTexels, 0);
    TestViewport vp;

    void SetUp() override
    {
      GLScreenTest::SetUp();
      if (IsSkipped())
        return;
      ASSERT_TRUE(OpenScreen(GLProfile::Core45, kWidth, kHeight));
      // The viewport (100, 60) 200 x 150 of the picture.
      vp.left = 100.0f;
      vp.top = 60.0f;
      vp.width = 200.0f;
      vp.height = 150.0f;
      vp.scene = NodePtr(0x1000);
    }

    // Writes one node drawing the polygons as one model.
    void Model(std::vector<TestPoly> polys)
    {
      WriteModel(scene.polygon, 0x100, std::move(polys));
      scene.WriteNode(0x1000, TestNode().Child(ModelPtr(0x100)));
      scene.WriteViewport(kViewport, vp);
    }

    // The picture a renderer draws of the scene over a blue background:
    // true where a pixel is red.
    std::vector<bool> Picture(bool quads)
    {
      Util::Config::Node config{ "Global" };
      config.Set("QuadRendering", quads);
      config.Set("VertexShaderFog", std::string());
      config.Set("FragmentShaderFog", std::string());
      CNew3D renderer(config, "test");
      renderer.AttachMemory(scene.low.data(), scene.high.data(), scene.polygon.data(), scene.vrom.data(),
                            texture.data());
      renderer.SetStep(0x20);
      EXPECT_EQ(renderer.Init(xOffset, yOffset, xRes, yRes, totalXRes, totalYRes), OK);
      glDisable(GL_SCISSOR_TEST);
      glViewport(0, 0, GLsizei(totalXRes), GLsizei(totalYRes));
      glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      renderer.BeginFrame();
      renderer.RenderFrame();
      renderer.EndFrame();

      std::vector<RGBA> pixels(size_t(totalXRes) * totalYRes);
      glReadBuffer(GL_BACK);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, GLsizei(totalXRes), GLsizei(totalYRes), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      std::vector<bool> red(pixels.size());
      for (size_t i = 0; i < pixels.size(); i++)
        red[i] = pixels[i].r > 128 && pixels[i].b < 128;
      return red;
    }

    static size_t Count(const std::vector<bool> &red)
    {
      size_t n = 0;
      for (bool r : red)
        n += r ? 1 : 0;
      return n;
    }

    // Pixels covered by one path and not the other, and the window rows they
    // lie in.
    std::vector<int> DifferingRows(const std::vector<bool> &a, const std::vector<bool> &b, size_t &count) const
    {
      std::vector<int> rows;
      count = 0;
      for (size_t i = 0; i < a.size(); i++)
      {
        if (a[i] == b[i])
          continue;
        count++;
        const int row = int(i / totalXRes);
        if (rows.empty() || rows.back() != row)
          rows.push_back(row);
      }
      return rows;
    }

    void ExpectSameCoverage(const char *what)
    {
      SCOPED_TRACE(what);
      const std::vector<bool> triangles = Picture(false);
      const std::vector<bool> quads = Picture(true);
      EXPECT_GT(Count(triangles), 1000u);
      size_t differing = 0;
      const std::vector<int> rows = DifferingRows(triangles, quads, differing);
      EXPECT_EQ(differing, 0u) << "first differing window row " << (rows.empty() ? -1 : rows.front()) << " of "
                               << rows.size() << "; triangles " << Count(triangles) << ", quads " << Count(quads);
    }
  };
}

TEST_F(QuadCoverageTest, AdjacentQuadsAndASingleQuadCoverWhatTheirTrianglesCover)
{
  // Two quads sharing the edge z = 3.
  Model({ RedQuad(-4, 6, 3, 6), RedQuad(-4, 6, -5, 3) });
  ExpectSameCoverage("adjacent quads");
  // Four quads meeting at one corner.
  Model({ RedQuad(-4, 1, -5, 3), RedQuad(1, 6, -5, 3), RedQuad(-4, 1, 3, 6), RedQuad(1, 6, 3, 6) });
  ExpectSameCoverage("four quads at a corner");
  Model({ RedQuad(-4, 6, 3, 6) });
  ExpectSameCoverage("single quad");
}

TEST_F(QuadCoverageTest, FloorQuadClippedInPerspectiveCoversWhatItsTrianglesCover)
{
  // A floor 2 units below the eye from behind it to far ahead, wider than
  // the view: the near plane and the sides clip it.
  auto u = [](float v) { return int32_t(v * 2048.0f); };
  TestPoly floor = TestPoly()
                     .Quad()
                     .Normal(0.0f, 0.0f, -1.0f)
                     .Bits(6, 0x10000)
                     .Colour(255, 0, 0)
                     .V(u(-20), u(-300), u(2))
                     .V(u(-20), u(300), u(2))
                     .V(u(900), u(300), u(2))
                     .V(u(900), u(-300), u(2));
  Model({ floor });
  ExpectSameCoverage("floor");
  // The same floor starting in front of the eye: clipped by the sides only.
  floor = TestPoly()
            .Quad()
            .Normal(0.0f, 0.0f, -1.0f)
            .Bits(6, 0x10000)
            .Colour(255, 0, 0)
            .V(u(3), u(-300), u(2))
            .V(u(3), u(300), u(2))
            .V(u(900), u(300), u(2))
            .V(u(900), u(-300), u(2));
  Model({ floor });
  ExpectSameCoverage("floor in front");
}
