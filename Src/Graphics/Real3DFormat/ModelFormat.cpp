/*
 * Decodes polygon headers and vertices from a model's words and steps from one polygon to the
 * next. Vertices shared with the previous polygon are not stored, so polygons vary in length and
 * each one's position follows from the header before it. CModelReader therefore loads a header,
 * hands out its stored vertices, then skips past them to the next header.
 */
#include "Graphics/Real3DFormat/ModelFormat.h"

namespace Real3DFormat
{
  unsigned PolygonHeader::NewVertexCount() const
  {
    // A triangle flagged to share four vertices stores none, not a negative count.
    const unsigned shared = SharedCount();
    const unsigned count = VertexCount();
    return shared >= count ? 0 : count - shared;
  }

  unsigned PolygonHeader::Words() const
  {
    // A quad sharing two vertices stores 4 - 2 = 2 and takes 7 + 4 x 2 = 15 words.
    return kPolygonHeaderWords + kVertexWords * NewVertexCount();
  }

  unsigned PolygonHeader::EffectiveTextureFormat() const
  {
    const unsigned format = TextureFormat();
    if (AlphaTest() && format >= 1 && format <= 4)
      return format + 7;
    return format;
  }

  uint8_t PolygonHeader::Alpha() const
  {
    if (Opaque())
      return 255;
    // Level 31 gives 7905 >> 5 = 247, or 123 when halved, so only the opaque bit yields 255.
    unsigned alpha = (TranslucencyLevel() * 255) >> 5;
    if (HalvesAlpha())
      alpha >>= 1;
    return uint8_t(alpha);
  }

  PolygonHeader ReadPolygonHeader(WordRef header)
  {
    PolygonHeader h;
    for (unsigned i = 0; i < kPolygonHeaderWords; i++)
      h.word[i] = header.Word(i);
    return h;
  }

  VertexData ReadVertex(WordRef vertex)
  {
    VertexData v;
    const uint32_t wx = vertex.Word(0);
    const uint32_t wy = vertex.Word(1);
    const uint32_t wz = vertex.Word(2);
    const uint32_t uv = vertex.Word(3);
    v.x = Signed24(wx);
    v.y = Signed24(wy);
    v.z = Signed24(wz);
    v.nx = int8_t(uint8_t(wx));
    v.ny = int8_t(uint8_t(wy));
    v.nz = int8_t(uint8_t(wz));
    v.u = uint16_t(uv >> 16);
    v.v = uint16_t(uv);
    return v;
  }

  uint32_t ColourTableEntry(const SceneMemory &memory, uint32_t tableAddress, unsigned index)
  {
    return memory.PolygonRAMWord(size_t(tableAddress) + index).Word(0);
  }

  CModelReader::CModelReader(WordRef model)
    : m_pos(model)
  {
    Load();
  }

  void CModelReader::Load()
  {
    m_header = ReadPolygonHeader(m_pos);
    // A header running past the end of the region reads its missing words as
    // zero, so a truncated header ends the run like an end marker.
    m_atPolygon = m_pos.IsValid() && !m_header.EndsModel();
  }

  VertexData CModelReader::NewVertex(unsigned i) const
  {
    // Without this check an index past the stored vertices would read words of the next polygon.
    if (!m_atPolygon || i >= m_header.NewVertexCount())
      return VertexData{};
    return ReadVertex(m_pos.Offset(kPolygonHeaderWords + kVertexWords * i));
  }

  bool CModelReader::Next()
  {
    if (!m_atPolygon)
      return false;
    // Tested before moving, as words after a last polygon need not be a header; the position and
    // header stay on that polygon.
    if (m_header.IsLast())
    {
      m_atPolygon = false;
      return false;
    }
    m_pos = m_pos.Offset(kPolygonHeaderWords + kVertexWords * m_header.NewVertexCount());
    Load();
    return m_atPolygon;
  }
}
