#ifndef INCLUDED_NETWORK_HOSTWORD_H
#define INCLUDED_NETWORK_HOSTWORD_H

// Host-order values at any byte offset of the boards' memory (which need
// not be aligned for the type).

#include <cstdint>
#include <cstring>

namespace HostWord
{
  template <typename T>
  inline T Load(const uint8_t *p)
  {
    T v;
    std::memcpy(&v, p, sizeof(v));
    return v;
  }

  template <typename T>
  inline void Store(uint8_t *p, T v)
  {
    std::memcpy(p, &v, sizeof(v));
  }
}

#endif
