#ifndef INCLUDED_GRAPHICS_RENDER2D_H
#define INCLUDED_GRAPHICS_RENDER2D_H

// The 2D layer renderer: draws the tile generator's four scrolling tile
// layers below and above the 3D picture.
//
//   Render2D.cpp        CRender2D: surfaces, textures, the GLSL 4.10 program,
//                       uploading and drawing the two surfaces.
//   Render2DLayers.cpp  DrawTilemaps (Render2DLayers.h): the layers drawn on
//                       the CPU, line by line, into the bottom and top surface.
//
// The tile generator owns the registers, VRAM and palettes and attaches them;
// the renderer reads them in place while it draws. GL calls are made on the
// main thread with the window's context current.

#include "Util/Result.h"

#include <cstdint>
#include <memory>

namespace Util { namespace Config { class Node; } }
class CShaderProgram;

// What the tile generator drives: its memories and the frame steps.
class IRender2D
{
public:
  // The 64 registers (32-bit words).
  virtual void AttachRegisters(const uint32_t *regs) = 0;
  // Palette A (layers 0 and 1) and palette B (layers 2 and 3), 0x8000
  // colours each; the two pointers are copied.
  virtual void AttachPalette(const uint32_t *const palette[2]) = 0;
  // VRAM as host-order 32-bit words (0x120000 bytes).
  virtual void AttachVRAM(const uint32_t *vram) = 0;

  virtual void BeginFrame() = 0;
  // Draws the layers into the surfaces and uploads those that got a layer.
  virtual void BeginLayerFrame() = 0;
  // Clears the window and draws the bottom surface (before the 3D scene).
  virtual void DrawBottomLayers() = 0;
  // Blends the top surface over the picture (after the 3D scene).
  virtual void DrawTopLayers() = 0;
  virtual void EndFrame() = 0;

protected:
  ~IRender2D() = default;
};

class CRender2D final : public IRender2D
{
public:
  // Builds the program, the two textures and the vertex-array object.
  explicit CRender2D(const Util::Config::Node &config);
  ~CRender2D();
  CRender2D(const CRender2D &) = delete;
  CRender2D &operator=(const CRender2D &) = delete;

  // Allocates the two surfaces and keeps the display geometry. FAIL when the
  // surfaces cannot be allocated.
  Result Init(unsigned xOffset, unsigned yOffset, unsigned xRes, unsigned yRes,
              unsigned totalXRes, unsigned totalYRes);

  void AttachRegisters(const uint32_t *regs) override;
  void AttachPalette(const uint32_t *const palette[2]) override;
  void AttachVRAM(const uint32_t *vram) override;

  void BeginFrame() override;
  void BeginLayerFrame() override;
  void DrawBottomLayers() override;
  void DrawTopLayers() override;
  void EndFrame() override;

private:
  void DrawTilemaps();
  void Setup2D(bool isBottom);
  void DrawSurface(unsigned texture);

  const Util::Config::Node &m_config;

  const uint32_t *m_vram = nullptr;
  const uint32_t *m_regs = nullptr;
  const uint32_t *m_palette[2] = { nullptr, nullptr };

  unsigned m_topTexture = 0;
  unsigned m_bottomTexture = 0;

  unsigned m_xPixels = 496;
  unsigned m_yPixels = 384;
  unsigned m_xOffset = 0;
  unsigned m_yOffset = 0;
  unsigned m_totalXPixels = 0;
  unsigned m_totalYPixels = 0;
  // Window pixels by which the picture is moved left and up: two native
  // lines, scaled to the frame area.
  int m_correction = 2;

  unsigned m_vertexArray = 0;
  std::unique_ptr<CShaderProgram> m_shader;

  bool m_topSurfaceHasContent = false;
  bool m_bottomSurfaceHasContent = false;

  // Top surface, then bottom surface; each 384 rows of 496 pixels.
  std::unique_ptr<uint32_t[]> m_memoryPool;
  uint32_t *m_topSurface = nullptr;
  uint32_t *m_bottomSurface = nullptr;
};

#endif
