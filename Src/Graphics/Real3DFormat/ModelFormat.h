#ifndef INCLUDED_GRAPHICS_REAL3DFORMAT_MODELFORMAT_H
#define INCLUDED_GRAPHICS_REAL3DFORMAT_MODELFORMAT_H

// Models in polygon RAM or VROM: polygon headers (7 words), vertices (4 words
// each), texture placement, wrap modes, polygon alpha and the colour table.
// CModelReader walks a model's polygons without ever leaving its region.

#include "Graphics/Real3DFormat/SceneFormat.h"
#include "Graphics/Real3DFormat/SceneMemory.h"

#include <bit>
#include <cstdint>

namespace Real3DFormat
{
  constexpr unsigned kPolygonHeaderWords = 7;
  constexpr unsigned kVertexWords = 4;

  // Signed 24-bit value held in bits 8-31 of a word.
  constexpr int32_t Signed24(uint32_t word) { return int32_t(word) >> 8; }

  // Face normal component: signed 24-bit value (bits 8-31) times 2^-22.
  constexpr float FaceNormalComponent(uint32_t word) { return float(Signed24(word)) * (1.0f / 4194304.0f); }

  // Texture width or height code: 32 << code for codes 0 to 5, 32 for 6 and 7.
  constexpr unsigned TextureSizeFromCode(unsigned code)
  {
    code &= 7;
    return code <= 5 ? 32u << code : 32u;
  }

  enum WrapMode : int
  {
    WrapRepeat = 0,
    WrapClamp = 1,
    WrapMirror = 2,
    WrapMirrorClamp = 3
  };

  // Wrap mode from an axis's mirror and repeat bits; alpha-tested (contour)
  // textures never repeat.
  constexpr WrapMode WrapModeOf(bool mirror, bool repeat, bool alphaTest)
  {
    if (mirror)
      return (repeat && !alphaTest) ? WrapMirror : WrapMirrorClamp;
    return (repeat && !alphaTest) ? WrapRepeat : WrapClamp;
  }

  // Micro-texture scale by its 2-bit index.
  constexpr float MicroTextureScale(unsigned index)
  {
    constexpr float scales[4] = { 2.0f, 4.0f, 16.0f, 256.0f };
    return scales[index & 3];
  }

  struct PolygonHeader
  {
    uint32_t word[kPolygonHeaderWords] = {};

    // Word 0
    unsigned SharedFlags() const { return word[0] & 0xF; }
    bool SharesVertex(unsigned i) const { return (word[0] >> i) & 1; }
    unsigned SharedCount() const { return unsigned(std::popcount(word[0] & 0xF)); }
    bool IsQuad() const { return (word[0] & 0x40) != 0; }
    unsigned VertexCount() const { return IsQuad() ? 4 : 3; }
    // Vertices stored after the header (those not shared with the previous polygon).
    unsigned NewVertexCount() const;
    // Words of the polygon: its header and its stored vertices.
    unsigned Words() const;
    bool SpecularEnabled() const { return (word[0] & 0x80) != 0; }
    bool NotDrawn() const { return (word[0] & 0x300) == 0x300; }
    bool HalvesAlpha() const { return (word[0] & 0x300) == 0x200; }
    unsigned SpecularValue() const { return word[0] >> 26; } // 0-63

    // Word 1
    bool ColourInHeader() const { return (word[1] & 0x02) != 0; }
    bool IsLast() const { return (word[1] & 0x04) != 0; }
    bool SmoothShading() const { return (word[1] & 0x08) != 0; }
    bool DoubleSided() const { return (word[1] & 0x10) != 0; }
    bool FixedShadingBit() const { return (word[1] & 0x20) != 0; }
    // Fixed shading applies only without smooth shading.
    bool FixedShading() const { return FixedShadingBit() && !SmoothShading(); }
    bool WholeTexelCoordinates() const { return (word[1] & 0x40) != 0; }
    float TexCoordScale() const { return WholeTexelCoordinates() ? 1.0f : 0.125f; }

    // Face normal from words 1-3
    float NormalX() const { return FaceNormalComponent(word[1]); }
    float NormalY() const { return FaceNormalComponent(word[2]); }
    float NormalZ() const { return FaceNormalComponent(word[3]); }

    // Word 2
    bool MirrorV() const { return (word[2] & 0x01) != 0; }
    bool MirrorU() const { return (word[2] & 0x02) != 0; }
    unsigned MicroTextureScaleIndex() const { return (word[2] >> 2) & 3; }
    bool MicroTextureEnabled() const { return (word[2] & 0x10) != 0; }
    unsigned MicroTextureNumber() const { return (word[2] >> 5) & 7; }

