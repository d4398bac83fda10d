/*
 * Takes the place of the real 2D renderer and draws nothing, so a test can check what a device
 * asked for and in what order. Each override appends its Op to calls, and the three attach
 * overrides also store the pointers they were given. Nothing here empties calls, so a test
 * interested in one stage clears it first.
 */
#ifndef INCLUDED_TESTS_MODEL3_FAKERENDER2D_H
#define INCLUDED_TESTS_MODEL3_FAKERENDER2D_H

// A recording 2D renderer for device and board tests: every call is kept in
// order and the attached memories are remembered. Header-only.

#include "Graphics/Render2D.h"

#include <cstdint>
#include <vector>

class FakeRender2D final : public IRender2D
{
public:
  enum class Op
  {
    AttachRegisters,
    AttachPalette,
    AttachVRAM,
    BeginFrame,
    BeginLayerFrame,
    DrawBottomLayers,
    DrawTopLayers,
    EndFrame
  };

  void AttachRegisters(const uint32_t *r) override { calls.push_back(Op::AttachRegisters); regs = r; }
  // Copies the two pointers, not the palettes: p itself need not outlive the call, but the memory
  // behind its entries must while a test reads through palette.
  void AttachPalette(const uint32_t *const p[2]) override
  {
    calls.push_back(Op::AttachPalette);
    palette[0] = p[0];
    palette[1] = p[1];
  }
  void AttachVRAM(const uint32_t *v) override { calls.push_back(Op::AttachVRAM); vram = v; }
  void BeginFrame() override { calls.push_back(Op::BeginFrame); }
  void BeginLayerFrame() override { calls.push_back(Op::BeginLayerFrame); }
  void DrawBottomLayers() override { calls.push_back(Op::DrawBottomLayers); }
  void DrawTopLayers() override { calls.push_back(Op::DrawTopLayers); }
  void EndFrame() override { calls.push_back(Op::EndFrame); }

  std::vector<Op> calls;
  const uint32_t *regs = nullptr;
  const uint32_t *palette[2] = { nullptr, nullptr };
  const uint32_t *vram = nullptr;
};

#endif
