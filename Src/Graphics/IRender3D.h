#ifndef INCLUDED_GRAPHICS_IRENDER3D_H
#define INCLUDED_GRAPHICS_IRENDER3D_H

// The 3D renderer as the Real3D device sees it. The device hands the renderer
// its memories once (AttachMemory), tells it the board's step, reports which
// rectangles of the texture sheet changed and passes the board's frame calls
// on. The front end creates and deletes the renderer.
//
// Memory sizes behind AttachMemory, fixed by the Real3D device: culling RAM
// low 4 MB, culling RAM high 1 MB, polygon RAM 4 MB and VROM 64 MB, all held
// as host-order 32-bit words; the texture sheet 2048 x 2048 16-bit texels
// (8 MB), row after row. The renderer never owns or frees them.
//
// Every operation but ReadLineOfSight runs on the thread that owns the GL
// context; ReadLineOfSight may come from the board's PowerPC thread, so an
// implementation guards the values it publishes there.

#include "Util/Result.h"

#include <cstdint>

class IRender3D
{
public:
  // Draws the scene that the attached memories describe now.
  virtual void RenderFrame() = 0;

  // Start and end of a frame's drawing.
  virtual void BeginFrame() = 0;
  virtual void EndFrame() = 0;

  // The rectangle (x, y, width, height) of the texture sheet has changed.
  // `level` is the mip level the caller stored there. A zero width or height
  // changes nothing.
  virtual void UploadTextures(unsigned level, unsigned x, unsigned y, unsigned width, unsigned height) = 0;

  // Keeps the five pointers for later frames.
  virtual void AttachMemory(const uint32_t *cullingRAMLow, const uint32_t *cullingRAMHigh, const uint32_t *polygonRAM,
                            const uint32_t *vrom, const uint16_t *textureRAM) = 0;

  // The board revision: 0x10, 0x15, 0x20 or 0x21; any other value is taken as
  // 0x10.
  virtual void SetStep(int step) = 0;

  // The picture's place (offset and size in window pixels) inside a window of
  // totalXRes x totalYRes pixels.
  virtual Result Init(unsigned xOffset, unsigned yOffset, unsigned xRes, unsigned yRes, unsigned totalXRes,
                      unsigned totalYRes) = 0;

  // Whether the sun's diffuse factor is clamped at zero.
  virtual void SetSunClamp(bool enable) = 0;

  // Whether per-vertex fixed-shading bytes are signed.
  virtual void SetSignedShading(bool enable) = 0;

  // The line-of-sight value measured for viewport priority `layer` (0 to 3)
  // in the last completed frame: 0.0 when nothing lies at the layer's
  // line-of-sight point, else a positive distance. 0.0 before any frame.
  virtual float ReadLineOfSight(int layer) = 0;

  virtual ~IRender3D() = default;
};

#endif
