#include "Util/GenericValue.h"
#include "Util/Format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace Util
{
  std::string PrintedForm(const std::string &value) { return value; }
  std::string PrintedForm(bool value) { return value ? "1" : "0"; }
  std::string PrintedForm(int value) { return std::to_string(value); }
  std::string PrintedForm(unsigned int value) { return std::to_string(value); }

  std::string PrintedForm(float value)
  {
    // %g with 6 significant digits, or more when 6 would not read back to the
    // same float (9 always do).
    char text[32];
    for (int precision = 6; precision <= 9; ++precision)
    {
      snprintf(text, sizeof(text), "%.*g", precision, double(value));
      if (precision == 9 || std::isnan(value) || strtof(text, nullptr) == value)
        break;
    }
    return text;
  }

  namespace
  {
    // Text to float: leading white space skipped, decimal or exponent
    // notation, reading stops where the number cannot continue; no number
    // gives 0.
    float ParseFloat(const std::string &text)
    {
      size_t i = 0;
      while (i < text.size() && IsSpace(text[i]))
        ++i;
      if (i < text.size() && text[i] == '+' && !(i + 1 < text.size() && text[i + 1] == '-'))
        ++i;
      const char *first = text.data() + i;
      const char *last = text.data() + text.size();
      float value = 0.0f;
      auto result = std::from_chars(first, last, value, std::chars_format::general);
      if (result.ec == std::errc::result_out_of_range)
      {
        // Beyond float's range: the nearest representable value (infinity or 0).
        double wide = 0.0;
        auto wideResult = std::from_chars(first, last, wide, std::chars_format::general);
        if (wideResult.ec == std::errc())
          return float(wide);
        return strtof(std::string(first, result.ptr).c_str(), nullptr);
      }
      return result.ec == std::errc() ? value : 0.0f;
    }

    // Text to bool: the words true/on/yes and false/off/no in any case, else
    // a decimal integer (non-zero is true); no number is false.
    bool ParseBool(const std::string &text)
    {
      static const char *const kTrue[] = { "true", "on", "yes" };
      static const char *const kFalse[] = { "false", "off", "no" };
      for (const char *word : kTrue)
        if (Stricmp(text.c_str(), word) == 0)
          return true;
      for (const char *word : kFalse)
        if (Stricmp(text.c_str(), word) == 0)
          return false;
      size_t i = 0;
      while (i < text.size() && IsSpace(text[i]))
        ++i;
      if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
      for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (text[i] != '0')
          return true;
      return false;
    }

    // Float to an integer type: truncated toward zero; beyond the range the
    // nearest limit; for the unsigned types a negative number wraps modulo
    // 2^width as the decimal reading does (-1 gives the largest value); NaN 0.
    template <typename T>
    T FloatToInteger(float value)
    {
      if (std::isnan(value))
        return 0;
      const double t = std::trunc(double(value));
      constexpr double kMax = double(std::numeric_limits<T>::max());
      if constexpr (std::is_signed_v<T>)
      {
        constexpr double kMin = double(std::numeric_limits<T>::min());
        if (t >= kMax)
          return std::numeric_limits<T>::max();
        if (t <= kMin)
          return std::numeric_limits<T>::min();
        return T(t);
      }
      else
      {
        const double magnitude = std::fabs(t);
        if (magnitude >= kMax)
          return std::numeric_limits<T>::max();
        const T m = T(magnitude);
        return t < 0 ? T(T(0) - m) : m;
      }
    }

    // Integer to integer: unsigned targets wrap negative numbers modulo
    // 2^width; a signed target clamps what it cannot hold.
    template <typename T, typename S>
    T IntegerToInteger(S value)
    {
      if constexpr (std::is_signed_v<T>)
      {
        if constexpr (!std::is_signed_v<S>)
        {
          if (value > S(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        }
        return T(value);
      }
      else
      {
        return T(value);  // modular, sign-extended for negative signed values
      }
    }

    template <typename T>
    T ToInteger(const GenericValue &v)
    {
      if (v.Is<std::string>())
        return ParseInteger<T>(v.Value<std::string>());
      if (v.Is<bool>())
        return v.Value<bool>() ? 1 : 0;
      if (v.Is<float>())
        return FloatToInteger<T>(v.Value<float>());
      if (v.Is<int>())
        return IntegerToInteger<T>(int64_t(v.Value<int>()));
      if (v.Is<unsigned int>())
        return IntegerToInteger<T>(uint64_t(v.Value<unsigned int>()));
      std::ostringstream os;
      v.Serialize(os);
      return ParseDecimal<T>(os.str());
    }
  }

  template <>
  std::string GenericValue::ConvertTo<std::string>() const
  {
    if (Is<std::string>())
      return Value<std::string>();
    if (Is<bool>())
      return PrintedForm(Value<bool>());
    if (Is<float>())
      return PrintedForm(Value<float>());
    if (Is<int>())
      return PrintedForm(Value<int>());
    if (Is<unsigned int>())
      return PrintedForm(Value<unsigned int>());
    std::ostringstream os;
    Serialize(os);
    return os.str();
  }

  template <>
  bool GenericValue::ConvertTo<bool>() const
  {
    if (Is<bool>())
      return Value<bool>();
    if (Is<std::string>())
      return ParseBool(Value<std::string>());
    if (Is<float>())
      return FloatToInteger<int64_t>(Value<float>()) != 0;
    if (Is<int>())
      return Value<int>() != 0;
    if (Is<unsigned int>())
      return Value<unsigned int>() != 0;
    return ParseBool(ConvertTo<std::string>());
  }

  template <>
  float GenericValue::ConvertTo<float>() const
  {
    if (Is<float>())
      return Value<float>();
    if (Is<std::string>())
      return ParseFloat(Value<std::string>());
    if (Is<bool>())
      return Value<bool>() ? 1.0f : 0.0f;
    if (Is<int>())
      return float(Value<int>());
    if (Is<unsigned int>())
      return float(Value<unsigned int>());
    return ParseFloat(ConvertTo<std::string>());
  }

  template <>
  int GenericValue::ConvertTo<int>() const
  {
    return Is<int>() ? Value<int>() : ToInteger<int32_t>(*this);
  }

  template <>
  unsigned int GenericValue::ConvertTo<unsigned int>() const
  {
    return Is<unsigned int>() ? Value<unsigned int>() : ToInteger<uint32_t>(*this);
  }

  template <>
  uint64_t GenericValue::ConvertTo<uint64_t>() const
  {
    return ToInteger<uint64_t>(*this);
  }
}
