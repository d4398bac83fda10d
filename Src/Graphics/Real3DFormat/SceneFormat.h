#ifndef INCLUDED_GRAPHICS_REAL3DFORMAT_SCENEFORMAT_H
#define INCLUDED_GRAPHICS_REAL3DFORMAT_SCENEFORMAT_H

// The scene graph in culling RAM: pointer words and pointer lists, viewport
// nodes, matrix tables, culling nodes, the Real3D 16-bit float and the 3-bit
// colours. The decoders return the raw fields both 3D renderers read (fixed
// point values still packed as the hardware stores them) together with the
// conversions that are common to both; where the renderers read a field
// differently (pointer types, bit ranges, list ends), each applies its own
// reading to the raw field.

#include "Graphics/Real3DFormat/SceneMemory.h"

#include <cstdint>
#include <optional>

namespace Real3DFormat
{
  // ---- Numbers ------------------------------------------------------------

  // Real3D 16-bit float: the IEEE single bit pattern is 0x3F800000 plus the
  // signed value shifted left by 13 (0 is 1.0, 0x0400 is 2.0).
  float Real3DFloat16(uint16_t value);

  // Unsigned fixed point as stored in viewport fields.
  constexpr float Fixed14_2(uint16_t v) { return float(v) / 4.0f; }
  constexpr float Fixed12_4(uint16_t v) { return float(v) / 16.0f; }
  // Signed 13.3 fixed point (spotlight centre).
  constexpr float Fixed13_3(uint16_t v) { return float(int16_t(v)) / 8.0f; }

  struct RGB
  {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
  };

  // 3-bit colour: red from bit 2, green bit 1, blue bit 0, each 0.0 or 1.0.
  constexpr RGB ThreeBitColour(unsigned index)
  {
    return RGB{ float((index >> 2) & 1), float((index >> 1) & 1), float(index & 1) };
  }

  // ---- Pointer words and pointer lists ------------------------------------

  enum class PointerKind
  {
    None,
    Node,
    Model,
    List
  };

  constexpr uint32_t PointerAddress(uint32_t word) { return word & 0xFFFFFF; }

  // Bits 24-31 as a type number.
  constexpr unsigned PointerType(uint32_t word) { return word >> 24; }

  // Kind by bits 24 and 26: neither a culling node, 24 alone a model, 26 alone
  // a pointer list; both, or address 0, nothing.
  PointerKind ClassifyPointer(uint32_t word);

  // Number of words that belong to the pointer list at `list`: a word with
  // bit 24 set ends the list before it, a word with bit 25 set is the last
  // one. The count never passes the end of the list's region.
  size_t PointerListLength(WordRef list);

  // ---- Viewport node ------------------------------------------------------

  constexpr uint32_t kViewportListEnd = 0x1000000;

  struct ViewportNode
  {
    uint32_t word0 = 0;
    bool disabled = false;            // word 0 bit 5
    unsigned priority = 0;            // word 0 bits 3-4
    uint32_t next = 0;                // word 1
    uint32_t scene = 0;               // word 2, pointer word
    float sunDirection[3] = {};       // words 4, 5, 6
    float sunIntensity = 0.0f;        // word 7
    float projectionScaleX = 0.0f;    // word 8
    float projectionScaleY = 0.0f;    // word 9
    float projectionCentreY = 0.0f;   // word 10
    float projectionCentreX = 0.0f;   // word 11
    float halfAngleSine[2] = {};      // words 14, 18
    uint16_t width = 0;               // word 20 bits 0-15, 14.2
    uint16_t height = 0;              // word 20 bits 16-31, 14.2
    uint32_t matrixTable = 0;         // word 22 bits 0-23
    uint16_t left = 0;                // word 26 bits 0-15, 12.4
    uint16_t top = 0;                 // word 26 bits 16-31, 12.4
    uint16_t lineOfSightX = 0;        // word 28 bits 0-15, 12.4
    uint16_t lineOfSightY = 0;        // word 28 bits 16-31, 12.4
    uint16_t spotCentreY = 0;         // word 29 bits 0-15, signed 13.3
    uint16_t spotSizeY = 0;           // word 29 bits 16-31, size code
    uint16_t spotCentreX = 0;         // word 30 bits 0-15, signed 13.3
    uint16_t spotSizeX = 0;           // word 30 bits 16-31, size code
    float spotExtent = 0.0f;          // word 31
    uint8_t scrollFogDensity = 0;     // word 32 bits 0-7
    uint8_t spotFogColour = 0;        // word 32 bits 8-10, 3-bit colour
    uint8_t spotColour = 0;           // word 32 bits 11-13, 3-bit colour
    float spotStartReciprocal = 0.0f; // word 33
    uint8_t fogRed = 0;               // word 34 bits 16-23
    uint8_t fogGreen = 0;             // word 34 bits 8-15
    uint8_t fogBlue = 0;              // word 34 bits 0-7
    float fogDensity = 0.0f;          // word 35
    uint8_t scrollFogAttenuation = 0; // word 36 bits 0-7
    uint8_t ambient = 0;              // word 36 bits 8-15
    uint8_t fogAttenuation = 0;       // word 36 bits 16-23
    int16_t fogStart = 0;             // word 37 bits 0-15
    uint8_t fogAmbient = 0;           // word 37 bits 16-23
  };

