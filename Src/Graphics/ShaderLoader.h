#ifndef INCLUDED_GRAPHICS_SHADERLOADER_H
#define INCLUDED_GRAPHICS_SHADERLOADER_H

#include "Util/Result.h"

#include <GL/glew.h>

#include <optional>
#include <string>

// Building GLSL programs whose sources come either from files named in the
// configuration or from built-in texts. The GL context must be current.

// The whole text of a shader source file; none, with an error logged, when it
// cannot be opened or read.
std::optional<std::string> LoadShaderSource(const char *path);

// Builds a program of one vertex and one fragment shader. An empty file name
// selects the built-in text of that stage. The GL objects are created before
// compiling and stored in the out arguments even when the build then fails;
// the caller frees them with FreeShaderProgram. On success the program is made
// current.
Result BuildShaderProgram(GLuint &program, GLuint &vertexShader, GLuint &fragmentShader,
                          const std::string &vertexFile, const std::string &fragmentFile,
                          const char *vertexText, const char *fragmentText);

void FreeShaderProgram(GLuint program, GLuint vertexShader, GLuint fragmentShader);

#endif
