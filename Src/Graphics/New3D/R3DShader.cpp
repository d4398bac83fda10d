/*
 * Builds the renderer's GL program and feeds it values at three rates: per viewport, per model and
 * per mesh. LoadShader comes first, then SetShader makes the program current, which the uniform
 * calls need because they act on the program in use. SetModelUniforms has to precede the model's
 * meshes, as it stores the texture offsets that SetMeshUniforms adds to each mesh's texture
 * position. Mesh values are compared with the last ones sent, and the dirty flags override that
 * comparison after SetShader.
 */
#include "Graphics/New3D/R3DShader.h"

#include "Graphics/New3D/R3DShaderSources.h"
#include "Util/NewConfig.h"

#include <cstdio>
#include <vector>

namespace New3D
{
  // Wraps x over 2048 texels, while y is split into a 1024-line page and a line within it, so an
  // offset never carries into the other page. With mesh.y 1500, page 1 and y offset 600, the page
  // is (1 + 1) & 1 = 0 and the line is (476 + 600) & 1023 = 52, giving y 52. The masks also wrap
  // negative sums: x 0 with offset -8 gives 2040.
  BaseTexInfo CalcBaseTexInfo(const Mesh &mesh, int textureOffsetX, int textureOffsetY, int page)
  {
    BaseTexInfo info;
    info.x = (mesh.x + textureOffsetX) & 2047;
    info.y = (((mesh.y / 1024) + page) & 1) * 1024 + (((mesh.y % 1024) + textureOffsetY) & 1023);
    info.width = mesh.width;
    info.height = mesh.height;
    return info;
  }

  // The node is kept by reference and read again in LoadShader, so it has to outlive that call.
  CReal3DShader::CReal3DShader(const Util::Config::Node &config)
    : m_config(config)
  {
    ResetCaches();
  }

  CReal3DShader::~CReal3DShader()
  {
    UnloadShader();
  }

  // The values set here are only placeholders. The two dirty flags and m_baseTexInfoValid are what
  // force the next model and mesh to send everything, even a value that happens to equal its
  // placeholder.
  void CReal3DShader::ResetCaches()
  {
    m_textured1 = false;
    m_microTexture = false;
    m_textureAlpha = false;
    m_alphaTest = false;
    m_fogIntensity = 0.0f;
    m_lightEnabled = false;
    m_specularEnabled = false;
    m_fixedShading = false;
    m_translatorMap = false;
    m_stencilMasked = false;
    m_shininess = 0.0f;
    m_specularValue = 0.0f;
    m_microTextureScale = 0.0f;
    m_microTextureID = 0;
    m_baseTexInfo = { 0, 0, 0, 0 };
    m_baseTexInfoValid = false;
    m_baseTexType = 0;
    m_wrapModes[0] = m_wrapModes[1] = 0;
    m_textureInverted = false;
    m_modelScale = 1.0f;
    m_dirtyMesh = true;
    m_dirtyModel = true;
  }

  void CReal3DShader::PrintShaderLog(GLuint shader) const
  {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // GL's length includes the terminator. At least one zero byte is allocated, so an empty log
    // still prints as a valid, blank line.
    std::vector<char> log(size_t(length > 0 ? length : 1), '\0');
    if (length > 0)
      glGetShaderInfoLog(shader, length, nullptr, log.data());
    std::printf("%s\n", log.data());
  }

  void CReal3DShader::PrintProgramLog(GLuint program) const
  {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(size_t(length > 0 ? length : 1), '\0');
    if (length > 0)
      glGetProgramInfoLog(program, length, nullptr, log.data());
    std::printf("%s\n", log.data());
  }

