#ifndef INCLUDED_TESTS_FAKES_FAKERENDER3D_H
#define INCLUDED_TESTS_FAKES_FAKERENDER3D_H

// A recording IRender3D for device and board tests: every call is kept in
// order with its arguments and the thread that made it, AttachMemory's
// pointers and the last step and shading options are remembered, and the
// line-of-sight values and Init's result are whatever the test sets.
// Header-only.
//
// Like a real renderer it takes no lock except around the line-of-sight
// values, which ReadLineOfSight may read from the board's thread: any other
// call made from a board thread while the test draws is a data race that
// ThreadSanitizer reports, and the recorded thread shows it in any build.

#include "Graphics/IRender3D.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class FakeRender3D : public IRender3D
{
public:
  enum class Op
  {
    RenderFrame,
    BeginFrame,
    EndFrame,
    UploadTextures,
    AttachMemory,
    SetStep,
    Init,
    SetSunClamp,
    SetSignedShading,
    ReadLineOfSight
  };

  // One call of the drawing side (every operation but ReadLineOfSight).
  // args holds the unsigned arguments in order (UploadTextures: level, x, y,
  // width, height; Init: the six geometry values); value the int (SetStep's
  // step); flag the bool; thread the caller.
  struct Call
  {
    Op op;
    std::array<unsigned, 6> args{};
    int value = 0;
    bool flag = false;
    std::thread::id thread{};
  };

  struct Upload
  {
    unsigned level, x, y, width, height;
    bool operator==(const Upload &) const = default;
  };

  // What the test wants the renderer to answer (set before a board thread
  // reads it).
  std::array<float, 4> lineOfSight{};
  Result initResult = OK;

  void RenderFrame() override { Record({Op::RenderFrame}); }
  void BeginFrame() override { Record({Op::BeginFrame}); }
  void EndFrame() override { Record({Op::EndFrame}); }

  void UploadTextures(unsigned level, unsigned x, unsigned y, unsigned width, unsigned height) override
  {
    Call c{Op::UploadTextures};
    c.args = {level, x, y, width, height, 0};
    Record(c);
  }

  void AttachMemory(const uint32_t *cullingRAMLow, const uint32_t *cullingRAMHigh, const uint32_t *polygonRAM,
                    const uint32_t *vrom, const uint16_t *textureRAM) override
  {
    this->cullingRAMLow = cullingRAMLow;
    this->cullingRAMHigh = cullingRAMHigh;
    this->polygonRAM = polygonRAM;
    this->vrom = vrom;
    this->textureRAM = textureRAM;
    Record({Op::AttachMemory});
  }

  void SetStep(int step) override
  {
    Call c{Op::SetStep};
    c.value = step;
    Record(c);
    this->step = step;
  }

  Result Init(unsigned xOffset, unsigned yOffset, unsigned xRes, unsigned yRes, unsigned totalXRes,
              unsigned totalYRes) override
  {
    Call c{Op::Init};
    c.args = {xOffset, yOffset, xRes, yRes, totalXRes, totalYRes};
    Record(c);
    return initResult;
  }

  void SetSunClamp(bool enable) override
  {
    Call c{Op::SetSunClamp};
    c.flag = enable;
    Record(c);
    sunClamp = enable;
  }

  void SetSignedShading(bool enable) override
  {
    Call c{Op::SetSignedShading};
    c.flag = enable;
    Record(c);
    signedShading = enable;
  }

  float ReadLineOfSight(int layer) override
  {
    std::lock_guard<std::mutex> lock(m_lineOfSightMutex);
    m_lineOfSightReads.push_back(layer);
    return (layer >= 0 && layer < 4) ? lineOfSight[size_t(layer)] : 0.0f;
  }

  // The recorded calls of the drawing side, in order.
  std::vector<Call> Calls() const { return m_calls; }

  // The layers ReadLineOfSight was asked for, in order.
  std::vector<int> LineOfSightReads() const
  {
    std::lock_guard<std::mutex> lock(m_lineOfSightMutex);
    return m_lineOfSightReads;
  }

  // Whether every drawing-side call came from `thread`.
  bool AllCallsFrom(std::thread::id thread) const
  {
    for (const Call &c : m_calls)
    {
      if (c.thread != thread)
        return false;
    }
    return true;
  }

  std::vector<Op> Ops() const
  {
    std::vector<Op> ops;
    for (const Call &c : Calls())
      ops.push_back(c.op);
    return ops;
  }

  size_t Count(Op op) const
  {
    size_t n = 0;
    for (const Call &c : Calls())
      n += (c.op == op) ? 1 : 0;
    return n;
  }

  // The UploadTextures calls, in order.
  std::vector<Upload> Uploads() const
  {
    std::vector<Upload> uploads;
    for (const Call &c : Calls())
    {
      if (c.op == Op::UploadTextures)
        uploads.push_back({c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]});
    }
    return uploads;
  }

  void Clear()
  {
    m_calls.clear();
    std::lock_guard<std::mutex> lock(m_lineOfSightMutex);
    m_lineOfSightReads.clear();
  }

  // Remembered state (as of the last call of each kind).
  const uint32_t *cullingRAMLow = nullptr;
  const uint32_t *cullingRAMHigh = nullptr;
  const uint32_t *polygonRAM = nullptr;
  const uint32_t *vrom = nullptr;
  const uint16_t *textureRAM = nullptr;
  int step = 0;
  bool sunClamp = true;
  bool signedShading = true;

private:
  void Record(Call c)
  {
    c.thread = std::this_thread::get_id();
    m_calls.push_back(c);
  }

  std::vector<Call> m_calls;
  mutable std::mutex m_lineOfSightMutex;
  std::vector<int> m_lineOfSightReads;
};

#endif
