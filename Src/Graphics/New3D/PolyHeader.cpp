#include "Graphics/New3D/PolyHeader.h"

namespace New3D
{
  bool CPolygonHeader::NextPoly()
  {
    if (m_h.IsLast() || m_h.EndsModel())
      return false;
    Set(m_pos.Offset(m_h.Words()));
    return true;
  }

  int CPolygonHeader::NumTrianglesTotal() const
  {
    CPolygonHeader p(*this);
    if (p.EndOfModel())
      return 0;
    int count = 0;
    do
    {
      // A header cut off by the region's end reads as an end marker.
      if (p.EndOfModel())
        break;
      count += p.NumVerts() == 4 ? 2 : 1;
    } while (p.NextPoly());
    return count;
  }

  uint64_t CPolygonHeader::StateHash() const
  {
    const uint64_t w0 = m_h.word[0];
    const uint64_t w1 = m_h.word[1];
    const uint64_t w2 = m_h.word[2];
    const uint64_t w3 = m_h.word[3];
    const uint64_t w4 = m_h.word[4];
    const uint64_t w5 = m_h.word[5];
    const uint64_t w6 = m_h.word[6];

    uint64_t key = 0;
    key |= w3 & 0xFF;                              // texture size codes, repeat bits
    key |= ((w5 >> 7) & 1) << 8;                   // texture x bit 5
    key |= (w4 & 0x1F) << 9;                       // texture x bits 6-10
    key |= (w5 & 0x1F) << 14;                      // texture y bits 5-9
    key |= ((w4 >> 6) & 3) << 19;                  // texture page, colour translator
    key |= ((w1 >> 4) & 1) << 21;                  // double-sided
    key |= ((w6 >> 31) & 1) << 22;                 // alpha test
    key |= (((w6 >> 23) & 1) ^ 1) << 23;           // translucent
    key |= (w2 & 0xFF) << 24;                      // mirror, micro-texture
    key |= ((w0 >> 7) & 1) << 32;                  // specular
    key |= ((w1 >> 3) & 1) << 33;                  // smooth shading
    key |= ((w1 >> 5) & 1) << 34;                  // fixed shading
    key |= ((w0 >> 26) & 0x3F) << 35;              // specular value
    key |= (w6 & 0x3FFFF) << 41;                   // word 6 bits 0-17
    return key;
  }
}
