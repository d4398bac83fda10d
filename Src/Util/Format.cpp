/*
 * Implements locale-independent text helpers, number parsing and printing, a small text stream and
 * byte swapping. ParseInteger handles well-formed hexadecimal itself and passes all other text to
 * ParseDecimal. TextBuilder keeps its text in one stringstream, which is at once the target of <<,
 * the separator Join consumes and the input of Split.
 */
#include "Util/Format.h"

#include <cstring>
#include <limits>
#include <ostream>
#include <type_traits>

namespace Util
{
  std::string ToLower(const std::string &str)
  {
    std::string result(str);
    for (char &c : result)
    {
      if (c >= 'A' && c <= 'Z')
        c = char(c - 'A' + 'a');
    }
    return result;
  }

  std::string Trim(const std::string &str)
  {
    size_t first = 0;
    while (first < str.size() && IsSpace(str[first]))
      ++first;
    size_t last = str.size();
    // For all-blank text `first` is already at the end, so this loop does not run and the result
    // is empty.
    while (last > first && IsSpace(str[last - 1]))
      --last;
    return str.substr(first, last - first);
  }

  static int LowerByte(char c)
  {
    // Through unsigned char, bytes from 0x80 up compare as 128 to 255 whether or not plain char is
    // signed.
    unsigned char b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') ? b - 'A' + 'a' : b;
  }

  int Stricmp(const char *s1, const char *s2)
  {
    for (size_t i = 0; ; ++i)
    {
      int x = LowerByte(s1[i]);
      int y = LowerByte(s2[i]);
      // Testing s1 alone is enough: when the bytes are equal, s2 ends here too, so neither string
      // is read past its NUL.
      if (x != y || s1[i] == '\0')
        return x - y;
    }
  }

  std::string Hex(uint64_t value, size_t digits)
  {
    static const char kDigits[] = "0123456789abcdef";
    std::string result("0x");
    result.reserve(2 + digits);
    for (size_t k = digits; k-- > 0; )
    {
      // Shifting a 64-bit value by 64 or more is undefined, so positions from 16 up print 0. Too
      // few digits drop the high part: 0x1234 with 2 digits gives "0x34".
      unsigned nibble = k < 16 ? unsigned(value >> (4 * k)) & 0xF : 0;
      result += kDigits[nibble];
    }
    return result;
  }

  std::string Hex(uint64_t value) { return Hex(value, 16); }
  std::string Hex(uint32_t value) { return Hex(uint64_t(value), 8); }
  std::string Hex(uint16_t value) { return Hex(uint64_t(value), 4); }
  std::string Hex(uint8_t value) { return Hex(uint64_t(value), 2); }

  static int HexDigitValue(char c)
  {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  }

  template <typename T>
  T ParseDecimal(const std::string &str)
  {
    using U = std::make_unsigned_t<T>;
    size_t i = 0;
    while (i < str.size() && IsSpace(str[i]))
      ++i;
    bool negative = false;
    if (i < str.size() && (str[i] == '+' || str[i] == '-'))
    {
      negative = str[i] == '-';
      ++i;
    }

    // Accumulate the magnitude without overflow, remembering when it grew
    // beyond anything T can hold.
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < str.size() && str[i] >= '0' && str[i] <= '9'; ++i)
    {
      unsigned digit = unsigned(str[i] - '0');
      // Tests before multiplying, since the product could wrap. After 1844674407370955161 a digit
      // 5 still fits, while a 6 sets the flag, which then decides the result whatever the
      // magnitude holds.
      if (magnitude > (kMax - digit) / 10)
        overflow = true;
      else
        magnitude = magnitude * 10 + digit;
    }

