#ifndef INCLUDED_GRAPHICS_REAL3DFORMAT_WALKBUDGET_H
#define INCLUDED_GRAPHICS_REAL3DFORMAT_WALKBUDGET_H

// The work one frame's scene walk may do, shared by both 3D renderers. Every
// read of the walk costs steps: a viewport, a culling node (also one that the
// walk then refuses for its depth), a pointer-list word, an indirect child's
// pointer word, a model reference, and the models it scans or converts (their
// words; a step per polygon for the legacy renderer's conversion, which its
// own polygon budgets bound). Whatever the memories hold, a frame's walk thus
// ends after at most kFrameSteps steps and draws what it reached.
//
// The walk's other limits (nodes, viewports, vertices) stop it through Stop
// as well, so that one line per frame reports that the walk stopped.

#include <cstdint>

namespace Real3DFormat
{
  class CWalkBudget
  {
  public:
    static constexpr uint64_t kFrameSteps = uint64_t(1) << 23;

    explicit CWalkBudget(uint64_t limit = kFrameSteps) : m_limit(limit) {}

    // A new frame: nothing spent, nothing reported.
    void BeginFrame()
    {
      m_used = 0;
      m_stopped = false;
      m_reported = false;
    }

    // Takes `steps` steps. When fewer are left the budget is spent from then
    // on, the walk is stopped (reported once) and the result is false.
    bool Take(uint64_t steps = 1)
    {
      if (m_limit - m_used < steps)
      {
        m_used = m_limit;
        StopAtSteps();
        return false;
      }
      m_used += steps;
      return true;
    }

    bool Spent() const { return m_used >= m_limit; }

    // Steps taken this frame, and the frame's limit.
    uint64_t Used() const { return m_used; }
    uint64_t Limit() const { return m_limit; }

    // The walk stopped at the named limit ("262144 culling nodes"): logs
    // once per frame that the rest of the scene is not drawn.
    void Stop(const char *what);

    // Whether this frame's walk stopped at one of its limits.
    bool Stopped() const { return m_stopped; }

  private:
    void StopAtSteps();

    uint64_t m_limit;
    uint64_t m_used = 0;
    bool m_stopped = false;
    bool m_reported = false;
  };
}

#endif
