#ifndef INCLUDED_GRAPHICS_SHADER_H
#define INCLUDED_GRAPHICS_SHADER_H

#include <GL/glew.h>

#include <map>
#include <string>

// One linked GLSL program of a vertex and a fragment shader, with slots and
// name caches for uniform and attribute locations. The GL context of the main
// thread must be current for every operation.
class CShaderProgram
{
public:
  CShaderProgram();
  ~CShaderProgram();

  CShaderProgram(const CShaderProgram &) = delete;
  CShaderProgram &operator=(const CShaderProgram &) = delete;

  // Compiles both sources, links them into a new program and prints the
  // non-empty info logs of both shaders and the program. Compile and link
  // failures are only printed: the result is always true.
  bool LoadShaders(const char *vertexSource, const char *fragmentSource);
  void UnloadShaders();

  void EnableShader();
  void DisableShader();

  // The location as GL reports it, asked every time.
  GLint GetUniformLocation(const char *name);

  // Asks GL for the location and stores it in uniformLocMap under the name,
  // replacing any location stored before.
  void SetUniformLocation(const char *name);

  // Slots that users fill themselves after LoadShaders; -1 when unused.
  GLint uniformLoc[64];
  GLint attribLoc[16];

  // Locations by name. The keys are owned copies, so any name may be passed.
  std::map<std::string, GLint> uniformLocMap;
  std::map<std::string, GLint> attribLocMap;

  GLuint shaderProgram = 0;
  GLuint vertexShader = 0;
  GLuint fragmentShader = 0;
};

#endif
