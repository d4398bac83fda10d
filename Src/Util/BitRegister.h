#ifndef INCLUDED_UTIL_BITREGISTER_H
#define INCLUDED_UTIL_BITREGISTER_H

// A bit string of any length, one byte per bit, for the serial test port's
// shift registers (BitRegister.cpp). Position 0 is the leftmost bit, the most
// significant when the bits are read as a number. The no-data value (0 unless
// set) is what reads beyond the end and shifts out of an empty register give.
//
// Text forms: hexadecimal after "$" or (in texts longer than 2 characters)
// "0x"/"0X", 4 bits per digit, a non-digit giving 0000; otherwise binary after
// "%", "0b"/"0B" (texts longer than 2) or no prefix, '0' giving 0 and any other
// character 1.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class BitRegister
{
public:
  BitRegister() = default;
  explicit BitRegister(size_t count);
  BitRegister(size_t count, unsigned value);

  size_t Size() const { return m_bits.size(); }
  bool Empty() const { return m_bits.empty(); }

  // Shifts the bits one place right (left) and returns the bit shifted out;
  // the given bit enters at the left (right). An empty register gives the
  // no-data value and stays empty.
  uint8_t PushBitLeft(unsigned bit);
  uint8_t PushBitRight(unsigned bit);

  // The bits as a number (the last 64 of a longer register); 0 when empty.
  uint64_t GetValue() const;
  // count bits from position on; 0 when they do not all lie in the register.
  uint64_t GetValue(size_t position, size_t count) const;

  // Writes the text's bits from position on, dropping those beyond the end.
  void SetBits(size_t position, const std::string &text);
  // Resizes to the text's number of bits and writes them from position 0.
  void SetBits(const std::string &text);

  uint8_t GetBit(size_t position) const;
  void SetBit(size_t position, unsigned bit);
  uint8_t GetLeftmost() const;
  uint8_t GetRightmost() const;

  void ShiftRight(size_t count);
  void ShiftLeft(size_t count);
  void InsertLeft(unsigned bit);
  void InsertRight(unsigned bit);
  uint8_t PopLeft();
  uint8_t PopRight();
  void RemoveLeft(size_t count);
  void RemoveRight(size_t count);

  void SetZeros(size_t count);
  void SetOnes(size_t count);
  void ClearAll();
  void SetAll();
  void Clear();
  void SetNoDataValue(unsigned bit);

  std::string AsBinaryText() const;
  std::string AsHexText() const;

private:
  std::vector<uint8_t> m_bits;
  uint8_t m_noDataValue = 0;
};

// "[ empty ]", or "[ <size>: <hexadecimal text> ]".
std::ostream &operator<<(std::ostream &os, const BitRegister &reg);

#endif
