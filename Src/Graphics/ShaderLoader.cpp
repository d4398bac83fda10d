/*
 * Turns a pair of shader sources into a linked program and reports each failure through the log.
 * BuildShaderProgram first obtains both texts, from file or built in, and touches GL only when it
 * has both. It then compiles both stages and links, going on after a compile error so that one run
 * reports as many problems as possible. FreeShaderProgram takes back the three ids that the build
 * handed out.
 */
#include "Graphics/ShaderLoader.h"

#include "Util/Logger.h"

#include <cstdio>
#include <memory>
#include <new>

#include <sys/stat.h>

namespace
{
  // Longer driver logs are cut by GL to 2047 characters and the terminating null.
  constexpr GLsizei kInfoLogSize = 2048;

  struct FileCloser
  {
    void operator()(std::FILE *file) const { std::fclose(file); }
  };

  // Reads the file's text; false when it cannot be read at all (a folder...).
  bool ReadAll(std::FILE *file, std::string &text)
  {
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode))
      return false;
    // The size is only a hint: a file that grows is still read to its end
    // rather than cut off.
    if (S_ISREG(info.st_mode) && info.st_size > 0)
      text.reserve(size_t(info.st_size));
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
      text.append(chunk, got);
    // fread returns 0 both at the end of the file and on an error; only ferror tells a complete
    // text from a broken-off one.
    return !std::ferror(file);
  }

  std::string ShaderInfoLog(GLuint shader)
  {
    char log[kInfoLogSize] = {};
    glGetShaderInfoLog(shader, kInfoLogSize, nullptr, log);
    return log;
  }

  // The text of one stage: the file's when a name is given, else the built-in one.
  std::optional<std::string> StageText(const std::string &file, const char *builtIn)
  {
    // A named file that cannot be read gives no text; the built-in one is not used as a fallback.
    if (!file.empty())
      return LoadShaderSource(file.c_str());
    if (builtIn == nullptr)
      return std::nullopt;
    return std::string(builtIn);
  }
}

std::optional<std::string> LoadShaderSource(const char *path)
{
  // The file is closed on every return path. unique_ptr does not call its deleter for null, so
  // fclose never sees a failed open.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file)
  {
    ErrorLog("Unable to open shader source file: %s", path);
    return std::nullopt;
  }
  std::string text;
  // Both the reserve and the appends in ReadAll can throw when memory runs out; here that becomes
  // an ordinary empty result.
  try
  {
    if (!ReadAll(file.get(), text))
    {
      // A folder or an unreadable device opens but cannot be read.
      ErrorLog("Unable to open shader source file: %s", path);
      return std::nullopt;
    }
  }
  catch (const std::bad_alloc &)
  {
    ErrorLog("Insufficient memory to load shader source file: %s", path);
    return std::nullopt;
  }
  return text;
}

Result BuildShaderProgram(GLuint &program, GLuint &vertexShader, GLuint &fragmentShader,
                          const std::string &vertexFile, const std::string &fragmentFile,
                          const char *vertexText, const char *fragmentText)
{
  // Both texts are fetched before either is tested, so two bad file names are both logged in one
  // run. When this fails, the out arguments have not been touched.
  const std::optional<std::string> vertexSource = StageText(vertexFile, vertexText);
  const std::optional<std::string> fragmentSource = StageText(fragmentFile, fragmentText);
  if (!vertexSource || !fragmentSource)
    return FAIL;

  // GLEW's entry points are function pointers, null until glewInit has found them in the driver.
  if (!glCreateProgram || !glCreateShader || !glShaderSource || !glCompileShader)
    return ErrorLog("OpenGL 2.x does not appear to be present. Unable to proceed.");

  program = glCreateProgram();
  vertexShader = glCreateShader(GL_VERTEX_SHADER);
  fragmentShader = glCreateShader(GL_FRAGMENT_SHADER);

  Result result = OK;
  GLint status = GL_FALSE;

  const char *vertexString = vertexSource->c_str();
  glShaderSource(vertexShader, 1, &vertexString, nullptr);
  glCompileShader(vertexShader);
  glGetShaderiv(vertexShader, GL_COMPILE_STATUS, &status);
  // Kept in its own variable because status is reused for the fragment shader and the link.
  const bool vertexCompiled = status == GL_TRUE;
  if (!vertexCompiled)
    ErrorLog("Vertex shader failed to compile. Your OpenGL driver said:\n%s", ShaderInfoLog(vertexShader).c_str());

  const char *fragmentString = fragmentSource->c_str();
  glShaderSource(fragmentShader, 1, &fragmentString, nullptr);
  glCompileShader(fragmentShader);
  glGetShaderiv(fragmentShader, GL_COMPILE_STATUS, &status);
  if (status != GL_TRUE)
  {
    ErrorLog("Fragment shader failed to compile. Your OpenGL driver said:\n%s", ShaderInfoLog(fragmentShader).c_str());
    result = FAIL;
  }

  glAttachShader(program, vertexShader);
  glAttachShader(program, fragmentShader);
  glLinkProgram(program);
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  if (status != GL_TRUE)
  {
    char log[kInfoLogSize] = {};
    glGetProgramInfoLog(program, kInfoLogSize, nullptr, log);
    return ErrorLog("Failed to link shader objects. Your OpenGL driver said:\n%s\n", log);
  }
  // Reached when the link was reported as good; a stage that failed to compile still fails the
  // build.
  if (!vertexCompiled || result != OK)
    return FAIL;

  glUseProgram(program);
  return OK;
}

void FreeShaderProgram(GLuint program, GLuint vertexShader, GLuint fragmentShader)
{
  if (!glUseProgram || !glDeleteShader || !glDeleteProgram)
    return;
  // GL keeps a deleted program alive while it is current, so it is taken out of use first. Ids of
  // 0 are ignored by the delete calls.
  glUseProgram(0);
  glDeleteShader(vertexShader);
  glDeleteShader(fragmentShader);
  glDeleteProgram(program);
}
