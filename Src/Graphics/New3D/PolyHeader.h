#ifndef INCLUDED_GRAPHICS_NEW3D_POLYHEADER_H
#define INCLUDED_GRAPHICS_NEW3D_POLYHEADER_H

// CPolygonHeader: a cursor over the polygons of one model, with the header
// fields converted as the new renderer uses them. The cursor never leaves the
// model's memory region: words past its end read as zero, which ends the run.

#include "Graphics/Real3DFormat/ModelFormat.h"

#include <cstdint>

namespace New3D
{
  class CPolygonHeader
  {
  public:
    CPolygonHeader() = default;
    explicit CPolygonHeader(Real3DFormat::WordRef header) { Set(header); }

    void Set(Real3DFormat::WordRef header)
    {
      m_pos = header;
      m_h = Real3DFormat::ReadPolygonHeader(header);
    }

    const Real3DFormat::PolygonHeader &Raw() const { return m_h; }
    uint32_t Word(unsigned n) const { return m_h.word[n]; }

    // False when the current header is the model's last (word 1 bit 2) or an
    // end marker (word 6 zero); otherwise moves to the header that follows the
    // current polygon's stored vertices.
    bool NextPoly();

    // Triangles of the whole run from the current header, a quad counting 2.
    int NumTrianglesTotal() const;

    // The 64-bit key of the render state: polygons with equal keys share a mesh.
    uint64_t StateHash() const;

    // The first stored vertex (word 7 after the header).
    Real3DFormat::WordRef StartOfData() const { return m_pos.Offset(Real3DFormat::kPolygonHeaderWords); }

    // Word 6 zero: the run has ended and this is not a polygon.
    bool EndOfModel() const { return m_h.EndsModel(); }
    bool LastPoly() const { return m_h.IsLast(); }

    // Word 0
    int NumVerts() const { return int(m_h.VertexCount()); }
    int NumSharedVerts() const { return int(m_h.SharedCount()); }
    int NumNewVerts() const { return int(m_h.NewVertexCount()); }
    // Words of the polygon: header and stored vertices.
    unsigned Words() const { return m_h.Words(); }
    bool SharedVertex(int i) const { return m_h.SharesVertex(unsigned(i)); }
    bool SpecularEnabled() const { return m_h.SpecularEnabled(); }
    // Word 0 bits 8 and 9 both set: the polygon is not drawn.
    bool Discard() const { return m_h.NotDrawn(); }
    float SpecularValue() const { return float(m_h.SpecularValue()) / 63.0f; }

    // Word 1
    bool ColourInHeader() const { return m_h.ColourInHeader(); }
    bool SmoothShading() const { return m_h.SmoothShading(); }
    bool DoubleSided() const { return m_h.DoubleSided(); }
    bool FixedShading() const { return m_h.FixedShading(); }
    float UVScale() const { return m_h.TexCoordScale(); }
    void FaceNormal(float n[3]) const
    {
      n[0] = m_h.NormalX();
      n[1] = m_h.NormalY();
      n[2] = m_h.NormalZ();
    }

    // Word 2
    bool MicroTexture() const { return m_h.MicroTextureEnabled(); }
    int MicroTextureID() const { return int(m_h.MicroTextureNumber()); }
    float MicroTextureScale() const { return Real3DFormat::MicroTextureScale(m_h.MicroTextureScaleIndex()); }

    // Words 3 to 5
    int TexWidth() const { return int(m_h.TextureWidth()); }
    int TexHeight() const { return int(m_h.TextureHeight()); }
    int X() const { return int(m_h.TextureX()); }
    int Y() const { return int(m_h.TextureY()); }
    int Page() const { return int(m_h.TexturePage()); }
    int TexUWrapMode() const { return m_h.WrapModeU(); }
    int TexVWrapMode() const { return m_h.WrapModeV(); }
    bool TranslatorMap() const { return m_h.ColourTranslator(); }
    void Colour(uint8_t rgb[3]) const
    {
      rgb[0] = m_h.Red();
      rgb[1] = m_h.Green();
      rgb[2] = m_h.Blue();
    }
    unsigned ColourIndex() const { return m_h.ColourTableIndex(); }

    // Word 6
    bool TextureAlpha() const { return m_h.TextureAlpha(); }
    bool StencilPoly() const { return m_h.StencilMasked(); }
    bool Layered() const { return m_h.Layered(); }
    float Shininess() const { return float(m_h.ShininessIndex()); }
    // Texture format with alpha test applied (formats 1 to 4 become 8 to 11).
    int TexFormat() const { return int(m_h.EffectiveTextureFormat()); }
    bool TexEnabled() const { return m_h.Textured(); }
    float LightModifier() const { return float(m_h.FogIntensity()) / 16.0f; }
    bool LightEnabled() const { return !m_h.Luminous(); }
    bool AlphaTranslucent() const { return m_h.SecondTranslucentLayer(); }
    bool PolyAlpha() const { return !m_h.Opaque(); }
    bool TextureInverted() const { return m_h.TextureInverted(); }
    // Alpha test, which format 7 never uses.
    bool AlphaTest() const { return m_h.AlphaTest() && m_h.TextureFormat() != 7; }
    // Polygon alpha as a byte (255 for opaque polygons); 0 is not drawn.
    uint8_t Transparency() const { return m_h.Alpha(); }

  private:
    Real3DFormat::WordRef m_pos;
    Real3DFormat::PolygonHeader m_h;
  };
}

#endif
