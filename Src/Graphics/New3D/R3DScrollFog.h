#ifndef INCLUDED_GRAPHICS_NEW3D_R3DSCROLLFOG_H
#define INCLUDED_GRAPHICS_NEW3D_R3DSCROLLFOG_H

// CScrollFog: a flat fog colour laid over a viewport's rectangle behind the
// 3D geometry, lit by the spotlight. Drawn onto the window's back buffer over
// the bottom 2D layers before any 3D layer is composited. The program's
// sources are the built-in ones unless "VertexShaderFog" or
// "FragmentShaderFog" names a file. Main thread, with the GL context current.

#include <GL/glew.h>

namespace Util { namespace Config { class Node; } }

namespace New3D
{
  class CScrollFog
  {
  public:
    explicit CScrollFog(const Util::Config::Node &config);
    ~CScrollFog();
    CScrollFog(const CScrollFog &) = delete;
    CScrollFog &operator=(const CScrollFog &) = delete;

    // Draws the layer over the current GL viewport.
    void DrawScrollFog(const float rgba[4], float attenuation, float ambient, const float spotRGB[3],
                       const float spotEllipse[4]);

    GLuint Program() const { return m_shaderProgram; }

  private:
    const Util::Config::Node &m_config;
    GLuint m_shaderProgram = 0;
    GLuint m_vertexShader = 0;
    GLuint m_fragmentShader = 0;
    GLint m_locFogColour = -1;
    GLint m_locFogAttenuation = -1;
    GLint m_locFogAmbient = -1;
    GLint m_locSpotFogColor = -1;
    GLint m_locSpotEllipse = -1;
    GLuint m_vao = 0;
  };
}

#endif
