#ifndef INCLUDED_GRAPHICS_CROSSHAIR_H
#define INCLUDED_GRAPHICS_CROSSHAIR_H

// The light-gun crosshairs of players 1 and 2, drawn over the finished
// picture before the buffer swap (Crosshair.cpp). Either a vector shape (four
// spikes pointing at the aim point, red for player 1, green for player 2) or
// the bitmaps "Assets/p1crosshair.bmp" and "Assets/p2crosshair.bmp", chosen by
// "CrosshairStyle" ("vector" or "bmp"); "Crosshairs" says which players'
// crosshairs are shown (bit 0 player 1, bit 1 player 2).
//
// The overlay has its own GLSL 4.10 program and vertex-array object, so it
// works in either renderer's context. Main thread only, with the window's
// context current.

#include "Graphics/Math/Matrix4.h"
#include "Graphics/Shader.h"
#include "Graphics/VertexBuffer.h"
#include "Util/Result.h"

#include <GL/glew.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Util { namespace Config { class Node; } }
class CInputs;

class CCrosshair
{
public:
  // Fills in the display's diagonal, horizontal and vertical DPI; false when
  // the display reports none.
  using DpiQuery = std::function<bool(float &diagonal, float &horizontal, float &vertical)>;

  // Where a player aims, x from 0 (left) to 1 (right) and y from 0 (top) to
  // 1 (bottom) of the frame area.
  struct Aim
  {
    float x = 0.0f;
    float y = 0.0f;
    bool offscreen = false;
  };

  // The configuration must outlive the overlay. The DPI is asked of display
  // 0 unless another query is given.
  explicit CCrosshair(const Util::Config::Node &config, DpiQuery dpiQuery = {});
  ~CCrosshair();
  CCrosshair(const CCrosshair &) = delete;
  CCrosshair &operator=(const CCrosshair &) = delete;

  // Reads the style and resolution, loads both bitmaps (whatever the style),
  // builds the shape, the program and the buffers. FAIL when a bitmap cannot
  // be loaded.
  Result Init();

  // Draws the crosshairs that "Crosshairs" selects for the game's gun inputs
  // into the frame area at (xOffset, yOffset) of xRes x yRes pixels.
  void Update(uint32_t gameInputFlags, const CInputs &inputs, unsigned xOffset, unsigned yOffset, unsigned xRes,
              unsigned yRes);

  // Draws one player's crosshair (0 or 1) at (x, y) under the projection.
  void DrawCrosshair(CMatrix4 matrix, float x, float y, int player);

  // The aim of player 0 or 1 from the analog gun group (INPUT_ANALOG_GUN1/2)
  // when the game has it, else the light-gun group (INPUT_GUN1/2), else the
  // top-left corner, on screen.
  static Aim PlayerAim(uint32_t gameInputFlags, const CInputs &inputs, int player);

  bool IsBitmap() const { return m_isBitmap; }
  float DpiScale() const { return m_dpiScale; }
  unsigned BitmapWidth(int player) const { return m_bitmapSizes[player & 1][0]; }
  unsigned BitmapHeight(int player) const { return m_bitmapSizes[player & 1][1]; }
  const std::vector<float> &Vertices() const { return m_vertices; }

private:
  void BuildVertices();
  Result LoadBitmap(const std::string &path, int player);

  const Util::Config::Node &m_config;
  DpiQuery m_dpiQuery;
  bool m_isBitmap = false;
  std::string m_style;
  GLuint m_textures[2] = { 0, 0 };
  unsigned m_bitmapSizes[2][2] = { { 0, 0 }, { 0, 0 } };
  float m_displayDpi[3] = { 0.0f, 0.0f, 0.0f };
  unsigned m_xRes = 0;
  unsigned m_yRes = 0;
  const float m_spikeWidth = 0.01f;
  const float m_spikeLength = 0.02f;
  const float m_centreGap = 0.004f;
  float m_aspect = 0.0f;
  const float m_bitmapSide = 1.0f;
  const float m_referenceDpi = 96.0f;
  float m_dpiScale = 0.0f;
  const float m_bitmapScale = 0.1f;
  std::vector<float> m_vertices;    // (x, y, z) per vertex
  std::vector<float> m_texCoords;   // (u, v) per vertex of the bitmap quad
  CShaderProgram m_shader;
  CVertexBuffer m_vertexBuffer;
  CVertexBuffer m_texCoordBuffer;
  GLuint m_vertexArray = 0;
  int m_texCoordCount = 0;
  bool m_ready = false;
  static constexpr int kMaxVertices = 1024;
};

#endif
