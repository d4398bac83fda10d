#ifndef INCLUDED_GRAPHICS_NEW3D_R3DSHADER_H
#define INCLUDED_GRAPHICS_NEW3D_R3DSHADER_H

// CReal3DShader: the new renderer's one GL program (R3DShaderSources.h),
// its uniform locations, and the per-viewport, per-model and per-mesh values
// the renderer draws with. Per-mesh values are cached and sent only when they
// change, since a frame draws thousands of meshes. Main thread, with the GL
// context current.

#include "Graphics/New3D/Model.h"

#include <GL/glew.h>

#include <map>
#include <string>

namespace Util { namespace Config { class Node; } }

namespace New3D
{
  // The base texture's place as the shader samples it: the mesh's texture
  // moved by the model's texture offsets and page. x wraps round the sheet,
  // y within its page.
  struct BaseTexInfo
  {
    int x, y, width, height;
    bool operator==(const BaseTexInfo &) const = default;
  };

  BaseTexInfo CalcBaseTexInfo(const Mesh &mesh, int textureOffsetX, int textureOffsetY, int page);

  class CReal3DShader
  {
  public:
    explicit CReal3DShader(const Util::Config::Node &config);
    ~CReal3DShader();
    CReal3DShader(const CReal3DShader &) = delete;
    CReal3DShader &operator=(const CReal3DShader &) = delete;

    // Builds the program of the variant "QuadRendering" selects. Compile and
    // link failures are printed with the driver's log; the result is true.
    bool LoadShader();
    void UnloadShader();

    // Enabling uses the program, forgets every cached value (all are sent
    // again) and sends "discardAlpha" 0; disabling uses program 0.
    void SetShader(bool enable = true);
    void DiscardAlpha(bool discard);

    void SetViewportUniforms(const Viewport *vp);
    void SetModelUniforms(const Model *model);
    void SetMeshUniforms(const Mesh *mesh);

    // The attribute's location, asked of GL once per name.
    GLint GetAttribLocation(const std::string &name);

    GLuint Program() const { return m_shaderProgram; }

  private:
    void PrintShaderLog(GLuint shader) const;
    void PrintProgramLog(GLuint program) const;
    void ResetCaches();

    const Util::Config::Node &m_config;

    GLuint m_shaderProgram = 0;
    GLuint m_vertexShader = 0;
    GLuint m_geoShader = 0;
    GLuint m_fragmentShader = 0;

    // Uniform locations, fetched in this order.
    struct Locations
    {
      GLint texture1 = -1;
      GLint textureEnabled = -1;
      GLint microTexture = -1;
      GLint textureAlpha = -1;
      GLint alphaTest = -1;
      GLint microTextureScale = -1;
      GLint microTextureID = -1;
      GLint baseTexInfo = -1;
      GLint baseTexType = -1;
      GLint textureInverted = -1;
      GLint textureWrapMode = -1;
      GLint fogIntensity = -1;
      GLint fogDensity = -1;
      GLint fogStart = -1;
      GLint fogColour = -1;
      GLint fogAttenuation = -1;
      GLint fogAmbient = -1;
      GLint lighting = -1;
      GLint lightEnabled = -1;
      GLint sunClamp = -1;
      GLint intensityClamp = -1;
      GLint shininess = -1;
      GLint specularValue = -1;
      GLint specularEnabled = -1;
      GLint fixedShading = -1;
      GLint translatorMap = -1;
      GLint spotEllipse = -1;
      GLint spotRange = -1;
      GLint spotColor = -1;
      GLint spotFogColor = -1;
      GLint modelScale = -1;
      GLint projMat = -1;
      GLint modelMat = -1;
      GLint hardwareStep = -1;
      GLint discardAlpha = -1;
    } m_loc;

    // Last values sent of the per-mesh uniforms.
    bool m_textured1 = false;
    bool m_microTexture = false;
    bool m_textureAlpha = false;
    bool m_alphaTest = false;
    float m_fogIntensity = 0.0f;
    bool m_lightEnabled = false;
    bool m_specularEnabled = false;
    bool m_fixedShading = false;
    bool m_translatorMap = false;
    bool m_stencilMasked = false;
    float m_shininess = 0.0f;
    float m_specularValue = 0.0f;
    float m_microTextureScale = 0.0f;
    int m_microTextureID = 0;
    BaseTexInfo m_baseTexInfo = { 0, 0, 0, 0 };
    bool m_baseTexInfoValid = false;
    int m_baseTexType = 0;
    int m_wrapModes[2] = {};
    bool m_textureInverted = false;
    float m_modelScale = 1.0f;

    // The current model's texture offsets and page.
    int m_transX = 0;
    int m_transY = 0;
    int m_transPage = 0;

    bool m_dirtyMesh = true;
    bool m_dirtyModel = true;

    std::map<std::string, GLint> m_attribLocCache;
  };
}

#endif
