/*
 * Turns raw scene words into the structures a scene walk works on. Each decoder takes a bounded
 * word reference and copies or unpacks fields by fixed word number, leaving most fixed-point
 * values packed. The frustum and fog helpers then work on an already decoded viewport, and the
 * indirect child lookup on an already decoded culling node. Nothing is kept between calls, so the
 * order of use follows only from which structure a function needs.
 */
#include "Graphics/Real3DFormat/SceneFormat.h"

#include <cmath>

namespace Real3DFormat
{
  float Real3DFloat16(uint16_t value)
  {
    // Two's complement wrap-around is intended: negative values give fractions.
    const uint32_t bits = 0x3F800000u + uint32_t(int32_t(int16_t(value)) * 8192);
    return std::bit_cast<float>(bits);
  }

  PointerKind ClassifyPointer(uint32_t word)
  {
    if (PointerAddress(word) == 0)
      return PointerKind::None;
    // Bit 25 is left out of the mask because it marks the last word of a list: 0x02001000 is still
    // a node and 0x03001000 still a model.
    switch (word & 0x05000000)
    {
    case 0:
      return PointerKind::Node;
    case 0x01000000:
      return PointerKind::Model;
    case 0x04000000:
      return PointerKind::List;
    default:
      return PointerKind::None;
    }
  }

  size_t PointerListLength(WordRef list)
  {
    const size_t limit = list.WordsLeft();
    for (size_t i = 0; i < limit; i++)
    {
      const uint32_t word = list.Word(i);
      // Bit 24 is tested first, so a word with both bits set is not counted. If the third word
      // carries bit 24 the length is 2; if it carries only bit 25, it is 3.
      if (word & 0x01000000)
        return i;
      if (word & 0x02000000)
        return i + 1;
    }
    return limit;
  }

  ViewportNode DecodeViewport(WordRef node)
  {
    ViewportNode vp;
    vp.word0 = node.Word(0);
    vp.disabled = (vp.word0 & 0x20) != 0;
    vp.priority = (vp.word0 >> 3) & 3;
    vp.next = node.Word(1);
    vp.scene = node.Word(2);
    vp.sunDirection[0] = node.Float(4);
    vp.sunDirection[1] = node.Float(5);
    vp.sunDirection[2] = node.Float(6);
    vp.sunIntensity = node.Float(7);
    vp.projectionScaleX = node.Float(8);
    vp.projectionScaleY = node.Float(9);
    // The vertical centre comes before the horizontal one here, and words 29 and 30 keep the same
    // Y then X order, unlike the scales in words 8 and 9.
    vp.projectionCentreY = node.Float(10);
    vp.projectionCentreX = node.Float(11);
    vp.halfAngleSine[0] = node.Float(14);
    vp.halfAngleSine[1] = node.Float(18);
    const uint32_t w20 = node.Word(20);
    vp.width = uint16_t(w20);
    vp.height = uint16_t(w20 >> 16);
    vp.matrixTable = node.Word(22) & 0xFFFFFF;
    const uint32_t w26 = node.Word(26);
    vp.left = uint16_t(w26);
    vp.top = uint16_t(w26 >> 16);
    const uint32_t w28 = node.Word(28);
    vp.lineOfSightX = uint16_t(w28);
    vp.lineOfSightY = uint16_t(w28 >> 16);
    const uint32_t w29 = node.Word(29);
    vp.spotCentreY = uint16_t(w29);
    vp.spotSizeY = uint16_t(w29 >> 16);
    const uint32_t w30 = node.Word(30);
    vp.spotCentreX = uint16_t(w30);
    vp.spotSizeX = uint16_t(w30 >> 16);
    vp.spotExtent = node.Float(31);
    const uint32_t w32 = node.Word(32);
    vp.scrollFogDensity = uint8_t(w32);
    vp.spotFogColour = uint8_t((w32 >> 8) & 7);
    vp.spotColour = uint8_t((w32 >> 11) & 7);
    vp.spotStartReciprocal = node.Float(33);
    const uint32_t w34 = node.Word(34);
    vp.fogRed = uint8_t(w34 >> 16);
    vp.fogGreen = uint8_t(w34 >> 8);
    vp.fogBlue = uint8_t(w34);
    vp.fogDensity = node.Float(35);
    const uint32_t w36 = node.Word(36);
    vp.scrollFogAttenuation = uint8_t(w36);
    vp.ambient = uint8_t(w36 >> 8);
    vp.fogAttenuation = uint8_t(w36 >> 16);
    const uint32_t w37 = node.Word(37);
    // The cast through int16_t keeps the sign, so 0xFFFF becomes -1 and fog can start at a
    // negative value.
    vp.fogStart = int16_t(uint16_t(w37));
    vp.fogAmbient = uint8_t(w37 >> 16);
    return vp;
  }

