// CShaderProgram and CVertexBuffer against a real GL context.

#include "Graphics/Shader.h"
#include "Graphics/VertexBuffer.h"

#include "GLTestFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace VelmoranteTest;

namespace
{
  // Positions go straight through as clip coordinates, so a test gives its vertices in the range
  // -1 to 1. The attribute has no fixed location, so its location has to be asked for by name
  // after linking.
  const char *kVertexSource = R"(#version 410
in vec2 position;
void main()
{
  gl_Position = vec4(position, 0.0, 1.0);
}
)";

  // The output depends on colour, which keeps the uniform active. A linker may drop a uniform that
  // nothing uses, and GL would then report -1 for it.
  const char *kFragmentSource = R"(#version 410
uniform vec4 colour;
out vec4 fragColour;
void main()
{
  fragColour = colour;
}
)";

  // The undeclared name makes compilation fail, and it is also the text searched for in the
  // printed log.
  const char *kBrokenFragmentSource = R"(#version 410
out vec4 fragColour;
void main()
{
  fragColour = undeclaredColour;
}
)";

  class GLHelpersTest : public GLScreenTest, public ::testing::WithParamInterface<GLProfile>
  {
  protected:
    void SetUp() override
    {
      // The base SetUp may skip the test, but that returns from the base function alone. Without
      // the check below, a window would still be opened on a host that cannot offer one.
      GLScreenTest::SetUp();
      if (IsSkipped())
        return;
      ASSERT_TRUE(OpenScreen(GetParam()));
    }

    // Reads the start of whichever buffer is bound to target, so the caller must bind it first.
    static std::vector<uint8_t> BufferBytes(GLenum target, uint32_t size)
    {
      // The filler 0xEE keeps a failed read from passing for the zeros that a test expects.
      std::vector<uint8_t> bytes(size, 0xEE);
      glGetBufferSubData(target, 0, size, bytes.data());
      return bytes;
    }
  };

  std::string ProfileParamName(const ::testing::TestParamInfo<GLProfile> &info)
  {
    return ProfileName(info.param);
  }
}

TEST_P(GLHelpersTest, DrawsATriangleThroughTheProgramAndTheVertexBuffer)
{
  CShaderProgram shader;
  ASSERT_TRUE(shader.LoadShaders(kVertexSource, kFragmentSource));
  shader.SetUniformLocation("colour");
  shader.attribLoc[0] = glGetAttribLocation(shader.shaderProgram, "position");
  // GL gives -1 for an unknown attribute, which the GLuint casts below would turn into a huge
  // index.
  ASSERT_GE(shader.attribLoc[0], 0);

  // Lower-left half of the viewport: inside where x/496 + y/384 < 1.
  const float vertices[] = { -1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f };
  CVertexBuffer buffer;
  // The extra byte is needed because an append that would fill the buffer to its last byte is
  // refused. The six floats take 24 bytes, so the capacity must be at least 25.
  buffer.Create(GL_ARRAY_BUFFER, GL_STATIC_DRAW, sizeof(vertices) + 1, nullptr);
  buffer.Bind(true);
  ASSERT_TRUE(buffer.AppendData(sizeof(vertices), vertices));

  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  // A core context draws nothing without a bound vertex array object. It records the attribute
  // setup made below.
  glBindVertexArray(vao);
  glEnableVertexAttribArray(GLuint(shader.attribLoc[0]));
  // The attribute is tied to the buffer bound to GL_ARRAY_BUFFER at this call, so buffer must
  // still be bound. Stride 0 means tightly packed pairs and the null pointer means offset 0.
  glVertexAttribPointer(GLuint(shader.attribLoc[0]), 2, GL_FLOAT, GL_FALSE, 0, nullptr);

  shader.EnableShader();
  glUniform4f(shader.uniformLocMap["colour"], 1.0f, 0.0f, 1.0f, 1.0f);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  shader.DisableShader();
  glBindVertexArray(0);
  buffer.Bind(false);

  const RGBA magenta = { 255, 0, 255, 255 };
  // The window has no alpha channel: every pixel reads opaque.
  const RGBA black = { 0, 0, 0, 255 };
  // Traced for the sample points: (400, 60) gives 0.81 + 0.16 = 0.97, just inside, while (300,
  // 300) gives 0.60 + 0.78 = 1.38, outside.
  EXPECT_EQ(magenta, ReadBackPixel(50, 50));
  EXPECT_EQ(magenta, ReadBackPixel(400, 60));
  EXPECT_EQ(magenta, ReadBackPixel(60, 300));
  EXPECT_EQ(black, ReadBackPixel(450, 340)) << "outside the triangle";
  EXPECT_EQ(black, ReadBackPixel(300, 300)) << "outside the triangle";
  EXPECT_EQ(black, ReadBackPixel(1, 1)) << "inside the triangle but in the scissor margin";

  // Starting from -1 keeps a query that writes nothing from looking like program 0.
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(0, program) << "DisableShader uses program 0";
  glDeleteVertexArrays(1, &vao);
}

