/*
 * Draws a gun-aim marker for up to two players as an overlay, either as flat-coloured spikes or as
 * textured quads. Init reads the style once, loads the textures, builds the shape in BuildVertices
 * and records the buffer layout in a vertex-array object. After that, Update runs per frame: it
 * fits the shape to the frame area, turns gun inputs into positions through PlayerAim and hands
 * each visible one to DrawCrosshair. Nothing is drawn until Init has set m_ready, and GL calls
 * need the context current, the destructor's included.
 */
#include "Graphics/Crosshair.h"

#include "Inputs/Inputs.h"
#include "ROMs/Game.h"
#include "Util/DataFolder.h"
#include "Util/Format.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"

#include <SDL.h>

#include <algorithm>
#include <utility>

namespace
{
  const char kVertexShader[] = R"glsl(
#version 410 core

layout(location = 0) in vec3 inVertex;
layout(location = 1) in vec2 inTexCoord;

uniform mat4 mvp;

out vec2 fsTexCoord;

void main(void)
{
  fsTexCoord = inTexCoord;
  gl_Position = mvp * vec4(inVertex, 1.0);
}
)glsl";

  // The vector shape takes its colour from the uniform alone. The bitmap is multiplied by it, and
  // DrawCrosshair passes white there, so the texel's own colour and alpha reach the blend stage
  // unchanged.
  const char kFragmentShader[] = R"glsl(
#version 410 core

uniform vec4 colour;
uniform sampler2D CrosshairTexture;
uniform bool isBitmap;

in vec2 fsTexCoord;

out vec4 fragColour;

void main(void)
{
  if (!isBitmap)
    fragColour = colour;
  else
    fragColour = colour * texture(CrosshairTexture, fsTexCoord);
}
)glsl";

  // SDL returns 0 on success, so the comparison turns its status into the true or false that
  // DpiQuery promises.
  bool DisplayDpi(float &diagonal, float &horizontal, float &vertical)
  {
    return SDL_GetDisplayDPI(0, &diagonal, &horizontal, &vertical) == 0;
  }
}

// An empty query would throw when called, so it is replaced by DisplayDpi here and Init can call
// m_dpiQuery unconditionally. No GL call is made, so construction needs no context.
CCrosshair::CCrosshair(const Util::Config::Node &config, DpiQuery dpiQuery)
  : m_config(config), m_dpiQuery(dpiQuery ? std::move(dpiQuery) : DpiQuery(DisplayDpi))
{
}

CCrosshair::~CCrosshair()
{
  // The names stay 0 until Init generates them, so an overlay that was never initialised skips
  // these deletes.
  if (m_textures[0] != 0 || m_textures[1] != 0)
    glDeleteTextures(2, m_textures);
  if (m_vertexArray != 0)
    glDeleteVertexArrays(1, &m_vertexArray);
  m_shader.UnloadShaders();
}

// Init must have generated m_textures first, and player must be 0 or 1 because it indexes the
// arrays unmasked. Each failure returns before the GL upload, leaving the texture and the recorded
// size as they were.
Result CCrosshair::LoadBitmap(const std::string &path, int player)
{
  SDL_RWops *stream = SDL_RWFromFile(path.c_str(), "rb");
  if (stream == nullptr)
    return FAIL;
  // The second argument makes SDL close the stream itself, whether or not the load succeeds, so no
  // path here closes it.
  SDL_Surface *loaded = SDL_LoadBMP_RW(stream, 1);
  if (loaded == nullptr)
    return FAIL;
  // Whatever the file's depth, GL gets whole 32-bit rows of blue, green, red
  // and alpha bytes.
  SDL_Surface *surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_BGRA32, 0);
  SDL_FreeSurface(loaded);
  if (surface == nullptr)
    return FAIL;

  m_bitmapSizes[player][0] = unsigned(surface->w);
  m_bitmapSizes[player][1] = unsigned(surface->h);
  glBindTexture(GL_TEXTURE_2D, m_textures[player]);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // SDL's pitch is in bytes and may include padding, while GL wants the row length in pixels. At 4
  // bytes per pixel a pitch of 256 gives 64.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, surface->pitch / 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, surface->w, surface->h, 0, GL_BGRA, GL_UNSIGNED_BYTE, surface->pixels);
  // Pixel-store state belongs to the context, so a row length left behind would skew later uploads
  // of other widths.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // Only level 0 is uploaded. GL's default minifying filter expects mipmaps, and without this
  // setting the texture would count as incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  SDL_FreeSurface(surface);
  return OK;
}

