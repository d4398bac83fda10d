/*
 * Sets up and tears down the OpenGL side of the legacy renderer and passes the device's calls on
 * to the scene and its textures. Init creates the vertex caches, builds the shader program, counts
 * its samplers and then sizes the texture maps to fit both the hardware and those samplers. The
 * order matters, because each step narrows the map count or map size that the next one uses. Only
 * when all of it has worked is m_initialised set, which allows frames to be drawn.
 */
#include "Graphics/Legacy3D/Legacy3D.h"

#include "Graphics/Legacy3D/Shaders3D.h"
#include "Graphics/ShaderLoader.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace Legacy3D
{
  // GL keeps an error flag until it is read, so this is called before an operation whose own
  // result will be judged by glGetError.
  void ClearGLErrors()
  {
    // Bounded: a GL without a context may keep reporting.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++)
    {
    }
  }

  namespace
  {
    constexpr uint32_t kLookupSize = 16777216; // one slot per 24-bit model address

    // Init reads both tables by enum index, so their order must match the Uniform and Attrib
    // enumerators. An entry out of place would send values to the wrong shader variable.
    const char *const kUniformNames[] = { "modelViewMatrix", "projectionMatrix", "lighting", "mapSize",
                                          "spotEllipse", "spotRange", "spotColor" };
    const char *const kAttributeNames[] = { "subTexture", "texParams", "texFormat", "texMap", "transLevel",
                                            "lightEnable", "specular", "shininess", "fogIntensity" };
  }

  CLegacy3D::CLegacy3D(const Util::Config::Node &config)
    : m_config(config), m_scene(*this)
  {
    // GL ignores uniform writes to location -1, and the attribute loops skip it, so -1 is the
    // right value before lookup; 0 could be a real location.
    std::fill(std::begin(m_uniformLoc), std::end(m_uniformLoc), -1);
    std::fill(std::begin(m_attribLoc), std::end(m_attribLoc), -1);
    m_scene.Textures().AttachWriter(this);
    DebugLog("Built Legacy3D\n");
  }

  CLegacy3D::~CLegacy3D()
  {
    if (m_program != 0 || m_vertexShader != 0 || m_fragmentShader != 0)
      FreeShaderProgram(m_program, m_vertexShader, m_fragmentShader);
    // The function pointer is null if GL was never loaded. Unbinding comes before the caches
    // release their buffers.
    if (glBindBuffer != nullptr && m_initialised)
      glBindBuffer(GL_ARRAY_BUFFER, 0);
    DeleteTextureMaps();
    m_scene.StaticCache().ReleaseModelCache();
    m_scene.DynamicCache().ReleaseModelCache();
    m_scene.Textures().Release();
    // The attached memories belong to the device, so the scene only forgets the pointers.
    m_scene.AttachMemory(Real3DFormat::SceneMemory{ nullptr, nullptr, nullptr, nullptr, nullptr });
    DebugLog("Destroyed Legacy3D\n");
  }

  // Nothing needs preparing here, since RenderFrame sets up and restores its own state.
  void CLegacy3D::BeginFrame()
  {
  }

  void CLegacy3D::EndFrame()
  {
  }

  void CLegacy3D::SetSunClamp(bool)
  {
  }

  void CLegacy3D::SetSignedShading(bool)
  {
  }

  // This renderer measures no line of sight, so every layer reports the value that stands for
  // nothing being there.
  float CLegacy3D::ReadLineOfSight(int)
  {
    return 0.0f;
  }

  // The mip level is dropped; only the changed rectangle is passed on.
  void CLegacy3D::UploadTextures(unsigned, unsigned x, unsigned y, unsigned width, unsigned height)
  {
    m_scene.Textures().UploadTextures(x, y, width, height);
  }

  void CLegacy3D::AttachMemory(const uint32_t *cullingRAMLow, const uint32_t *cullingRAMHigh,
                               const uint32_t *polygonRAM, const uint32_t *vrom, const uint16_t *textureRAM)
  {
    m_scene.AttachMemory(cullingRAMLow, cullingRAMHigh, polygonRAM, vrom, textureRAM);
    DebugLog("Legacy3D attached Real3D memory regions\n");
  }

  // The step holds the major number in the high four bits and the minor in the low four, so 0x15
  // is logged as 1.5. An unrecognised value is reported as given and then replaced by 1.0.
  void CLegacy3D::SetStep(int step)
  {
    if (Real3DFormat::NormaliseStep(step) != step)
    {
      ErrorLog("Legacy3D: Unrecognized stepping: %d.%d\n", (step >> 4) & 0xF, step & 0xF);
      step = Real3DFormat::kStep10;
    }
    m_scene.SetStep(step);
    DebugLog("Legacy3D set to Step %d.%d\n", step >> 4, step & 0xF);
  }

  void CLegacy3D::DeleteTextureMaps()
  {
    // With no maps there is no GL call, so this can run when Init never got that far. Resetting
    // the count also makes WriteTexels ignore later writes.
    if (m_textureMapCount != 0)
      glDeleteTextures(GLsizei(m_textureMapCount), m_textureMaps);
    m_textureMapCount = 0;
    std::fill(std::begin(m_textureMaps), std::end(m_textureMaps), 0u);
  }

  // Tries to create the maps at the given extent and, if GL refuses one, starts again with maps
  // one sheet smaller per side. The extent is passed by reference because the caller needs the
  // size that finally worked. Smaller maps hold fewer sheets, so the number wanted is worked out
  // again on each try.
  Result CLegacy3D::CreateTextureMaps(unsigned &extent, unsigned mapLimit, unsigned sheetsNeeded)
  {
    ClearGLErrors();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (;;)
    {
      const unsigned perMap = extent * extent;
      // Rounds up: 6 sheets in 2 x 2 maps need (6 + 3) / 4 = 2 maps. The count is then held to the
      // samplers available and to the size of the name array.
      const unsigned wanted =
        std::min({ (sheetsNeeded + perMap - 1) / perMap, mapLimit, unsigned(kMaxTextureMaps) });
      const GLsizei size = GLsizei(extent * kSheetSize);
      GLuint names[kMaxTextureMaps] = {};
      glGenTextures(GLsizei(wanted), names);
      unsigned made = 0;
      for (; made < wanted; made++)
      {
        glActiveTexture(GL_TEXTURE0 + made);
        glBindTexture(GL_TEXTURE_2D, names[made]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        if (glGetError() != GL_NO_ERROR)
          break;
      }
      if (made == wanted || extent == 1)
      {
        // At the smallest size the maps made so far are kept.
        if (made < wanted)
          glDeleteTextures(GLsizei(wanted - made), names + made);
        std::copy(names, names + made, m_textureMaps);
        m_textureMapCount = made;
        break;
      }
      glDeleteTextures(GLsizei(wanted), names);
      // The refused allocation left an error behind, and it would make the first map of the next
      // try look like a failure.
      ClearGLErrors();
      extent--;
    }
    glActiveTexture(GL_TEXTURE0);
    if (m_textureMapCount == 0)
      return ErrorLog("OpenGL was unable to provide any 2048x2048-texel texture maps.");
    m_mapSize = extent * kSheetSize;
    InfoLog("Created %u %ux%u-texel GL texture map(s).", m_textureMapCount, m_mapSize, m_mapSize);
    return OK;
  }

  Result CLegacy3D::Init(unsigned xOffset, unsigned yOffset, unsigned xRes, unsigned yRes, unsigned totalXRes,
                         unsigned totalYRes)
  {
    CLegacyTextures &textures = m_scene.Textures();
    if (textures.AllocateDecodeBuffer() != OK)
      return FAIL;

    ClearGLErrors();
    if (m_scene.StaticCache().SetUpModelCache(&m_staticStore, 700000, 32768, 10000, kLookupSize, 10000, false) != OK)
      return FAIL;
    if (m_scene.DynamicCache().SetUpModelCache(&m_dynamicStore, 64000, 32768, 1024, kLookupSize, 10000, true) != OK)
      return FAIL;

    m_scene.SetGeometry(xOffset, yOffset, xRes, yRes, totalXRes, totalYRes);

    // How many maps and how large: each map is extent x extent sheets.
    const unsigned sheetsNeeded = CLegacyTextures::SheetsNeeded();
    GLint maxMaps = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &maxMaps);
    const int maxTexMaps = m_config["MaxTexMaps"].ValueAsDefault<int>(9);
    // At least one map is always allowed. With the default of 9 and 16 units from GL the limit is
    // 9.
    unsigned mapLimit = unsigned(std::max(1, std::min(maxTexMaps, int(maxMaps))));

    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const int maxExtent = m_config["MaxTexMapExtent"].ValueAsDefault<int>(4);
    // The extent is the number of sheets along one side of a map. A GL limit of 16384 texels
    // allows 8 sheets of 2048, so the default of 4 stands.
    unsigned extent = std::max(1u, std::min(unsigned(maxExtent), unsigned(maxSize) / kSheetSize));

    if (extent > 1)
    {
      for (;;)
      {
        // Shrinks the map while the next smaller one would still hold every sheet. For 8 sheets,
        // extent 4 drops to 3 because 3 * 3 = 9 suffices, and stays there because 2 * 2 = 4 does
        // not.
        if ((extent - 1) * (extent - 1) >= sheetsNeeded)
        {
          if (--extent == 1)
            break;
          continue;
        }
        const GLsizei size = GLsizei(extent * kSheetSize);
        // A proxy texture asks whether GL would accept this size without allocating it. An
        // unsupported size reads back a width of 0, and the next smaller extent is tried.
        glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, nullptr);
        GLint width = 0;
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        if (width == size || --extent == 1)
          break;
      }
    }

    // Shader program.
    const bool multiSheet = m_config["MultiTexture"].ValueAs<bool>();
    const std::string fragmentFile = m_config["FragmentShader"].ValueAs<std::string>();
    const std::string vertexFile = m_config["VertexShader"].ValueAs<std::string>();
    if (BuildShaderProgram(m_program, m_vertexShader, m_fragmentShader, vertexFile, fragmentFile,
                           kVertexShaderSource, FragmentShaderSource(multiSheet)) != OK)
      return FAIL;

    // Samplers: `textureMap` on unit 0, then `textureMap0` to `textureMap7` on
    // the following units, as many as may be used.
    unsigned count = 0;
    m_textureMapLoc = glGetUniformLocation(m_program, "textureMap");
    if (m_textureMapLoc != -1)
    {
      // glUniform calls act on the program in use, so m_program has to be current from here on.
      glUniform1i(m_textureMapLoc, 0);
      count = 1;
    }
    // The numbered samplers are skipped only when the plain one exists and a single map is
    // allowed.
    if (!(m_textureMapLoc != -1 && mapLimit == 1))
    {
      for (unsigned i = 0; i < 8 && count < mapLimit; i++)
      {
        char name[24];
        std::snprintf(name, sizeof(name), "textureMap%u", i);
        m_textureMapLocs[i] = glGetUniformLocation(m_program, name);
        // The unit advances only for samplers that were found, so a name missing from the shader
        // leaves no gap. Map n and unit n thus stay paired.
        if (m_textureMapLocs[i] != -1)
          glUniform1i(m_textureMapLocs[i], GLint(count++));
      }
    }
    if (count == 0)
      return ErrorLog("Fragment shader must contain at least one 'textureMap' uniform.");
    mapLimit = count;
    InfoLog("Located and bound %u 'textureMap' uniform(s) in fragment shader.", count);

    // With several samplers the sheets can be spread over smaller maps. For 8 sheets and 8
    // samplers, extent 3 falls to 2 and then to 1, giving one sheet per map.
    while (extent > 1 && (extent - 1) * (extent - 1) * mapLimit >= sheetsNeeded)
      extent--;

    if (CreateTextureMaps(extent, mapLimit, sheetsNeeded) != OK)
      return FAIL;

    // If fewer maps could be made than wanted, only the sheets that fit are used: 4 maps of extent
    // 1 give 4 sheets even when 8 are needed.
    const unsigned sheetCount = std::min(extent * extent * m_textureMapCount, sheetsNeeded);
    if (textures.AssignSheets(sheetCount, extent) != OK)
      return FAIL;
    InfoLog("Mapped %u Model3 texture formats to %u texture sheet(s) in %u %ux%u-texel texture map(s).",
            kTextureFormats, sheetCount, m_textureMapCount, m_mapSize, m_mapSize);

    for (unsigned i = 0; i < UniformCount; i++)
      m_uniformLoc[i] = glGetUniformLocation(m_program, kUniformNames[i]);
    for (unsigned i = 0; i < AttribCount; i++)
      m_attribLoc[i] = glGetAttribLocation(m_program, kAttributeNames[i]);
    if (m_uniformLoc[UniformMapSize] != -1)
      glUniform1f(m_uniformLoc[UniformMapSize], float(m_mapSize));

    // Sets the winding together with its mirror in m_frontFace, the starting point that
    // FlushDrawList compares against.
    glFrontFace(GL_CW);
    m_frontFace = GL_CW;
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glClearDepth(1.0);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);

    // Reports the whole sheet as changed, which must wait until the maps exist and the sheets are
    // assigned.
    textures.UploadTextures(0, 0, kSheetSize, kSheetSize);
    m_initialised = true;
    DebugLog("Legacy3D initialized\n");
    return OK;
  }
}