TEST_P(GLHelpersTest, ShaderProgramStartsEmptyAndKeepsOwnedUniformNames)
{
  CShaderProgram shader;
  // Location 0 is valid in GL, so an unset slot has to hold -1.
  for (GLint loc : shader.uniformLoc)
    EXPECT_EQ(-1, loc);
  for (GLint loc : shader.attribLoc)
    EXPECT_EQ(-1, loc);
  EXPECT_TRUE(shader.uniformLocMap.empty());
  EXPECT_TRUE(shader.attribLocMap.empty());
  EXPECT_EQ(0u, shader.shaderProgram);
  EXPECT_EQ(0u, shader.vertexShader);
  EXPECT_EQ(0u, shader.fragmentShader);

  ASSERT_TRUE(shader.LoadShaders(kVertexSource, kFragmentSource));
  const GLint colour = shader.GetUniformLocation("colour");
  ASSERT_GE(colour, 0);

  // A stored name is replaced by what GL reports now.
  shader.uniformLocMap["colour"] = colour + 42;
  shader.SetUniformLocation("colour");
  EXPECT_EQ(colour, shader.uniformLocMap["colour"]);

  // The map keeps its own copy of a name built at run time.
  std::string name = "colour";
  // Emptying the map first lets the size check below prove that exactly one entry was added.
  shader.uniformLocMap.clear();
  shader.SetUniformLocation(name.c_str());
  // Overwrites the six letters in place, then grows the string to 70 characters. A key that merely
  // pointed into name would no longer read "colour".
  name.assign("xxxxxx");
  name.append(64, 'y');
  ASSERT_EQ(1u, shader.uniformLocMap.size());
  EXPECT_EQ("colour", shader.uniformLocMap.begin()->first);
  EXPECT_EQ(colour, shader.uniformLocMap.begin()->second);

  // An unknown name is stored with -1 rather than refused. GL silently ignores uniform writes to
  // location -1.
  shader.SetUniformLocation("notAUniform");
  EXPECT_EQ(-1, shader.uniformLocMap["notAUniform"]);
}

TEST_P(GLHelpersTest, LoadShadersPrintsOnlyNonEmptyLogsAndAlwaysSucceeds)
{
  {
    CShaderProgram shader;
    // Descriptor 1 is standard output, where LoadShaders prints the shader and program logs.
    TestSupport::CaptureFd out(1);
    EXPECT_TRUE(shader.LoadShaders(kVertexSource, kFragmentSource));
    EXPECT_EQ("", out.Text());
    // Begins with the opposite of the expected value, so a failed query cannot pass. The broken
    // case below does the same with GL_TRUE.
    GLint linked = GL_FALSE;
    glGetProgramiv(shader.shaderProgram, GL_LINK_STATUS, &linked);
    EXPECT_EQ(GL_TRUE, linked);
  }
  {
    CShaderProgram shader;
    TestSupport::CaptureFd out(1);
    // The result is true even though compilation fails, so a caller who needs a usable program
    // must query the link status.
    EXPECT_TRUE(shader.LoadShaders(kVertexSource, kBrokenFragmentSource));
    const std::string printed = out.Text();
    EXPECT_NE(std::string::npos, printed.find("undeclaredColour")) << printed;
    // Calling back() on an empty string is undefined, so empty output yields 0 and fails the
    // comparison.
    EXPECT_EQ('\n', printed.empty() ? 0 : printed.back());
    GLint linked = GL_TRUE;
    glGetProgramiv(shader.shaderProgram, GL_LINK_STATUS, &linked);
    EXPECT_EQ(GL_FALSE, linked) << "the program is left as GL made it";
  }
}

TEST_P(GLHelpersTest, UnloadShadersTwiceLeavesOtherProgramsAlone)
{
  CShaderProgram first;
  ASSERT_TRUE(first.LoadShaders(kVertexSource, kFragmentSource));
  // The name is saved because UnloadShaders resets the member to 0.
  const GLuint program = first.shaderProgram;
  first.UnloadShaders();
  EXPECT_FALSE(glIsProgram(program));
  EXPECT_EQ(0u, first.shaderProgram);
  EXPECT_EQ(0u, first.vertexShader);
  EXPECT_EQ(0u, first.fragmentShader);

  // GL may hand the freed names out again: a second unload must not free them.
  CShaderProgram second;
  ASSERT_TRUE(second.LoadShaders(kVertexSource, kFragmentSource));
  first.UnloadShaders();
  EXPECT_TRUE(glIsProgram(second.shaderProgram));
  EXPECT_TRUE(glIsShader(second.vertexShader));
  EXPECT_TRUE(glIsShader(second.fragmentShader));
}