    if constexpr (std::is_signed_v<T>)
    {
      constexpr uint64_t kMaxPositive = uint64_t(std::numeric_limits<T>::max());
      if (negative)
      {
        // The negative side reaches one further: for int32_t the magnitude 2147483648 is still
        // valid.
        if (overflow || magnitude > kMaxPositive + 1)
          return std::numeric_limits<T>::min();
        // Negated as unsigned, because the magnitude of the minimum has no positive counterpart in
        // T.
        return T(U(0) - U(magnitude));
      }
      if (overflow || magnitude > kMaxPositive)
        return std::numeric_limits<T>::max();
      return T(magnitude);
    }
    else
    {
      if (overflow || magnitude > uint64_t(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
      // The clamp applies to the magnitude before the sign: for uint32_t "-1" gives 4294967295,
      // and so does "-5000000000".
      return negative ? T(T(0) - T(magnitude)) : T(magnitude);
    }
  }

  template <typename T>
  T ParseInteger(const std::string &str)
  {
    using U = std::make_unsigned_t<T>;
    // The prefix must stand at the very start with at least one character after it. " 0x10"
    // therefore goes to the decimal reading, which stops at the x and gives 0.
    size_t start = 0;
    if (str.size() > 2 && str[0] == '0' && (str[1] == 'x' || str[1] == 'X'))
      start = 2;
    else if (str.size() > 3 && (str[0] == '+' || str[0] == '-') && str[1] == '0' && (str[2] == 'x' || str[2] == 'X'))
      start = 3;
    if (start != 0)
    {
      U value = 0;
      bool allDigits = true;
      for (size_t i = start; i < str.size(); ++i)
      {
        int digit = HexDigitValue(str[i]);
        if (digit < 0)
        {
          allDigits = false;
          break;
        }
        // For 32-bit types "0x123456789" keeps 0x23456789; as int32_t "0xFFFFFFFF" becomes -1.
        value = U(U(value << 4) | U(digit));  // digits beyond the width of T drop out
      }
      // One bad character discards the whole hexadecimal reading: "0x1G" gives 0 from the decimal
      // reading, not 1.
      if (allDigits)
        return T(str[0] == '-' ? U(U(0) - value) : value);
    }
    return ParseDecimal<T>(str);
  }

  // The template bodies are visible only here, so another type needs an instantiation here before
  // callers can link.
  template int32_t ParseInteger<int32_t>(const std::string &);
  template uint32_t ParseInteger<uint32_t>(const std::string &);
  template uint64_t ParseInteger<uint64_t>(const std::string &);
  template int32_t ParseDecimal<int32_t>(const std::string &);
  template uint32_t ParseDecimal<uint32_t>(const std::string &);
  template uint64_t ParseDecimal<uint64_t>(const std::string &);

  //
  // TextBuilder
  //

  TextBuilder::TextBuilder(const std::string &text)
  {
    // Written with << rather than passed to the stream's constructor, so that later output is
    // appended instead of overwriting the text.
    m_stream << text;
  }

  TextBuilder &TextBuilder::Join(const std::vector<std::string> &items)
  {
    const std::string separator = m_stream.str();
    std::string joined;
    for (size_t i = 0; i < items.size(); ++i)
    {
      if (i > 0)
        joined += separator;
      joined += items[i];
    }
    m_stream.str(std::string());
    // Replacing the text does not reset error flags; after a read that hit the end, the << below
    // would write nothing.
    m_stream.clear();
    m_stream << joined;
    return *this;
  }

  std::vector<std::string> TextBuilder::Split(char separator) const
  {
    const std::string whole = m_stream.str();
    const std::string text = whole.substr(0, whole.find('\0'));
    // At least one piece is always returned, which Node::Add relies on when it takes the last one.
    std::vector<std::string> pieces;
    size_t begin = 0;
    while (true)
    {
      size_t end = text.find(separator, begin);
      if (end == std::string::npos)
      {
        pieces.push_back(text.substr(begin));
        break;
      }
      pieces.push_back(text.substr(begin, end - begin));
      begin = end + 1;
    }
    return pieces;
  }

  std::ostream &operator<<(std::ostream &os, TextBuilder &builder)
  {
    const std::string whole = builder.m_stream.str();
    // tellg gives -1 once reading has failed, and then nothing counts as unread. The read position
    // is not moved, so writing the builder twice repeats the text.
    std::streamoff readPos = builder.m_stream.tellg();
    size_t from = readPos < 0 ? whole.size() : size_t(readPos);
    if (from < whole.size())
      os.write(whole.data() + from, std::streamsize(whole.size() - from));
    return os;
  }

  //
  // Byte order
  //

  void FlipEndian16(void *buffer, size_t length)
  {
    uint8_t *bytes = static_cast<uint8_t *>(buffer);
    // Comparing i + 1 avoids length - 1, which would wrap for an empty buffer.
    for (size_t i = 0; i + 1 < length; i += 2)
    {
      uint8_t tmp = bytes[i];
      bytes[i] = bytes[i + 1];
      bytes[i + 1] = tmp;
    }
  }

  void FlipEndian32(void *buffer, size_t length)
  {
    uint8_t *bytes = static_cast<uint8_t *>(buffer);
    for (size_t i = 0; i + 3 < length; i += 4)
    {
      // Copied through a local word because the buffer need not be aligned; bytes 11 22 33 44
      // become 44 33 22 11.
      uint32_t word;
      memcpy(&word, bytes + i, 4);
      word = __builtin_bswap32(word);
      memcpy(bytes + i, &word, 4);
    }
  }
}
