/*
 * Marks the walk as stopped and logs the first limit reached; later stops stay silent until
 * BeginFrame.
 */
#include "Graphics/Real3DFormat/WalkBudget.h"

#include "Util/Logger.h"

#include <cstdio>

namespace Real3DFormat
{
  void CWalkBudget::Stop(const char *what)
  {
    m_stopped = true;
    if (m_reported)
      return;
    m_reported = true;
    ErrorLog("The 3D scene walk stopped at its limit of %s in one frame; the rest of the scene is not drawn.", what);
  }

  void CWalkBudget::StopAtSteps()
  {
    // Twenty digits, the word and the terminator take 27 characters.
    char text[40];
    std::snprintf(text, sizeof(text), "%llu steps", static_cast<unsigned long long>(m_limit));
    Stop(text);
  }
}
