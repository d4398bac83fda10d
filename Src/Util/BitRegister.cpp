/*
 * Keeps a row of bits in a vector, one byte per bit, and shifts, edits and converts it to and from
 * numbers and text. The front of the vector is the left end throughout. Given bits pass through
 * AsBit and the fills use 0, 1 or the no-data value, so a stored byte is 0 or 1; the number and
 * hexadecimal conversions rely on this when they OR the bytes in directly. Both SetBits forms
 * share the prefix helpers, which decide how a text is read.
 */
#include "Util/BitRegister.h"

#include <algorithm>

namespace
{
  uint8_t AsBit(unsigned value)
  {
    return value ? 1 : 0;
  }

  bool IsHexText(const std::string &text)
  {
    if (text.size() >= 2 && text[0] == '$')
      return true;
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  }

  // Call only after IsHexText accepted the text: it reads text[0] unchecked and takes anything but
  // '$' for a two-character prefix.
  size_t HexPrefixLength(const std::string &text)
  {
    return text[0] == '$' ? 1 : 2;
  }

  size_t BinaryPrefixLength(const std::string &text)
  {
    if (!text.empty() && text[0] == '%')
      return 1;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B'))
      return 2;
    return 0;
  }

  unsigned HexDigit(char c)
  {
    if (c >= '0' && c <= '9')
      return unsigned(c - '0');
    if (c >= 'a' && c <= 'f')
      return unsigned(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
      return unsigned(c - 'A' + 10);
    return 0;
  }

  // Must agree with the loops in SetBits, because the resizing form allots this many places before
  // writing: "$A5" gives 8, "%101" and "101" give 3.
  size_t TextBitCount(const std::string &text)
  {
    if (IsHexText(text))
      return 4 * (text.size() - HexPrefixLength(text));
    return text.size() - BinaryPrefixLength(text);
  }
}

BitRegister::BitRegister(size_t count)
  : m_bits(count, 0)
{
}

BitRegister::BitRegister(size_t count, unsigned value)
  : m_bits(count, AsBit(value))
{
}

// Saves the outgoing bit before the move overwrites it: 1011 with 0 pushed becomes 0101 and
// returns 1.
uint8_t BitRegister::PushBitLeft(unsigned bit)
{
  if (m_bits.empty())
    return m_noDataValue;
  uint8_t out = m_bits.back();
  // Source and destination overlap and the bits move towards the end, so the copy runs from the
  // back; a forward copy would spread the first bit over the whole register.
  std::copy_backward(m_bits.begin(), m_bits.end() - 1, m_bits.end());
  m_bits[0] = AsBit(bit);
  return out;
}

uint8_t BitRegister::PushBitRight(unsigned bit)
{
  if (m_bits.empty())
    return m_noDataValue;
  uint8_t out = m_bits.front();
  std::copy(m_bits.begin() + 1, m_bits.end(), m_bits.begin());
  m_bits.back() = AsBit(bit);
  return out;
}

uint64_t BitRegister::GetValue() const
{
  uint64_t value = 0;
  // The bits 101 build up as 1, 2, 5. Beyond 64 bits the earliest ones drop off the top.
  for (uint8_t bit : m_bits)
    value = (value << 1) | bit;
  return value;
}

uint64_t BitRegister::GetValue(size_t position, size_t count) const
{
  // Compares by subtraction because position + count could wrap around; the first test keeps the
  // subtraction itself from wrapping. With 8 bits, position 6 and count 3 fail, as 3 > 2.
  if (position > m_bits.size() || count > m_bits.size() - position)
    return 0;
  uint64_t value = 0;
  for (size_t i = position; i < position + count; ++i)
    value = (value << 1) | m_bits[i];
  return value;
}

void BitRegister::SetBits(size_t position, const std::string &text)
{
  if (text.empty())
    return;
  auto put = [this](size_t at, unsigned bit) {
    // Checked for each bit, so a digit crossing the end still writes what fits: "$F" at position 2
    // of a 4-bit register sets positions 2 and 3.
    if (at < m_bits.size())
      m_bits[at] = AsBit(bit);
  };
  if (IsHexText(text))
  {
    for (size_t i = HexPrefixLength(text); i < text.size(); ++i, position += 4)
    {
      unsigned digit = HexDigit(text[i]);
      // The digit's highest bit goes to the lowest position: 'a' (10) writes 1, 0, 1, 0.
      for (unsigned k = 0; k < 4; ++k)
        put(position + k, (digit >> (3 - k)) & 1);
    }
  }
  else
  {
    for (size_t i = BinaryPrefixLength(text); i < text.size(); ++i, ++position)
      put(position, text[i] != '0');
  }
}

void BitRegister::SetBits(const std::string &text)
{
  m_bits.assign(TextBitCount(text), 0);
  SetBits(0, text);
}

uint8_t BitRegister::GetBit(size_t position) const
{
  return position < m_bits.size() ? m_bits[position] : m_noDataValue;
}

void BitRegister::SetBit(size_t position, unsigned bit)
{
  if (position < m_bits.size())
    m_bits[position] = AsBit(bit);
}

uint8_t BitRegister::GetLeftmost() const
{
  return m_bits.empty() ? m_noDataValue : m_bits.front();
}

uint8_t BitRegister::GetRightmost() const
{
  return m_bits.empty() ? m_noDataValue : m_bits.back();
}

void BitRegister::ShiftRight(size_t count)
{
  // Also keeps the iterator arithmetic below within the vector.
  if (count >= m_bits.size())
  {
    std::fill(m_bits.begin(), m_bits.end(), m_noDataValue);
    return;
  }
  std::copy_backward(m_bits.begin(), m_bits.end() - count, m_bits.end());
  std::fill(m_bits.begin(), m_bits.begin() + count, m_noDataValue);
}

void BitRegister::ShiftLeft(size_t count)
{
  if (count >= m_bits.size())
  {
    std::fill(m_bits.begin(), m_bits.end(), m_noDataValue);
    return;
  }
  std::copy(m_bits.begin() + count, m_bits.end(), m_bits.begin());
  std::fill(m_bits.end() - count, m_bits.end(), m_noDataValue);
}

void BitRegister::InsertLeft(unsigned bit)
{
  m_bits.insert(m_bits.begin(), AsBit(bit));
}

void BitRegister::InsertRight(unsigned bit)
{
  m_bits.push_back(AsBit(bit));
}

uint8_t BitRegister::PopLeft()
{
  if (m_bits.empty())
    return m_noDataValue;
  uint8_t bit = m_bits.front();
  m_bits.erase(m_bits.begin());
  return bit;
}

uint8_t BitRegister::PopRight()
{
  if (m_bits.empty())
    return m_noDataValue;
  uint8_t bit = m_bits.back();
  m_bits.pop_back();
  return bit;
}

void BitRegister::RemoveLeft(size_t count)
{
  // The clamp lets a count beyond the size empty the register instead of running past its end.
  m_bits.erase(m_bits.begin(), m_bits.begin() + std::min(count, m_bits.size()));
}

void BitRegister::RemoveRight(size_t count)
{
  m_bits.resize(m_bits.size() - std::min(count, m_bits.size()));
}

void BitRegister::SetZeros(size_t count)
{
  m_bits.assign(count, 0);
}

void BitRegister::SetOnes(size_t count)
{
  m_bits.assign(count, 1);
}

void BitRegister::ClearAll()
{
  std::fill(m_bits.begin(), m_bits.end(), 0);
}

void BitRegister::SetAll()
{
  std::fill(m_bits.begin(), m_bits.end(), 1);
}

void BitRegister::Clear()
{
  m_bits.clear();
}

void BitRegister::SetNoDataValue(unsigned bit)
{
  m_noDataValue = AsBit(bit);
}

std::string BitRegister::AsBinaryText() const
{
  std::string text;
  text.reserve(m_bits.size());
  for (uint8_t bit : m_bits)
    text += bit ? '1' : '0';
  return text;
}

std::string BitRegister::AsHexText() const
{
  if (m_bits.empty())
    return "";
  static const char kDigits[] = "0123456789abcdef";
  std::string text("0x");
  size_t i = 0;
  // Leftover bits go into the first digit so that the last digit ends at the rightmost bit:
  // 1011010110 splits into 10, 1101, 0110 and gives "0x2d6". Read back through SetBits, that text
  // makes 12 bits, not 10.
  size_t firstDigitBits = m_bits.size() % 4;
  if (firstDigitBits == 0)
    firstDigitBits = 4;
  while (i < m_bits.size())
  {
    size_t bits = (i == 0) ? firstDigitBits : 4;
    unsigned digit = 0;
    for (size_t k = 0; k < bits; ++k)
      digit = (digit << 1) | m_bits[i + k];
    text += kDigits[digit];
    i += bits;
  }
  return text;
}

std::ostream &operator<<(std::ostream &os, const BitRegister &reg)
{
  if (reg.Empty())
    return os << "[ empty ]";
  return os << "[ " << reg.Size() << ": " << reg.AsHexText() << " ]";
}
