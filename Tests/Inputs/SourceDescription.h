#ifndef INCLUDED_TESTS_INPUTS_SOURCEDESCRIPTION_H
#define INCLUDED_TESTS_INPUTS_SOURCEDESCRIPTION_H

// Describes a source tree as text, naming the system's cached device sources
// "key(dev,NAME)", "mouse(dev,part)" and "joy(dev,part)" (dev * for any
// device), combinations "OR(..)" / "AND(..)", negations "!x", the empty
// source "EMPTY" and null "null"; parses mappings to such text.

#include "Inputs/InputSystem.h"

#include <algorithm>
#include <map>
#include <string>

class SourceNamer
{
public:
  // Every cached device source of the system gets its name (the caches are
  // filled for it).
  explicit SourceNamer(CInputSystem &system, int keyboards, int mice, int joysticks)
    : m_system(system)
  {
    for (int d = -1; d < std::max(keyboards, 0); ++d)
      for (int k = 0; k < NUM_VALID_KEYS; ++k)
        if (const char *name = system.KeyNameOf(k))
          Name(system.GetKeySource(d, k), "key(" + Dev(d) + "," + name + ")");
    for (int d = -1; d < std::max(mice, 0); ++d)
      for (int p = 0; p < NUM_MOUSE_PARTS; ++p)
        Name(system.GetMouseSource(d, p), "mouse(" + Dev(d) + "," + std::to_string(p) + ")");
    for (int d = -1; d < std::max(joysticks, 0); ++d)
      for (int p = 0; p < NUM_JOY_PARTS; ++p)
        Name(system.GetJoySource(d, p), "joy(" + Dev(d) + "," + std::to_string(p) + ")");
  }

  std::string Describe(CInputSource *s) const
  {
    if (s == nullptr)
      return "null";
    if (s == m_system.GetEmptySource())
      return "EMPTY";
    auto it = m_names.find(s);
    if (it != m_names.end())
      return it->second;
    if (auto *multi = dynamic_cast<CMultiInputSource *>(s))
    {
      std::string text = multi->IsOr() ? "OR(" : "AND(";
      for (size_t i = 0; i < multi->Members().size(); ++i)
        text += (i ? "," : "") + Describe(multi->Members()[i]);
      return text + ")";
    }
    if (auto *neg = dynamic_cast<CNegInputSource *>(s))
      return "!" + Describe(neg->Wrapped());
    return "unknown";
  }

  // Parses the mapping and describes the tree; a tree is held once and let
  // go again, so that what the parse made is freed.
  std::string Parse(const char *mapping, bool fullAxisOnly) const
  {
    CInputSource *s = m_system.ParseSource(mapping, fullAxisOnly);
    std::string text = Describe(s);
    if (s)
    {
      s->Acquire();
      s->Release();
    }
    return text;
  }

private:
  static std::string Dev(int d) { return d < 0 ? "*" : std::to_string(d); }

  void Name(CInputSource *s, const std::string &name)
  {
    if (s != m_system.GetEmptySource() && !m_names.count(s))
      m_names[s] = name;
  }

  CInputSystem &m_system;
  std::map<CInputSource *, std::string> m_names;
};

#endif