    // Word 3
    unsigned HeightCode() const { return word[3] & 7; }
    unsigned WidthCode() const { return (word[3] >> 3) & 7; }
    unsigned TextureHeight() const { return TextureSizeFromCode(HeightCode()); }
    unsigned TextureWidth() const { return TextureSizeFromCode(WidthCode()); }
    bool RepeatV() const { return (word[3] & 0x40) != 0; }
    bool RepeatU() const { return (word[3] & 0x80) != 0; }

    // Words 4 and 5: texture place in the sheet (multiples of 32), colour.
    unsigned TextureX() const { return ((word[5] >> 7) & 1) << 5 | (word[4] & 0x1F) << 6; }
    unsigned TextureY() const { return (word[5] & 0x1F) << 5 | ((word[4] >> 6) & 1) << 10; }
    unsigned TexturePage() const { return (word[4] >> 6) & 1; }
    bool ColourTranslator() const { return (word[4] & 0x80) != 0; }
    uint8_t Red() const { return uint8_t(word[4] >> 24); }
    uint8_t Green() const { return uint8_t(word[4] >> 16); }
    uint8_t Blue() const { return uint8_t(word[4] >> 8); }
    unsigned ColourTableIndex() const { return (word[4] >> 8) & 0xFFF; }

    // Word 6
    bool TextureAlpha() const { return (word[6] & 7) != 0; }
    bool StencilMasked() const { return (word[6] & 0x08) != 0; }
    bool Layered() const { return (word[6] & 0x10) != 0; }
    unsigned ShininessIndex() const { return (word[6] >> 5) & 3; }
    unsigned TextureFormat() const { return (word[6] >> 7) & 7; }
    bool Textured() const { return (word[6] & 0x400) != 0; }
    unsigned FogIntensity() const { return (word[6] >> 11) & 0x1F; } // divide by 16
    bool Luminous() const { return (word[6] & 0x10000) != 0; }
    bool SecondTranslucentLayer() const { return (word[6] & 0x20000) != 0; }
    unsigned TranslucencyLevel() const { return (word[6] >> 18) & 0x1F; }
    bool Opaque() const { return (word[6] & 0x800000) != 0; }
    bool TextureInverted() const { return ((word[6] >> 24) & 0x7F) == 2; }
    bool AlphaTest() const { return (word[6] & 0x80000000) != 0; }
    // Texture format with alpha test applied: formats 1 to 4 become 8 to 11.
    unsigned EffectiveTextureFormat() const;

    WrapMode WrapModeU() const { return WrapModeOf(MirrorU(), RepeatU(), AlphaTest()); }
    WrapMode WrapModeV() const { return WrapModeOf(MirrorV(), RepeatV(), AlphaTest()); }

    // Opaque polygons 255; else (translucency level x 255) >> 5, halved when
    // word 0 has bit 9 set without bit 8. A polygon of alpha 0 is not drawn.
    uint8_t Alpha() const;

    // A header whose word 6 is zero ends a model and is not a polygon.
    bool EndsModel() const { return word[6] == 0; }
  };

  PolygonHeader ReadPolygonHeader(WordRef header);

  // One stored vertex, fields as the hardware packs them.
  struct VertexData
  {
    int32_t x = 0, y = 0, z = 0; // signed 24-bit positions
    int8_t nx = 0, ny = 0, nz = 0; // normal bytes (nx is the shade byte under fixed shading)
    uint16_t u = 0, v = 0;          // texture coordinates, times the coordinate scale
  };

  VertexData ReadVertex(WordRef vertex);

  // Normal component of a vertex: (2 x signed byte + 1) / 255.
  constexpr float VertexNormalComponent(int8_t n) { return float(2 * int(n) + 1) / 255.0f; }

  // Fixed shade of a vertex: signed as the normal, or unsigned / 255.
  constexpr float ShadeValue(int8_t shade, bool signedShading)
  {
    return signedShading ? VertexNormalComponent(shade) : float(uint8_t(shade)) / 255.0f;
  }

  // Colour-table entry at polygon RAM word (table address + index): red bits
  // 16-23, green 8-15, blue 0-7. Entries outside polygon RAM read as 0.
  uint32_t ColourTableEntry(const SceneMemory &memory, uint32_t tableAddress, unsigned index);

  // Walks the polygons of one model. The run ends after a polygon marked last,
  // at a header whose word 6 is zero, or at the end of the model's region.
  class CModelReader
  {
  public:
    explicit CModelReader(WordRef model);

    // True while the reader stands on a polygon.
    bool AtPolygon() const { return m_atPolygon; }

    const PolygonHeader &Header() const { return m_header; }
    WordRef HeaderRef() const { return m_pos; }

    // Stored vertex i (0 to NewVertexCount() - 1) of the current polygon.
    VertexData NewVertex(unsigned i) const;

    // Moves to the next polygon; false when the run has ended.
    bool Next();

  private:
    void Load();

    WordRef m_pos;
    PolygonHeader m_header;
    bool m_atPolygon = false;
  };
}

#endif
