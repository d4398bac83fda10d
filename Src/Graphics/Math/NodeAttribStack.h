#ifndef INCLUDED_GRAPHICS_MATH_NODEATTRIBSTACK_H
#define INCLUDED_GRAPHICS_MATH_NODEATTRIBSTACK_H

// CNodeAttribStack: the attributes a culling node hands down to what lies
// below it (texture offsets and page, bounding-box state, model scale), with
// a bounded save stack that the scene walk pushes and pops per node.

#include <cstddef>
#include <vector>

struct NodeAttribs
{
  int texOffsetX = 0;
  int texOffsetY = 0;
  int page = 0;
  int boxState = 2;       // 0 inside, 1 outside, 2 partly inside, 3 no box
  float modelScale = 1.0f;
};

class CNodeAttribStack
{
public:
  // Entries that Push can save; a push beyond this is refused.
  static constexpr size_t kMaxSaved = 128;

  CNodeAttribStack();

  // Saves a copy of the top; false (nothing saved) when the stack is full.
  bool Push();
  // The top becomes the last saved entry, which is removed; false when none.
  bool Pop();
  // True when no further entry can be saved: the walk's depth limit, so that
  // a node is never entered without room to save its attributes.
  bool StackLimit() const { return m_stack.size() >= kMaxSaved; }
  // Top back to (0, 0, 0, 2, 1.0); saved entries forgotten.
  void Reset();

  NodeAttribs &Top() { return m_top; }
  const NodeAttribs &Top() const { return m_top; }
  size_t SavedCount() const { return m_stack.size(); }

private:
  NodeAttribs m_top;
  std::vector<NodeAttribs> m_stack;
};

#endif