Result CCrosshair::Init()
{
  const std::string folder = DataFolder::PrefixOf(DataFolder::Assets);
  const std::string paths[2] = { folder + "p1crosshair.bmp", folder + "p2crosshair.bmp" };

  // Lower-casing makes the setting case-insensitive, so "BMP" and "bmp" select the same style.
  m_style = Util::ToLower(m_config["CrosshairStyle"].ValueAs<std::string>());
  if (m_style == "bmp")
    m_isBitmap = true;
  else if (m_style == "vector")
    m_isBitmap = false;
  else
  {
    ErrorLog("Invalid crosshair style '%s', must be 'vector' or 'bmp'. Reverting to 'vector'.\n", m_style.c_str());
    m_isBitmap = false;
  }

  m_xRes = m_config["XResolution"].ValueAs<unsigned>();
  m_yRes = m_config["YResolution"].ValueAs<unsigned>();
  // A 496 x 384 picture gives about 1.29. The test for zero height avoids a division by zero and
  // falls back to a square picture.
  m_aspect = m_yRes != 0 ? float(m_xRes) / float(m_yRes) : 1.0f;

  // Both bitmaps are needed whatever the style.
  if (m_textures[0] == 0)
    glGenTextures(2, m_textures);
  for (int player = 0; player < 2; ++player)
  {
    if (LoadBitmap(paths[player], player) != OK)
      return FAIL;
  }

  // A display that reports no DPI gets the reference size.
  float diagonal = 0.0f, horizontal = 0.0f, vertical = 0.0f;
  if (m_dpiQuery(diagonal, horizontal, vertical))
  {
    m_displayDpi[0] = diagonal;
    m_displayDpi[1] = horizontal;
    m_displayDpi[2] = vertical;
  }
  // The horizontal DPI decides the size: 144 against the reference 96 gives 1.5. When the query
  // fails on a first Init the stored values are still 0, which gives 1.0.
  m_dpiScale = m_displayDpi[1] > 0.0f ? m_displayDpi[1] / m_referenceDpi : 1.0f;

  // These pairs follow the vertex order of the bitmap quad in BuildVertices. v = 0 goes with the
  // smallest y, which Update's projection puts at the top, where the first uploaded row belongs.
  m_texCoords = { 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f };
  m_texCoordCount = int(m_texCoords.size() / 2);
  BuildVertices();

  m_shader.LoadShaders(kVertexShader, kFragmentShader);
  m_shader.SetUniformLocation("mvp");
  m_shader.SetUniformLocation("CrosshairTexture");
  m_shader.SetUniformLocation("colour");
  m_shader.SetUniformLocation("isBitmap");

  // The coordinate buffer is as large as the vertex buffer, so the vector
  // shape, which has more vertices than the quad has coordinates, never
  // fetches past its end.
  const std::vector<float> zeros(size_t(kMaxVertices) * 2, 0.0f);
  // No initial data is needed because DrawCrosshair uploads the vertices before each draw.
  m_vertexBuffer.Create(GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW, kMaxVertices * 3 * sizeof(float), nullptr);
  m_texCoordBuffer.Create(GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW, kMaxVertices * 2 * sizeof(float), zeros.data());

  glGenVertexArrays(1, &m_vertexArray);
  glBindVertexArray(m_vertexArray);
  // glVertexAttribPointer records whichever buffer is bound at that moment, so each buffer must be
  // bound just before its own pointer call and while the vertex array is bound.
  m_vertexBuffer.Bind(true);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
  m_texCoordBuffer.Bind(true);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glBindVertexArray(0);
  m_texCoordBuffer.Bind(false);
  // Set last, so a first Init that fails part-way leaves Update and DrawCrosshair doing nothing.
  m_ready = true;
  return OK;
}

