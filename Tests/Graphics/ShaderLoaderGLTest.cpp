// BuildShaderProgram and FreeShaderProgram against a real GL context.

#include "Graphics/ShaderLoader.h"

#include "GLTestFixture.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VelmoranteTest;

namespace
{
  // The legacy renderer's dialect: GLSL 1.20 with the built-in vertex inputs.
  const char *kVertex120 = "#version 120\nvoid main()\n{\n  gl_Position = gl_Vertex;\n}\n";
  const char *kFragment120 = "#version 120\nvoid main()\n{\n  gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0);\n}\n";
  // An undeclared identifier is a compile error, so this text fails in its own stage before any
  // link. The cases below pair it with a working shader for the other stage, which ties the
  // reported stage to the broken text.
  const char *kBrokenVertex120 = "#version 120\nvoid main()\n{\n  gl_Position = notDeclared;\n}\n";
  const char *kBrokenFragment120 = "#version 120\nvoid main()\n{\n  gl_FragColor = notDeclared;\n}\n";
  // Compiles, but a program cannot be linked from it: there is no main.
  const char *kNoMainVertex120 = "#version 120\nvec4 helper()\n{\n  return gl_Vertex;\n}\n";

  // These are compared as prefixes only, because the text after the line break comes from the
  // driver and differs between drivers.
  const std::string kVertexFailed = "Vertex shader failed to compile. Your OpenGL driver said:\n";
  const std::string kFragmentFailed = "Fragment shader failed to compile. Your OpenGL driver said:\n";
  const std::string kLinkFailed = "Failed to link shader objects. Your OpenGL driver said:\n";

  bool StartsWith(const std::string &text, const std::string &prefix)
  {
    // compare clamps the count to the length of text, so a message shorter than the prefix gives
    // false and does not throw.
    return text.compare(0, prefix.size(), prefix) == 0;
  }

  class ShaderLoaderGLTest : public GLScreenTest
  {
  protected:
    void SetUp() override
    {
      GLScreenTest::SetUp();
      // A skip inside the base SetUp returns from that function only, so this one has to stop by
      // itself before it opens a window.
      if (IsSkipped())
        return;
      ASSERT_TRUE(OpenScreen(GLProfile::Compatibility));
    }

    void TearDown() override
    {
      // GL objects have to go while their context still exists, so this runs before the base
      // TearDown. A test that frees its objects itself sets the handles back to 0 to keep them
      // from being freed twice.
      if (program || vertex || fragment)
        FreeShaderProgram(program, vertex, fragment);
      GLScreenTest::TearDown();
    }

    GLuint program = 0, vertex = 0, fragment = 0;
  };
}

TEST_F(ShaderLoaderGLTest, BuiltInTextsBuildACurrentProgramThatDraws)
{
  CLogCapture log;
  // Empty file names select the built-in texts.
  ASSERT_EQ(OK, BuildShaderProgram(program, vertex, fragment, "", "", kVertex120, kFragment120));
  EXPECT_TRUE(log.Errors().empty());
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(GLint(program), current) << "a built program is made current";

  // Fixed-function vertices through the program, no glUseProgram here.
  glBegin(GL_TRIANGLES);
  // One oversized triangle covers the whole window: its long edge is the line x + y = 2, which
  // just touches the clip corner (1, 1). The vertex shader applies no matrix, so these are clip
  // coordinates.
  glVertex2f(-1.0f, -1.0f);
  glVertex2f(3.0f, -1.0f);
  glVertex2f(-1.0f, 3.0f);
  glEnd();
  EXPECT_EQ((RGBA{ 0, 255, 0, 255 }), ReadBackPixel(248, 192));

  FreeShaderProgram(program, vertex, fragment);
  // GL only marks a program for deletion while it is current, and glIsProgram would still return
  // true. The free therefore has to leave no program current for the checks below to hold.
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(0, current);
  EXPECT_FALSE(glIsProgram(program));
  EXPECT_FALSE(glIsShader(vertex));
  EXPECT_FALSE(glIsShader(fragment));
  program = vertex = fragment = 0;
}

