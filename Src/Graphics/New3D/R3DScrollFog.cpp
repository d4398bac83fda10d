/*
 * Covers the current viewport with one blended quad of fog colour, brightened inside an ellipse by
 * the spotlight. The constructor builds the program and looks up its uniforms once; each draw then
 * sends all values again, so nothing is remembered between calls. A program of 0 marks a failed
 * build and turns drawing into a no-op.
 */
#include "Graphics/New3D/R3DScrollFog.h"

#include "Graphics/ShaderLoader.h"
#include "Util/NewConfig.h"

#include <string>

namespace New3D
{
  namespace
  {
    const char *const kVertexShaderFog = R"glsl(#version 410 core
void main()
{
  const vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, -1.0), vec2(1.0, 1.0));
  gl_Position = vec4(corners[gl_VertexID % 4], 0.0, 1.0);
}
)glsl";

    // The spot fades with the squared distance from the ellipse's centre. Halfway to the edge
    // along one axis d is (0.5, 0), so e is 1 - 0.25 = 0.75; an attenuation of 0.25 reduces that
    // to 0.5625. The max keeps fragments outside the ellipse from subtracting light. The half
    // sizes are divisors and must not be 0.
    const char *const kFragmentShaderFog = R"glsl(#version 410 core
uniform vec4 fogColour;
uniform float fogAttenuation;
uniform float fogAmbient;
uniform vec3 spotFogColor;
uniform vec4 spotEllipse;   // centre x, y and half sizes, window pixels
out vec4 fragColor;
void main()
{
  vec3 base = fogColour.rgb * fogAmbient;
  vec2 d = (gl_FragCoord.xy - spotEllipse.xy) / spotEllipse.zw;
  float e = max(0.0, 1.0 - dot(d, d));
  vec3 spot = (spotFogColor * e * fogColour.rgb) * (1.0 - fogAttenuation);
  fragColor = vec4(base + spot, fogColour.a);
}
)glsl";

    // A key without a value yields an empty string, so ValueAs is called only on nodes that have
    // one.
    std::string ConfigText(const Util::Config::Node &config, const char *key)
    {
      const Util::Config::Node &node = config[key];
      return node.HasValue() ? node.ValueAs<std::string>() : std::string();
    }
  }

  CScrollFog::CScrollFog(const Util::Config::Node &config)
    : m_config(config)
  {
    // A build that fails has been reported; the layer then draws nothing useful.
    BuildShaderProgram(m_shaderProgram, m_vertexShader, m_fragmentShader, ConfigText(m_config, "VertexShaderFog"),
                       ConfigText(m_config, "FragmentShaderFog"), kVertexShaderFog, kFragmentShaderFog);
    if (m_shaderProgram)
    {
      m_locFogColour = glGetUniformLocation(m_shaderProgram, "fogColour");
      m_locFogAttenuation = glGetUniformLocation(m_shaderProgram, "fogAttenuation");
      m_locFogAmbient = glGetUniformLocation(m_shaderProgram, "fogAmbient");
      m_locSpotFogColor = glGetUniformLocation(m_shaderProgram, "spotFogColor");
      m_locSpotEllipse = glGetUniformLocation(m_shaderProgram, "spotEllipse");
    }
    glGenVertexArrays(1, &m_vao);
  }

  CScrollFog::~CScrollFog()
  {
    if (m_shaderProgram)
      FreeShaderProgram(m_shaderProgram, m_vertexShader, m_fragmentShader);
    m_shaderProgram = m_vertexShader = m_fragmentShader = 0;
    if (m_vao)
      glDeleteVertexArrays(1, &m_vao);
    m_vao = 0;
  }

  // The arrays must hold at least 4, 3 and 4 floats, since GL reads that many through the
  // pointers. The ellipse is compared with gl_FragCoord, so it is in window pixels and not
  // relative to the viewport's corner.
  void CScrollFog::DrawScrollFog(const float rgba[4], float attenuation, float ambient, const float spotRGB[3],
                                 const float spotEllipse[4])
  {
    if (m_shaderProgram == 0)
      return; // the build failed before anything was made
    // The fog must leave the depth buffer as it was. On return depth writes are on and blending is
    // off, whatever they were before, and the depth test stays off.
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(m_vao);
    glUseProgram(m_shaderProgram);
    glUniform4fv(m_locFogColour, 1, rgba);
    glUniform1f(m_locFogAttenuation, attenuation);
    glUniform1f(m_locFogAmbient, ambient);
    glUniform3fv(m_locSpotFogColor, 1, spotRGB);
    glUniform4fv(m_locSpotEllipse, 1, spotEllipse);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glUseProgram(0);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
  }
}