// Rebuilds the shape around the origin in units of the frame area, so it must run again whenever
// m_aspect or the style changes. Multiplying a y extent by the aspect ratio gives it the same
// pixel length as in x: at 496 x 384, 0.02 across is 9.92 pixels and 0.02 * 1.29 down is also
// about 9.92.
void CCrosshair::BuildVertices()
{
  const float w = m_spikeWidth;
  const float l = m_spikeLength;
  const float g = m_centreGap;
  const float r = m_aspect;
  if (m_isBitmap)
  {
    const float s = m_bitmapSide;
    m_vertices = {
      -s / 2, -(s / 2) * r, 0.0f,  s / 2, -(s / 2) * r, 0.0f,  s / 2, (s / 2) * r, 0.0f,
      -s / 2, -(s / 2) * r, 0.0f,  s / 2, (s / 2) * r, 0.0f,   -s / 2, (s / 2) * r, 0.0f,
    };
  }
  else
  {
    m_vertices = {
      0.0f, g, 0.0f,         w / 2, (g + l) * r, 0.0f,       -w / 2, (g + l) * r, 0.0f,
      0.0f, -g, 0.0f,        -w / 2, -(g + l) * r, 0.0f,     w / 2, -(g + l) * r, 0.0f,
      -g, 0.0f, 0.0f,        -(g + l), (w / 2) * r, 0.0f,    -(g + l), -(w / 2) * r, 0.0f,
      g, 0.0f, 0.0f,         g + l, -(w / 2) * r, 0.0f,      g + l, (w / 2) * r, 0.0f,
    };
  }
}

// Masking the player number keeps the array indices at 0 or 1. The analog group is tested first,
// so it wins if a game sets both flags.
CCrosshair::Aim CCrosshair::PlayerAim(uint32_t gameInputFlags, const CInputs &inputs, int player)
{
  const int p = player & 1;
  const uint32_t analogGun = p == 0 ? INPUT_ANALOG_GUN1 : INPUT_ANALOG_GUN2;
  const uint32_t lightGun = p == 0 ? INPUT_GUN1 : INPUT_GUN2;
  Aim aim;
  if (gameInputFlags & analogGun)
  {
    aim.x = float(inputs.analogGunX[p]->value) / 255.0f;
    // The analog y axis is flipped, so 255 becomes 0 (top) and 0 becomes 1 (bottom). Pulling
    // either analog trigger counts as aiming off screen.
    aim.y = float(255 - int(inputs.analogGunY[p]->value)) / 255.0f;
    aim.offscreen = inputs.analogTriggerLeft[p]->value != 0 || inputs.analogTriggerRight[p]->value != 0;
  }
  else if (gameInputFlags & lightGun)
  {
    // Light-gun values have an offset and a span: x from 150 to 651 and y from 80 to 465 map to 0
    // to 1. An x of 400 gives 250 / 501, about 0.5. Values outside those spans are not clamped.
    aim.x = float(int(inputs.gunX[p]->value) - 150) / 501.0f;
    aim.y = float(int(inputs.gunY[p]->value) - 80) / 385.0f;
    aim.offscreen = inputs.trigger[p]->offscreenValue != 0;
  }
  return aim;
}