  ViewportNode DecodeViewport(WordRef node);

  // True when a viewport's next word ends the list: the value 0x1000000 or an
  // address of 0.
  constexpr bool ViewportListEnds(uint32_t next)
  {
    return next == kViewportListEnd || (next & 0xFFFFFF) == 0;
  }

  // The frustum as tangents at unit distance.
  struct FrustumTangents
  {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
  };

  FrustumTangents ViewportFrustum(const ViewportNode &vp);

  // Fog colour, density (absolute value) and start; an infinite or NaN
  // density switches fog off, making all five zero.
  struct FogParams
  {
    RGB colour;
    float density = 0.0f;
    float start = 0.0f;
  };

  FogParams ViewportFog(const ViewportNode &vp);

  // ---- Matrix table -------------------------------------------------------

  constexpr unsigned kMatrixWords = 12;

  // Matrix `index` of a matrix table as a column-major 4 x 4 matrix: words 0-2
  // are the translation, words 3-11 the linear part by rows. Returns false when
  // the table is missing or the matrix runs past the end of its region (the
  // words past the end read as 0).
  bool ReadMatrix(WordRef table, unsigned index, float out[16]);

  // ---- Culling node -------------------------------------------------------

  // The colour-table address in force before any node sets one.
  constexpr uint32_t kInitialColourTableAddress = 1024;

  struct CullingNode
  {
    uint32_t word0 = 0;
    bool hasExtendedWords = false; // words 1 and 2 exist (step 1.5 and later)
    float modelScale = 0.0f;       // word 1
    uint32_t word2 = 0;            // texture offset word
    uint32_t word3 = 0;            // matrix index, colour-table bits
    float translation[3] = {};     // words 4, 5, 6
    uint32_t word7 = 0;            // child pointer, colour-table bits
    uint32_t word8 = 0;            // sibling, colour-table bits
    uint16_t boundingSize = 0;     // word 9 bits 0-15, Real3D 16-bit float

    // Bits 0-1 both zero: nothing of the node or below it (nor its sibling).
    bool Ignored() const { return (word0 & 3) == 0; }
    // Bits 0-2 equal to 6: the sibling pointer is not followed.
    bool SiblingSuppressed() const { return (word0 & 7) == 6; }
    bool SetsColourTable() const { return (word0 & 0x04) != 0; }
    bool IndirectChild() const { return (word0 & 0x08) != 0; }
    bool TranslationOnly() const { return (word0 & 0x10) != 0; }

    // Model scale, used only when greater than the smallest normal float.
    bool HasModelScale() const { return hasExtendedWords && modelScale > 1.1754944e-38f; }

    bool HasTextureOffset() const { return hasExtendedWords && (word2 & 0x8000) != 0; }
    unsigned TextureOffsetX() const { return ((word2 >> 7) & 0x7F) * 32; } // bits 7-13
    unsigned TextureOffsetY() const { return (word2 & 0x7F) * 32; }        // bits 0-6
    unsigned TexturePage() const { return (word2 >> 14) & 1; }

    unsigned MatrixIndex() const { return word3 & 0xFFF; }
    bool IndirectChildIsNode() const { return (word3 & 0x20000000) != 0; }

    uint32_t ColourTableAddress() const
    {
      return (word3 >> 19) | ((word7 >> 28) << 13) | (((word8 >> 25) & 7) << 17);
    }

    uint32_t ChildPointer() const { return word7 & 0x7FFFFFF; } // bits 0-26
    uint32_t SiblingAddress() const { return word8 & 0xFFFFFF; }
    bool NoSibling() const { return (word8 & 0x1000000) != 0; }

    bool BoundingSizeTested() const { return boundingSize != 0x7FFF; }
    float BoundingSize() const { return Real3DFloat16(boundingSize); }
  };

  // Reads the node at `node` laid out for `step` (step 1.0 nodes lack words 1
  // and 2). An invalid reference decodes as all zeros, an ignored node.
  CullingNode DecodeCullingNode(WordRef node, int step);

  // For an indirect child: word 7 bits 0-23 name a culling RAM word whose bits
  // 0-23 are the child's address. Empty when that word resolves nowhere.
  std::optional<uint32_t> ReadIndirectChild(const SceneMemory &memory, const CullingNode &node);
}

#endif
