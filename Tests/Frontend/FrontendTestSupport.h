#ifndef INCLUDED_TESTS_FRONTEND_FRONTENDTESTSUPPORT_H
#define INCLUDED_TESTS_FRONTEND_FRONTENDTESTSUPPORT_H

// Helpers of the front-end tests: a configuration node written out as one
// line per setting with its stored type, so that tables can compare whole
// layers.

#include "Util/NewConfig.h"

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
}

#endif
