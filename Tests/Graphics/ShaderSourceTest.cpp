// Shader source loading and the failures of BuildShaderProgram that happen
// before any GL call. This program never creates a GL context, so GLEW's entry
// points stay unbound here.

#include "Graphics/ShaderLoader.h"

#include "LogCapture.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using VelmoranteTest::CLogCapture;

namespace
{
  // A non-zero start value tells handles that were left alone from handles that were set to 0.
  constexpr GLuint kUntouched = 0xDEAD;

  struct SourceCase
  {
    const char *name;
    std::string contents;
  };

  // The text comes to 26,890 bytes: 10 fixed characters on each of 2000 lines plus 6,890 digits.
  // Numbered lines make a lost, repeated or swapped chunk show up in the comparison.
  std::string LargeSource()
  {
    // Several read chunks long, with a different line on each line.
    std::string text;
    for (int i = 0; i < 2000; i++)
      text += "// line " + std::to_string(i) + "\r\n";
    return text;
  }

  // The empty file must give an empty text, not a missing one. The Windows case fails if line ends
  // are translated on reading.
  const std::vector<SourceCase> kSources = {
    { "Empty", "" },
    { "UnixLineEnds", "void main()\n{\n  gl_Position = vec4(0.0);\n}\n" },
    { "WindowsLineEnds", "void main()\r\n{\r\n  gl_Position = vec4(0.0);\r\n}\r\n" },
    { "NoFinalLineEnd", "void main() {}" },
    { "LargerThanOneRead", LargeSource() },
  };
}

TEST(LoadShaderSource, ReadsEveryByteOfTheFile)
{
  TestSupport::TempDir dir;
  for (const SourceCase &c : kSources)
  {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path(std::string(c.name) + ".glsl");
    TestSupport::WriteFile(path, c.contents);
    CLogCapture log;
    const std::optional<std::string> text = LoadShaderSource(path.c_str());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(c.contents, *text);
    // The length up to the first null byte is compared, as none of the sources contains one. A
    // stray null inside the text would shorten it.
    EXPECT_EQ(c.contents.size(), std::string(text->c_str()).size()) << "text must end after the last byte read";
    EXPECT_TRUE(log.Errors().empty());
  }
}

TEST(LoadShaderSource, UnreadablePathsAreReportedAndGiveNoText)
{
  TestSupport::TempDir dir;
  const std::string missing = dir.Path("missing.glsl");
  // On Linux a folder can be opened for reading with fopen and fails only at the read, yet it must
  // give the same message as a missing file.
  const std::string folder = dir.Root();
  for (const std::string &path : { missing, folder })
  {
    SCOPED_TRACE(path);
    CLogCapture log;
    EXPECT_FALSE(LoadShaderSource(path.c_str()).has_value());
    EXPECT_EQ(std::vector<std::string>{ "Unable to open shader source file: " + path }, log.Errors());
  }
}

TEST(BuildShaderProgram, MissingSourceFilesFailBeforeAnyGLObjectIsCreated)
{
  TestSupport::TempDir dir;
  const std::string present = dir.Path("present.glsl");
  TestSupport::WriteFile(present, "void main() {}\n");
  const std::string missingVertex = dir.Path("missing.vert");
  const std::string missingFragment = dir.Path("missing.frag");

  struct Case
  {
    const char *name;
    std::string vertexFile, fragmentFile;
    std::vector<std::string> errors;
  };
  // The second case needs a readable vertex file so that only the fragment stage fails. The last
  // one shows that the fragment file is still tried after the vertex file has failed, with the
  // messages in that order.
  const std::vector<Case> cases = {
    { "VertexFileMissing", missingVertex, "", { "Unable to open shader source file: " + missingVertex } },
    { "FragmentFileMissing", present, missingFragment, { "Unable to open shader source file: " + missingFragment } },
    { "BothMissing", missingVertex, missingFragment,
      { "Unable to open shader source file: " + missingVertex, "Unable to open shader source file: " + missingFragment } },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    CLogCapture log;
    GLuint program = kUntouched, vertex = kUntouched, fragment = kUntouched;
    // Usable built-in texts are passed, so the failure comes from the files alone.
    EXPECT_EQ(FAIL, BuildShaderProgram(program, vertex, fragment, c.vertexFile, c.fragmentFile,
                                       "void main() {}", "void main() {}"));
    EXPECT_EQ(c.errors, log.Errors());
    EXPECT_EQ(kUntouched, program);
    EXPECT_EQ(kUntouched, vertex);
    EXPECT_EQ(kUntouched, fragment);
  }
}

TEST(BuildShaderProgram, NoTextForAStageFailsSilently)
{
  CLogCapture log;
  GLuint program = kUntouched, vertex = kUntouched, fragment = kUntouched;
  // With no file name and a null text the stage has no source at all. The two calls leave out one
  // stage each.
  EXPECT_EQ(FAIL, BuildShaderProgram(program, vertex, fragment, "", "", nullptr, "void main() {}"));
  EXPECT_EQ(FAIL, BuildShaderProgram(program, vertex, fragment, "", "", "void main() {}", nullptr));
  EXPECT_TRUE(log.Errors().empty());
  EXPECT_EQ(kUntouched, program);
}

TEST(BuildShaderProgram, WithoutGLEntryPointsItReportsThatOpenGL2IsMissing)
{
  // With GLEW, glCreateProgram is a function pointer that stays null until GLEW is initialised.
  // Were it bound, the call below would take another path, so the test stops here.
  ASSERT_EQ(nullptr, reinterpret_cast<void *>(glCreateProgram)) << "this program must not initialise GLEW";
  TestSupport::TempDir dir;
  const std::string vertexFile = dir.Path("shader.vert");
  TestSupport::WriteFile(vertexFile, "void main() {}\n");
  CLogCapture log;
  GLuint program = kUntouched, vertex = kUntouched, fragment = kUntouched;
  // The null vertex text makes the file the only vertex source. Had it not been loaded, the call
  // would fail silently as in the test above, so the message also shows that sources are settled
  // before the entry points are checked.
  EXPECT_EQ(FAIL, BuildShaderProgram(program, vertex, fragment, vertexFile, "", nullptr, "void main() {}"));
  EXPECT_EQ(std::vector<std::string>{ "OpenGL 2.x does not appear to be present. Unable to proceed." }, log.Errors());
  EXPECT_EQ(kUntouched, program);

  // Freeing without the entry points does nothing.
  FreeShaderProgram(1, 2, 3);
}