TEST_F(ShaderLoaderGLTest, SourceFilesOverrideTheBuiltInTexts)
{
  TestSupport::TempDir dir;
  const std::string vertexFile = dir.Path("shader.vert");
  const std::string fragmentFile = dir.Path("shader.frag");
  // Windows line ends are read and compiled as they are.
  TestSupport::WriteFile(vertexFile, "#version 120\r\nvoid main()\r\n{\r\n  gl_Position = gl_Vertex;\r\n}\r\n");
  TestSupport::WriteFile(fragmentFile,
                         "#version 120\r\nvoid main()\r\n{\r\n  gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0);\r\n}\r\n");

  CLogCapture log;
  // Broken built-in texts show that they are not used.
  ASSERT_EQ(OK, BuildShaderProgram(program, vertex, fragment, vertexFile, fragmentFile, kBrokenVertex120,
                                   kBrokenFragment120));
  EXPECT_TRUE(log.Errors().empty());
  glBegin(GL_TRIANGLES);
  glVertex2f(-1.0f, -1.0f);
  glVertex2f(3.0f, -1.0f);
  glVertex2f(-1.0f, 3.0f);
  glEnd();
  // Blue can only come from the fragment file, since the built-in fragment text does not compile.
  EXPECT_EQ((RGBA{ 0, 0, 255, 255 }), ReadBackPixel(100, 100));
}

TEST_F(ShaderLoaderGLTest, CompileAndLinkFailuresAreReportedWithTheDriverLog)
{
  struct Case
  {
    const char *name;
    const char *vertexText;
    const char *fragmentText;
    std::string firstError;
  };
  const std::vector<Case> cases = {
    { "VertexFails", kBrokenVertex120, kFragment120, kVertexFailed },
    { "FragmentFails", kVertex120, kBrokenFragment120, kFragmentFailed },
    { "LinkFails", kNoMainVertex120, kFragment120, kLinkFailed },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    // Local handles start at 0 for each case and are freed at the end of the loop body, so the
    // fixture's TearDown has nothing to do for them.
    GLuint p = 0, v = 0, f = 0;
    CLogCapture log;
    EXPECT_EQ(FAIL, BuildShaderProgram(p, v, f, "", "", c.vertexText, c.fragmentText));
    // This has to be an ASSERT, because the element access below is undefined on an empty list.
    ASSERT_FALSE(log.Errors().empty());
    const std::string &first = log.Errors()[0];
    EXPECT_TRUE(StartsWith(first, c.firstError)) << first;
    EXPECT_GT(first.size(), c.firstError.size()) << "the driver's log follows";
    // A failed compile still goes on to the link, whose own failure may follow.
    for (size_t i = 1; i < log.Errors().size(); i++)
      EXPECT_TRUE(StartsWith(log.Errors()[i], kLinkFailed)) << log.Errors()[i];
    // One compile message and one link message at most: only one stage is broken per case.
    EXPECT_LE(log.Errors().size(), 2u);
    if (StartsWith(log.Errors().back(), kLinkFailed))
    {
      EXPECT_EQ('\n', log.Errors().back().back());
    }

    // The objects are handed to the caller, who frees them.
    EXPECT_TRUE(glIsProgram(p));
    // glIsShader tells whether the object exists, not whether it compiled, so it holds for the
    // broken stage too.
    EXPECT_TRUE(glIsShader(v));
    EXPECT_TRUE(glIsShader(f));
    GLint attached = 0;
    glGetProgramiv(p, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(2, attached) << "both shaders are attached even when one failed";
    FreeShaderProgram(p, v, f);
    EXPECT_FALSE(glIsProgram(p));
  }
}

TEST_F(ShaderLoaderGLTest, MissingVertexFileCreatesNoGLObject)
{
  TestSupport::TempDir dir;
  const std::string missing = dir.Path("missing.vert");
  CLogCapture log;
  EXPECT_EQ(FAIL, BuildShaderProgram(program, vertex, fragment, missing, "", kVertex120, kFragment120));
  // The good built-in vertex text is passed as well, so this also shows that a named file that is
  // missing is not replaced by it.
  EXPECT_EQ(std::vector<std::string>{ "Unable to open shader source file: " + missing }, log.Errors());
  EXPECT_EQ(0u, program);
  EXPECT_EQ(0u, vertex);
  EXPECT_EQ(0u, fragment);
}

TEST_F(ShaderLoaderGLTest, CoreProfileProgramsBuildToo)
{
  // SetUp has already opened a compatibility window, so it is closed and a core one opened. The
  // base versions are called directly because this fixture's own SetUp would open the
  // compatibility profile again.
  GLScreenTest::TearDown();
  GLScreenTest::SetUp();
  ASSERT_TRUE(OpenScreen(GLProfile::Core41));
  // The core profile has neither gl_Vertex nor gl_FragColor, so both shaders declare their own
  // input and output.
  const char *vertexText = "#version 410 core\nin vec4 inVertex;\nvoid main() { gl_Position = inVertex; }\n";
  const char *fragmentText = "#version 410 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
  CLogCapture log;
  EXPECT_EQ(OK, BuildShaderProgram(program, vertex, fragment, "", "", vertexText, fragmentText));
  EXPECT_TRUE(log.Errors().empty());
}
