/*
 * Holds the current attributes apart from the vector of saved copies, so a full stack means 128
 * saved entries plus the top.
 */
#include "Graphics/Math/NodeAttribStack.h"

CNodeAttribStack::CNodeAttribStack()
{
  m_stack.reserve(kMaxSaved);
}

bool CNodeAttribStack::Push()
{
  if (StackLimit())
    return false;
  m_stack.push_back(m_top);
  return true;
}

bool CNodeAttribStack::Pop()
{
  if (m_stack.empty())
    return false;
  m_top = m_stack.back();
  m_stack.pop_back();
  return true;
}

void CNodeAttribStack::Reset()
{
  m_top = NodeAttribs{};
  m_stack.clear();
}
