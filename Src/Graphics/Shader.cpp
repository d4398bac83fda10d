/*
 * Owns the GL objects of one vertex and fragment shader pair. LoadShaders creates them, compiles,
 * links and then prints whatever the driver logged, without asking for the compile or link status.
 * The other methods work on the ids it stored, so it has to run before EnableShader or a location
 * lookup is of use. The destructor frees the objects through UnloadShaders.
 */
#include "Graphics/Shader.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
  // Prints an info log to standard output when GL has one.
  void PrintInfoLog(GLint length, const std::vector<char> &log)
  {
    if (length > 1 && log[0] != '\0')
      std::printf("%s\n", log.data());
  }

  void PrintShaderLog(GLuint shader)
  {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating null in this length, so 0 means no log and 1 an empty one.
    if (length <= 1)
      return;
    std::vector<char> log(length, '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    PrintInfoLog(length, log);
  }

  void PrintProgramLog(GLuint program)
  {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1)
      return;
    std::vector<char> log(length, '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    PrintInfoLog(length, log);
  }
}

CShaderProgram::CShaderProgram()
{
  // The glUniform calls silently ignore location -1, so setting a uniform through an unfilled slot
  // does nothing.
  std::fill(std::begin(uniformLoc), std::end(uniformLoc), -1);
  std::fill(std::begin(attribLoc), std::end(attribLoc), -1);
}

CShaderProgram::~CShaderProgram()
{
  UnloadShaders();
}

bool CShaderProgram::LoadShaders(const char *vertexSource, const char *fragmentSource)
{
  shaderProgram = glCreateProgram();
  vertexShader = glCreateShader(GL_VERTEX_SHADER);
  fragmentShader = glCreateShader(GL_FRAGMENT_SHADER);

  glShaderSource(vertexShader, 1, &vertexSource, nullptr);
  glShaderSource(fragmentShader, 1, &fragmentSource, nullptr);
  glCompileShader(vertexShader);
  glCompileShader(fragmentShader);

  glAttachShader(shaderProgram, vertexShader);
  glAttachShader(shaderProgram, fragmentShader);
  glLinkProgram(shaderProgram);

  PrintShaderLog(vertexShader);
  PrintShaderLog(fragmentShader);
  PrintProgramLog(shaderProgram);
  return true;
}

void CShaderProgram::UnloadShaders()
{
  // The ids are zeroed below, so a second call, such as the destructor's after an explicit unload,
  // does nothing. The shaders are still attached here: GL only marks them and frees them along
  // with the program.
  if (shaderProgram)
  {
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    glDeleteProgram(shaderProgram);
  }
  shaderProgram = 0;
  vertexShader = 0;
  fragmentShader = 0;
}

void CShaderProgram::EnableShader()
{
  glUseProgram(shaderProgram);
}

void CShaderProgram::DisableShader()
{
  glUseProgram(0);
}

GLint CShaderProgram::GetUniformLocation(const char *name)
{
  return glGetUniformLocation(shaderProgram, name);
}

void CShaderProgram::SetUniformLocation(const char *name)
{
  uniformLocMap[name] = glGetUniformLocation(shaderProgram, name);
}