  // Overwrites the stored GL names without deleting them, so UnloadShader has to run before a
  // second load.
  bool CReal3DShader::LoadShader()
  {
    const bool quads = m_config["QuadRendering"].ValueAsDefault<bool>(false);

    std::string vertexText, geometryText, fragmentText;
    if (!quads)
    {
      vertexText = ShaderSources::kVertexTriangles;
      // The pieces are joined in this order because GLSL needs a name declared before it is used.
      fragmentText = std::string(ShaderSources::kFragmentTrianglesHeader) + ShaderSources::kFragmentShared +
                     ShaderSources::kFragmentTrianglesMain;
    }
    else
    {
      vertexText = ShaderSources::kVertexQuads;
      geometryText = ShaderSources::kGeometryQuads;
      fragmentText = std::string(ShaderSources::kFragmentQuadsHeader) + ShaderSources::kFragmentShared +
                     ShaderSources::kFragmentQuadsMain;
    }

    m_shaderProgram = glCreateProgram();
    m_vertexShader = glCreateShader(GL_VERTEX_SHADER);
    m_fragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
    // The triangle variant leaves m_geoShader at 0, which UnloadShader takes as nothing to delete.
    if (quads)
      m_geoShader = glCreateShader(GL_GEOMETRY_SHADER);

    // GL copies the source text during glShaderSource, so the pointer only has to live through
    // that call. The null length array means the text is read up to its terminator.
    auto compile = [this](GLuint shader, const std::string &text) {
      const char *source = text.c_str();
      glShaderSource(shader, 1, &source, nullptr);
      glCompileShader(shader);
      GLint ok = GL_FALSE;
      glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
      if (ok != GL_TRUE)
        PrintShaderLog(shader);
    };

    compile(m_vertexShader, vertexText);
    compile(m_fragmentShader, fragmentText);
    if (quads)
      compile(m_geoShader, geometryText);

    // Reached even when a stage failed to compile; the link then fails as well and its log is
    // printed after the stage's own.
    glAttachShader(m_shaderProgram, m_vertexShader);
    glAttachShader(m_shaderProgram, m_fragmentShader);
    if (quads)
      glAttachShader(m_shaderProgram, m_geoShader);
    glLinkProgram(m_shaderProgram);
    GLint linked = GL_FALSE;
    glGetProgramiv(m_shaderProgram, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
      PrintProgramLog(m_shaderProgram);

    const GLuint p = m_shaderProgram;
    // A name the linked program doesn't use gives -1, and GL silently ignores uniform calls to -1,
    // so both variants can share one list. The locations belong to this link and have to be
    // fetched again after another.
    m_loc.texture1 = glGetUniformLocation(p, "tex1");
    m_loc.textureEnabled = glGetUniformLocation(p, "textureEnabled");
    m_loc.microTexture = glGetUniformLocation(p, "microTexture");
    m_loc.textureAlpha = glGetUniformLocation(p, "textureAlpha");
    m_loc.alphaTest = glGetUniformLocation(p, "alphaTest");
    m_loc.microTextureScale = glGetUniformLocation(p, "microTextureScale");
    m_loc.microTextureID = glGetUniformLocation(p, "microTextureID");
    m_loc.baseTexInfo = glGetUniformLocation(p, "baseTexInfo");
    m_loc.baseTexType = glGetUniformLocation(p, "baseTexType");
    m_loc.textureInverted = glGetUniformLocation(p, "textureInverted");
    m_loc.textureWrapMode = glGetUniformLocation(p, "textureWrapMode");
    m_loc.fogIntensity = glGetUniformLocation(p, "fogIntensity");
    m_loc.fogDensity = glGetUniformLocation(p, "fogDensity");
    m_loc.fogStart = glGetUniformLocation(p, "fogStart");
    m_loc.fogColour = glGetUniformLocation(p, "fogColour");
    m_loc.fogAttenuation = glGetUniformLocation(p, "fogAttenuation");
    m_loc.fogAmbient = glGetUniformLocation(p, "fogAmbient");
    m_loc.lighting = glGetUniformLocation(p, "lighting");
    m_loc.lightEnabled = glGetUniformLocation(p, "lightEnabled");
    m_loc.sunClamp = glGetUniformLocation(p, "sunClamp");
    m_loc.intensityClamp = glGetUniformLocation(p, "intensityClamp");
    m_loc.shininess = glGetUniformLocation(p, "shininess");
    m_loc.specularValue = glGetUniformLocation(p, "specularValue");
    m_loc.specularEnabled = glGetUniformLocation(p, "specularEnabled");
    m_loc.fixedShading = glGetUniformLocation(p, "fixedShading");
    m_loc.translatorMap = glGetUniformLocation(p, "translatorMap");
    m_loc.spotEllipse = glGetUniformLocation(p, "spotEllipse");
    m_loc.spotRange = glGetUniformLocation(p, "spotRange");
    m_loc.spotColor = glGetUniformLocation(p, "spotColor");
    m_loc.spotFogColor = glGetUniformLocation(p, "spotFogColor");
    m_loc.modelScale = glGetUniformLocation(p, "modelScale");
    m_loc.projMat = glGetUniformLocation(p, "projMat");
    m_loc.modelMat = glGetUniformLocation(p, "modelMat");
    m_loc.hardwareStep = glGetUniformLocation(p, "hardwareStep");
    m_loc.discardAlpha = glGetUniformLocation(p, "discardAlpha");
    return true;
  }

  void CReal3DShader::UnloadShader()
  {
    // Returns without any GL call when nothing is loaded, which also makes a repeated unload
    // harmless, such as an explicit one followed by the destructor's.
    if (m_shaderProgram == 0 && m_vertexShader == 0 && m_fragmentShader == 0 && m_geoShader == 0)
      return;
    // GL puts off deleting a program while it is in use, so it is released first. The shaders
    // deleted next are likewise only marked until the program they are attached to goes.
    glUseProgram(0);
    if (m_vertexShader)
      glDeleteShader(m_vertexShader);
    if (m_geoShader)
      glDeleteShader(m_geoShader);
    if (m_fragmentShader)
      glDeleteShader(m_fragmentShader);
    if (m_shaderProgram)
      glDeleteProgram(m_shaderProgram);
    m_shaderProgram = 0;
    m_vertexShader = 0;
    m_geoShader = 0;
    m_fragmentShader = 0;
    // Attribute locations are tied to the deleted program; kept, they would answer for the next
    // one.
    m_attribLocCache.clear();
  }

  void CReal3DShader::SetShader(bool enable)
  {
    if (enable)
    {
      glUseProgram(m_shaderProgram);
      // Uniforms stay with the program, but the stencil test that SetMeshUniforms tracks is global
      // GL state and may have been changed by other drawing. Forgetting the cache brings both back
      // in step.
      ResetCaches();
      // Has to follow glUseProgram, since the uniform goes to the current program.
      DiscardAlpha(false);
    }
    else
      glUseProgram(0);
  }

  void CReal3DShader::DiscardAlpha(bool discard)
  {
    glUniform1i(m_loc.discardAlpha, discard);
  }

  // Nothing is cached here: each call sends the full set, and a null viewport leaves the earlier
  // values in force.
  void CReal3DShader::SetViewportUniforms(const Viewport *vp)
  {
    if (vp == nullptr)
      return;
    glUniform1f(m_loc.fogDensity, vp->fogDensity);
    glUniform1f(m_loc.fogStart, vp->fogStart);
    glUniform3fv(m_loc.fogColour, 1, vp->fogParams);
    glUniform1f(m_loc.fogAttenuation, vp->fogAttenuation);
    glUniform1f(m_loc.fogAmbient, vp->fogAmbient);
    // A count of 2 reads two vec3 values, so lightingParams has to supply six floats.
    glUniform3fv(m_loc.lighting, 2, vp->lightingParams);
    glUniform1i(m_loc.sunClamp, vp->sunClamp);
    glUniform1i(m_loc.intensityClamp, vp->intensityClamp);
    glUniform4fv(m_loc.spotEllipse, 1, vp->spotEllipse);
    glUniform2fv(m_loc.spotRange, 1, vp->spotRange);
    glUniform3fv(m_loc.spotColor, 1, vp->spotColor);
    glUniform3fv(m_loc.spotFogColor, 1, vp->spotFogColor);
    // GL_FALSE means no transpose: the matrix is expected in column-major order, as is the model
    // matrix.
    glUniformMatrix4fv(m_loc.projMat, 1, GL_FALSE, vp->projectionMatrix);
    glUniform1i(m_loc.hardwareStep, vp->hardwareStep);
  }

  void CReal3DShader::SetModelUniforms(const Model *model)
  {
    if (model == nullptr)
      return;
    // Only the scale is compared with its last value; the matrix at the end is sent for every
    // model.
    if (m_dirtyModel || model->scale != m_modelScale)
    {
      glUniform1f(m_loc.modelScale, model->scale);
      m_modelScale = model->scale;
      m_dirtyModel = false;
    }
    // These are not uniforms themselves. They are kept for SetMeshUniforms, which passes them to
    // CalcBaseTexInfo.
    m_transX = model->textureOffsetX;
    m_transY = model->textureOffsetY;
    m_transPage = model->page;
    // The offsets enter the base texture's place: the model's first mesh
    // sends it again.
    m_baseTexInfoValid = false;
    glUniformMatrix4fv(m_loc.modelMat, 1, GL_FALSE, model->modelMat);
  }

  void CReal3DShader::SetMeshUniforms(const Mesh *mesh)
  {
    if (mesh == nullptr)
      return;
    // Read once so that the whole call treats the mesh alike; the lambdas capture this copy, and
    // the flag is cleared only at the end.
    const bool force = m_dirtyMesh;
    if (force)
      glUniform1i(m_loc.texture1, 0);

    // Sends when forced or changed and updates the cache in the same step, so the two can't drift
    // apart. Three meshes in a row with the same value cost one GL call; each cached field must be
    // paired with one location only.
    auto sendBool = [force](GLint loc, bool value, bool &cached) {
      if (force || value != cached)
      {
        glUniform1i(loc, value);
        cached = value;
      }
    };
    auto sendInt = [force](GLint loc, int value, int &cached) {
      if (force || value != cached)
      {
        glUniform1i(loc, value);
        cached = value;
      }
    };
    auto sendFloat = [force](GLint loc, float value, float &cached) {
      if (force || value != cached)
      {
        glUniform1f(loc, value);
        cached = value;
      }
    };

    sendBool(m_loc.textureEnabled, mesh->textured, m_textured1);
    sendBool(m_loc.microTexture, mesh->microTexture, m_microTexture);
    sendFloat(m_loc.microTextureScale, mesh->microTextureScale, m_microTextureScale);
    sendInt(m_loc.microTextureID, mesh->microTextureID, m_microTextureID);

    // The comparison is made on the final position, after offsets and page, so two meshes of one
    // model that use the same texture area share one upload.
    const BaseTexInfo info = CalcBaseTexInfo(*mesh, m_transX, m_transY, m_transPage);
    if (force || !m_baseTexInfoValid || !(info == m_baseTexInfo))
    {
      glUniform4i(m_loc.baseTexInfo, info.x, info.y, info.width, info.height);
      m_baseTexInfo = info;
      m_baseTexInfoValid = true;
    }

    sendInt(m_loc.baseTexType, mesh->format, m_baseTexType);
    sendBool(m_loc.textureInverted, mesh->inverted, m_textureInverted);
    sendBool(m_loc.alphaTest, mesh->alphaTest, m_alphaTest);
    sendBool(m_loc.textureAlpha, mesh->textureAlpha, m_textureAlpha);
    sendFloat(m_loc.fogIntensity, mesh->fogIntensity, m_fogIntensity);
    sendBool(m_loc.lightEnabled, mesh->lighting, m_lightEnabled);
    sendFloat(m_loc.shininess, mesh->shininess, m_shininess);
    sendBool(m_loc.specularEnabled, mesh->specular, m_specularEnabled);
    sendFloat(m_loc.specularValue, mesh->specularValue, m_specularValue);
    sendBool(m_loc.fixedShading, mesh->fixedShading, m_fixedShading);
    sendBool(m_loc.translatorMap, mesh->colourTranslator, m_translatorMap);

    // Both modes travel in one ivec2, so a change in either sends the pair.
    if (force || mesh->wrapModeU != m_wrapModes[0] || mesh->wrapModeV != m_wrapModes[1])
    {
      glUniform2i(m_loc.textureWrapMode, mesh->wrapModeU, mesh->wrapModeV);
      m_wrapModes[0] = mesh->wrapModeU;
      m_wrapModes[1] = mesh->wrapModeV;
    }

    // This switches GL state instead of a uniform, so the last mesh's setting stays in effect
    // after the program is disabled.
    if (force || mesh->stencilMasked != m_stencilMasked)
    {
      if (mesh->stencilMasked)
        glEnable(GL_STENCIL_TEST);
      else
        glDisable(GL_STENCIL_TEST);
      m_stencilMasked = mesh->stencilMasked;
    }

    m_dirtyMesh = false;
  }

  // Call it after LoadShader, since whatever GL answers is kept until UnloadShader. A name the
  // program lacks is cached as -1 too and isn't asked for again.
  GLint CReal3DShader::GetAttribLocation(const std::string &name)
  {
    auto it = m_attribLocCache.find(name);
    if (it != m_attribLocCache.end())
      return it->second;
    const GLint loc = glGetAttribLocation(m_shaderProgram, name.c_str());
    m_attribLocCache.emplace(name, loc);
    return loc;
  }
}
