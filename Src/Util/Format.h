#ifndef INCLUDED_UTIL_FORMAT_H
#define INCLUDED_UTIL_FORMAT_H

// Text and number helpers shared by the logger, the configuration readers and
// the game loader (implemented in Format.cpp). Text is handled byte-wise in
// the "C" locale: only ASCII letters have case, and white space is blank, tab,
// line feed, vertical tab, form feed and carriage return.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <sstream>
#include <string>
#include <vector>

namespace Util
{
  // True for blank, tab, line feed, vertical tab, form feed, carriage return.
  inline bool IsSpace(char c)
  {
    return c == ' ' || (c >= '\t' && c <= '\r');
  }

  std::string ToLower(const std::string &str);
  std::string Trim(const std::string &str);

  // 0 when equal ignoring ASCII case, else the difference of the first pair of
  // lower-cased bytes that differ.
  int Stricmp(const char *s1, const char *s2);

  // "0x" followed by exactly `digits` lower-case hexadecimal digits.
  std::string Hex(uint64_t value, size_t digits);
  std::string Hex(uint64_t value);
  std::string Hex(uint32_t value);
  std::string Hex(uint16_t value);
  std::string Hex(uint8_t value);

  // Parses "0x..." / "+0x..." / "-0x..." hexadecimal (keeping the low digits
  // that fit T) or else decimal (clamped to the limits of T). Defined for
  // int32_t, uint32_t and uint64_t.
  template <typename T>
  T ParseInteger(const std::string &str);

  // Decimal reading alone: leading white space, optional sign, digits up to
  // the first other byte; clamped to the limits of T (for the unsigned types
  // a '-' negates modulo 2^width).
  template <typename T>
  T ParseDecimal(const std::string &str);

  extern template int32_t ParseInteger<int32_t>(const std::string &);
  extern template uint32_t ParseInteger<uint32_t>(const std::string &);
  extern template uint64_t ParseInteger<uint64_t>(const std::string &);
  extern template int32_t ParseDecimal<int32_t>(const std::string &);
  extern template uint32_t ParseDecimal<uint32_t>(const std::string &);
  extern template uint64_t ParseDecimal<uint64_t>(const std::string &);

  // An in-memory text stream, written with << and read like a stream. When
  // constructed with a text, that text is the separator for Join or the text
  // that Split splits.
  class TextBuilder
  {
  public:
    TextBuilder() = default;
    explicit TextBuilder(const std::string &text);

    template <typename T>
    TextBuilder &operator<<(const T &value)
    {
      m_stream << value;
      return *this;
    }

    template <typename T>
    TextBuilder &operator>>(T &value)
    {
      m_stream >> value;
      return *this;
    }

    // The whole text, read or not.
    std::string str() const { return m_stream.str(); }

    // Replaces the text (the separator) by the elements joined with it.
    TextBuilder &Join(const std::vector<std::string> &items);

    // The pieces of the text (up to its first NUL) between occurrences of
    // the separator, empty pieces kept; the empty text gives one empty piece.
    std::vector<std::string> Split(char separator) const;

    // Writes the text not yet read; an empty builder writes nothing and
    // leaves the stream's state alone.
    friend std::ostream &operator<<(std::ostream &os, TextBuilder &builder);

  private:
    std::stringstream m_stream;
  };

  std::ostream &operator<<(std::ostream &os, TextBuilder &builder);

  // In-place byte swap of every whole 16-bit / 32-bit word of a buffer;
  // trailing bytes that do not fill a word are left alone.
  void FlipEndian16(void *buffer, size_t length);
  void FlipEndian32(void *buffer, size_t length);
}

#endif