TEST_P(GLHelpersTest, VertexBufferAppendsFromTheRunningOffsetAndNeverFillsTheLastByte)
{
  const uint8_t initial[16] = { 0 };
  CVertexBuffer buffer;
  buffer.Create(GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW, 16, initial);
  GLint bound = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(0, bound) << "Create leaves the target unbound";
  EXPECT_EQ(0u, buffer.GetSize());
  buffer.Bind(true);

  const uint8_t a[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
  const uint8_t b[8] = { 9, 10, 11, 12, 13, 14, 15, 16 };
  // The steps build on each other: usedAfter is the running offset after this step and the
  // starting point of the next.
  struct Step
  {
    const char *what;
    uint32_t size;
    const uint8_t *data;
    bool accepted;
    uint32_t usedAfter;
  };
  // An append passes while the offset plus the size stays below 16: 8 + 8 is refused, 8 + 7 gives
  // 15, and then 15 + 1 is refused. In 32 bits 15 + 0xFFFFFFFF wraps to 14, which would look as if
  // it fitted.
  const Step steps[] = {
    { "half the buffer", 8, a, true, 8 },
    { "exactly the remaining capacity", 8, b, false, 8 },
    { "one byte short of the capacity", 7, b, true, 15 },
    { "the last byte", 1, a, false, 15 },
    { "no bytes", 0, a, true, 15 },
    { "no data", 4, nullptr, true, 15 },
    { "a size that wraps a 32-bit sum", 0xFFFFFFFFu, a, false, 15 },
  };
  for (const Step &step : steps)
  {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(step.accepted, buffer.AppendData(step.size, step.data));
    EXPECT_EQ(step.usedAfter, buffer.GetSize());
  }
  // The accepted bytes are a whole and the first seven of b. The final 0 comes from initial and
  // shows that the refused appends wrote nothing.
  const std::vector<uint8_t> expected = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0 };
  EXPECT_EQ(expected, BufferBytes(GL_ARRAY_BUFFER, 16));

  buffer.Reset();
  EXPECT_EQ(0u, buffer.GetSize());
  EXPECT_TRUE(buffer.AppendData(8, b));
  EXPECT_EQ(8u, buffer.GetSize());
  EXPECT_EQ(9, BufferBytes(GL_ARRAY_BUFFER, 16)[0]) << "after Reset appending starts at offset 0 again";

  // Writes bytes 12 to 15, beyond the running offset of 8 and including the last byte that
  // AppendData leaves alone.
  buffer.BufferSubData(12, 4, a);
  const std::vector<uint8_t> after = BufferBytes(GL_ARRAY_BUFFER, 16);
  EXPECT_EQ(std::vector<uint8_t>(a, a + 4), std::vector<uint8_t>(after.begin() + 12, after.end()));
  EXPECT_EQ(8u, buffer.GetSize()) << "BufferSubData does not move the running offset";
}

TEST_P(GLHelpersTest, VertexBufferBindsAndIsDestroyed)
{
  const uint8_t data[4] = { 0xA1, 0xA2, 0xA3, 0xA4 };
  CVertexBuffer buffer;
  buffer.Create(GL_ARRAY_BUFFER, GL_STATIC_DRAW, 4, data);
  buffer.Bind(true);
  GLint id = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &id);
  ASSERT_NE(0, id);
  EXPECT_EQ(std::vector<uint8_t>(data, data + 4), BufferBytes(GL_ARRAY_BUFFER, 4)) << "Create uploads the data";
  buffer.Bind(false);
  GLint unbound = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &unbound);
  EXPECT_EQ(0, unbound);

  // The second Destroy below checks that repeating it does no harm.
  buffer.Destroy();
  EXPECT_FALSE(glIsBuffer(GLuint(id)));
  EXPECT_EQ(0u, buffer.GetSize());
  buffer.Destroy();
  EXPECT_FALSE(buffer.AppendData(1, data)) << "a destroyed buffer has no capacity";
}

INSTANTIATE_TEST_SUITE_P(Profiles, GLHelpersTest,
                         ::testing::Values(GLProfile::Compatibility, GLProfile::Core41, GLProfile::Core45),
                         ProfileParamName);