  FrustumTangents ViewportFrustum(const ViewportNode &vp)
  {
    FrustumTangents f;
    // The centre splits a total width of 1 / scale: centre 0.5 with scale 0.5 gives left -1 and
    // right 1. Vertically the signs are swapped, so that top is the positive side.
    f.left = -vp.projectionCentreX / vp.projectionScaleX;
    f.right = (1.0f - vp.projectionCentreX) / vp.projectionScaleX;
    f.top = vp.projectionCentreY / vp.projectionScaleY;
    f.bottom = (vp.projectionCentreY - 1.0f) / vp.projectionScaleY;
    return f;
  }

  FogParams ViewportFog(const ViewportNode &vp)
  {
    FogParams fog;
    const float density = std::fabs(vp.fogDensity);
    // Returning before any field is set leaves colour, density and start all at zero.
    if (std::isinf(density) || std::isnan(density))
      return fog;
    fog.colour = RGB{ vp.fogRed / 255.0f, vp.fogGreen / 255.0f, vp.fogBlue / 255.0f };
    fog.density = density;
    fog.start = vp.fogStart / 255.0f;
    return fog;
  }

  bool ReadMatrix(WordRef table, unsigned index, float out[16])
  {
    // Matrix 2 starts at word 24 and its last word is 35.
    const size_t base = size_t(index) * kMatrixWords;
    const WordRef m = table.Offset(base);
    auto w = [&m](size_t n) { return m.Float(n); };
    // Column-major; rows are (w3 w4 w5 w0), (w6 w7 w8 w1), (w9 w10 w11 w2), (0 0 0 1).
    out[0] = w(3);  out[4] = w(4);  out[8] = w(5);   out[12] = w(0);
    out[1] = w(6);  out[5] = w(7);  out[9] = w(8);   out[13] = w(1);
    out[2] = w(9);  out[6] = w(10); out[10] = w(11); out[14] = w(2);
    out[3] = 0.0f;  out[7] = 0.0f;  out[11] = 0.0f;  out[15] = 1.0f;
    // Checking the last word covers the whole matrix. The output is filled even when this returns
    // false.
    return m.IsValid() && m.Contains(kMatrixWords - 1);
  }

  CullingNode DecodeCullingNode(WordRef node, int step)
  {
    CullingNode n;
    const unsigned shift = NodeWordOffset(step);
    // Fields are named by their place in the longer layout. With a shift of 2, word 3 is read at
    // offset 1 and word 9 at offset 7, so k must not be below the shift.
    auto word = [&](size_t k) { return node.Word(k - shift); };
    auto real = [&](size_t k) { return node.Float(k - shift); };
    n.word0 = node.Word(0);
    if (shift == 0)
    {
      // In the shorter layout this flag stays false, which keeps the model scale and texture
      // offset from being used.
      n.hasExtendedWords = true;
      n.modelScale = node.Float(1);
      n.word2 = node.Word(2);
    }
    n.word3 = word(3);
    n.translation[0] = real(4);
    n.translation[1] = real(5);
    n.translation[2] = real(6);
    n.word7 = word(7);
    n.word8 = word(8);
    n.boundingSize = uint16_t(word(9));
    return n;
  }

  std::optional<uint32_t> ReadIndirectChild(const SceneMemory &memory, const CullingNode &node)
  {
    const WordRef ref = memory.ResolveCulling(node.word7 & 0xFFFFFF);
    if (!ref)
      return std::nullopt;
    // An address of 0 is still returned as a value, distinct from the empty result above.
    return ref.Word(0) & 0xFFFFFF;
  }
}
