#ifndef INCLUDED_TESTS_FRONTEND_FRONTENDTESTSUPPORT_H
#define INCLUDED_TESTS_FRONTEND_FRONTENDTESTSUPPORT_H

// Helpers of the front-end tests: a configuration node written out as one
// line per setting with its stored type, so that tables can compare whole
// layers, and an environment variable set for one scope.

#include "Util/NewConfig.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace FrontendTest
{
  // "Key=<type>:<value>" with type s (text), b (bool), f (float), i (int),
  // u (unsigned), or "Key=<none>" for a setting without value.
  inline std::string Describe(const Util::Config::Node &setting)
  {
    auto value = setting.GetValue();
    if (!value)
      return setting.Key() + "=<none>";
    const char *type = value->Is<std::string>() ? "s"
                       : value->Is<bool>()      ? "b"
                       : value->Is<float>()     ? "f"
                       : value->Is<int>()       ? "i"
                       : value->Is<unsigned>()  ? "u"
                                                : "?";
    return setting.Key() + "=" + type + ":" + value->ConvertTo<std::string>();
  }

  // Every top-level setting in tree order.
  inline std::vector<std::string> DescribeAll(const Util::Config::Node &config)
  {
    std::vector<std::string> out;
    for (const Util::Config::Node &setting : config)
      out.push_back(Describe(setting));
    return out;
  }

  // Sets an environment variable for one scope (the program inherits it).
  class ScopedEnv
  {
  public:
    ScopedEnv(const char *name, const std::string &value) : m_name(name)
    {
      if (const char *old = getenv(name))
        m_old = old;
      setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
      if (m_old)
        setenv(m_name, m_old->c_str(), 1);
      else
        unsetenv(m_name);
    }

  private:
    const char *m_name;
    std::optional<std::string> m_old;
  };
}

#endif