void CCrosshair::Update(uint32_t gameInputFlags, const CInputs &inputs, unsigned xOffset, unsigned yOffset,
                        unsigned xRes, unsigned yRes)
{
  // Read on each call, so changing the setting takes effect at the next frame, unlike the style.
  // Higher bits are masked off.
  const unsigned shown = m_config["Crosshairs"].ValueAs<unsigned>() & 3;
  if (shown == 0 || !m_ready)
    return;

  // The spikes keep their proportions in whatever frame area they go.
  if (yRes != 0 && (xRes != m_xRes || yRes != m_yRes))
  {
    m_xRes = xRes;
    m_yRes = yRes;
    m_aspect = float(xRes) / float(yRes);
    BuildVertices();
  }

  glUseProgram(0);
  glViewport(GLint(xOffset), GLint(yOffset), GLsizei(m_xRes), GLsizei(m_yRes));
  // The scene's depth values must not hide the overlay. The blend state is set both ways because
  // earlier drawing may have left it on or off.
  glDisable(GL_DEPTH_TEST);
  if (m_isBitmap)
  {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  else
    glDisable(GL_BLEND);

  // x runs from 0 at the left to 1 at the right, y from 0 at the top to 1 at
  // the bottom.
  CMatrix4 m;
  m.LoadIdentity();
  m.Ortho(0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);

  const Aim p1 = PlayerAim(gameInputFlags, inputs, 0);
  const Aim p2 = PlayerAim(gameInputFlags, inputs, 1);
  if ((shown & 1) && !p1.offscreen)
    DrawCrosshair(m, p1.x, p1.y, 0);
  if ((shown & 2) && !p2.offscreen)
    DrawCrosshair(m, p2.x, p2.y, 1);
}

// The matrix is taken by value, so moving and scaling it for one player leaves the caller's
// projection intact for the other.
void CCrosshair::DrawCrosshair(CMatrix4 m, float x, float y, int player)
{
  if (!m_ready)
    return;
  // The vertex buffer holds kMaxVertices vertices, so the count is capped before it sizes both the
  // upload and the draw. The shapes built here have 6 (bitmap) or 12 (vector).
  const int count = std::min(kMaxVertices, int(m_vertices.size() / 3));
  m_shader.EnableShader();
  m.Translate(x, y, 0.0f);

  const GLint mvp = m_shader.uniformLocMap["mvp"];
  const GLint colour = m_shader.uniformLocMap["colour"];
  const GLint isBitmap = m_shader.uniformLocMap["isBitmap"];
  if (m_isBitmap)
  {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_textures[player & 1]);
    m_texCoordCount = int(m_texCoords.size() / 2);
    // The quad's side is 1.0, the whole frame width, so it is shrunk here: a DPI scale of 1.5
    // times 0.1 leaves 0.15 of the width.
    const float scale = m_dpiScale * m_bitmapScale;
    m.Scale(scale, scale, 1.0f);
    glUniformMatrix4fv(mvp, 1, GL_FALSE, m.Data());
    glUniform1i(m_shader.uniformLocMap["CrosshairTexture"], 0);
    glUniform4f(colour, 1.0f, 1.0f, 1.0f, 1.0f);
    glUniform1i(isBitmap, GL_TRUE);
    m_vertexBuffer.Bind(true);
    m_vertexBuffer.BufferSubData(0, uint32_t(count) * 3 * sizeof(float), m_vertices.data());
    m_texCoordBuffer.Bind(true);
    m_texCoordBuffer.BufferSubData(0, uint32_t(m_texCoordCount) * 2 * sizeof(float), m_texCoords.data());
  }
  else
  {
    m.Scale(m_dpiScale, m_dpiScale, 1.0f);
    glUniformMatrix4fv(mvp, 1, GL_FALSE, m.Data());
    if (player == 0)
      glUniform4f(colour, 1.0f, 0.0f, 0.0f, 1.0f);
    else if (player == 1)
      glUniform4f(colour, 0.0f, 1.0f, 0.0f, 1.0f);
    else
      glUniform4f(colour, 0.0f, 0.0f, 0.0f, 1.0f);
    glUniform1i(isBitmap, GL_FALSE);
    m_vertexBuffer.Bind(true);
    m_vertexBuffer.BufferSubData(0, uint32_t(count) * 3 * sizeof(float), m_vertices.data());
  }
  // The vertex array already remembers which buffers feed the attributes, so the draw does not
  // need this binding.
  m_vertexBuffer.Bind(false);

  glBindVertexArray(m_vertexArray);
  glDrawArrays(GL_TRIANGLES, 0, count);
  glBindVertexArray(0);
  if (m_isBitmap)
    glBindTexture(GL_TEXTURE_2D, 0);
  m_shader.DisableShader();
}
