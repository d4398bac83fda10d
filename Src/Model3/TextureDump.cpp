/*
 * Decodes a sheet of 16-bit texels under thirteen readings and writes each result as a 32-bit
 * bitmap file. DumpTexturesIfRequested checks the configuration and calls WriteTextureDumps, which
 * walks kDumpFiles, builds each file in one shared buffer with BuildBMP and passes it to
 * WriteFile. BuildBMP gets its pixels from ConvertTexel through a table. A file that fails does
 * not stop the others.
 */
#include "Model3/TextureDump.h"

#include "Graphics/Real3DFormat/TexelFormat.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace TextureDump
{
  // Each row names its own interpretation, so the row order sets only the order of writing. A row
  // left out would be filled with zeros and have a null file name.
  const DumpFile kDumpFiles[kInterpretationCount] = {
    { Interpretation::T1RGB5Contour, "textures_t1rgb5_contour.bmp", "T1RGB5 (contour bit enabled)" },
    { Interpretation::T1RGB5Opaque, "textures_t1rgb5_opaque.bmp", "T1RGB5 (contour bit ignored)" },
    { Interpretation::A4L4Low, "textures_a4l4_lo.bmp", "A4L4 (low)" },
    { Interpretation::L4A4Low, "textures_l4a4_lo.bmp", "L4A4 (low)" },
    { Interpretation::A4L4High, "textures_a4l4_hi.bmp", "A4L4 (high)" },
    { Interpretation::L4A4High, "textures_l4a4_hi.bmp", "L4A4 (high)" },
    { Interpretation::L8Low, "textures_l8_lo.bmp", "L8 (low)" },
    { Interpretation::L8High, "textures_l8_hi.bmp", "L8 (high)" },
    { Interpretation::RGBA4, "textures_rgba4.bmp", "RGBA4" },
    { Interpretation::L4Channel0, "textures_l4_0.bmp", "L4 (channel 0)" },
    { Interpretation::L4Channel1, "textures_l4_1.bmp", "L4 (channel 1)" },
    { Interpretation::L4Channel2, "textures_l4_2.bmp", "L4 (channel 2)" },
    { Interpretation::L4Channel3, "textures_l4_3.bmp", "L4 (channel 3)" },
  };

  namespace
  {
    using namespace Real3DFormat;

    // A component to 8 bits by its full-scale value: 5-bit values as
    // v x 255 / 31 in single precision, truncated; 4-bit values times 17;
    // 8-bit values as they are; 1-bit values to 0 or 255.
    uint8_t To8Bits(unsigned v, unsigned max)
    {
      switch (max)
      {
      // 16 gives 131 (131.6 truncated) and 31 gives 255.
      case 31: return uint8_t(float(v) * 255.0f / 31.0f);
      case 15: return uint8_t(v * 17);
      case 1: return v ? 255 : 0;
      default: return uint8_t(v);
      }
    }

    Pixel FromFormat(unsigned format, uint16_t texel, bool opaque)
    {
      const TexelComponents c = DecodeTexelComponents(format, texel);
      Pixel p;
      p.r = To8Bits(c.r, c.colourMax);
      p.g = To8Bits(c.g, c.colourMax);
      p.b = To8Bits(c.b, c.colourMax);
      p.a = opaque ? 255 : To8Bits(c.a, c.alphaMax);
      return p;
    }

    // One nibble as luminance, transparent when it is 0xF.
    Pixel L4(uint16_t texel, unsigned channel)
    {
      // Channel 0 is the lowest nibble. Texel 0x3F21 gives 1, 2, 15 and 3 for channels 0 to 3, so
      // channel 2 is white with alpha 0 and channel 3 is grey 51 with alpha 255.
      const unsigned l = (texel >> (4 * channel)) & 0xF;
      const uint8_t v = uint8_t(l * 17);
      return Pixel{ v, v, v, uint8_t(l == 0xF ? 0 : 255) };
    }

    // Stores byte by byte, lowest first, because BMP fields are little-endian whatever the host's
    // order and some, such as the one at offset 2, are not aligned.
    void Put32(uint8_t *p, uint32_t v)
    {
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
      p[2] = uint8_t(v >> 16);
      p[3] = uint8_t(v >> 24);
    }

    void Put16(uint8_t *p, uint16_t v)
    {
      p[0] = uint8_t(v);
      p[1] = uint8_t(v >> 8);
    }

    void WriteHeader(uint8_t *h, unsigned width, unsigned height)
    {
      // The size fields have 32 bits, so header and image together must stay below 4 GB. A 2048 x
      // 2048 sheet has 16777216 image bytes and a file size of 16777338.
      const uint32_t imageBytes = uint32_t(width) * height * 4;
      // Fields not set below must read as zero, and a reused buffer still holds the previous
      // file's bytes.
      std::fill(h, h + kBMPHeaderBytes, 0);
      h[0] = 'B';
      h[1] = 'M';
      Put32(h + 2, uint32_t(kBMPHeaderBytes) + imageBytes);
      Put32(h + 10, uint32_t(kBMPHeaderBytes));
      Put32(h + 14, 108);          // version 4 information header
      Put32(h + 18, width);
      Put32(h + 22, height);       // positive: rows from the bottom up
      Put16(h + 26, 1);
      Put16(h + 28, 32);
      Put32(h + 30, 3);            // bit fields
      Put32(h + 34, imageBytes);
      Put32(h + 38, 2835);
      Put32(h + 42, 2835);
      // Masks for red, green, blue and alpha. In a little-endian word they put blue in byte 0 and
      // alpha in byte 3, the order BuildBMP writes.
      Put32(h + 54, 0x00FF0000);
      Put32(h + 58, 0x0000FF00);
      Put32(h + 62, 0x000000FF);
      Put32(h + 66, 0xFF000000);
      Put32(h + 70, 1);            // colour space type; end points and gamma stay 0
    }

    Result WriteFile(const std::string &path, const std::vector<uint8_t> &data)
    {
      FILE *file = std::fopen(path.c_str(), "wb");
      if (file == nullptr)
        return ErrorLog("Unable to open '%s' for writing.", path.c_str());
      const size_t written = std::fwrite(data.data(), 1, data.size(), file);
      // Buffered data may be written out only here, so a full disk can show up as a failed close
      // after a complete fwrite.
      const bool closed = std::fclose(file) == 0;
      if (written != data.size() || !closed)
      {
        std::remove(path.c_str());
        return ErrorLog("Unable to write '%s'.", path.c_str());
      }
      return OK;
    }
  }

  Pixel ConvertTexel(Interpretation interpretation, uint16_t texel)
  {
    switch (interpretation)
    {
    case Interpretation::T1RGB5Contour: return FromFormat(TexelT1RGB5, texel, false);
    case Interpretation::T1RGB5Opaque: return FromFormat(TexelT1RGB5, texel, true);
    case Interpretation::A4L4Low: return FromFormat(TexelA4L4Low, texel, false);
    case Interpretation::L4A4Low: return FromFormat(TexelL4A4Low, texel, false);
    case Interpretation::A4L4High: return FromFormat(TexelA4L4High, texel, false);
    case Interpretation::L4A4High: return FromFormat(TexelL4A4High, texel, false);
    case Interpretation::L8Low: return FromFormat(TexelL8Low, texel, false);
    case Interpretation::L8High: return FromFormat(TexelL8High, texel, false);
    case Interpretation::RGBA4: return FromFormat(TexelRGBA4, texel, false);
    case Interpretation::L4Channel0: return L4(texel, 0);
    case Interpretation::L4Channel1: return L4(texel, 1);
    case Interpretation::L4Channel2: return L4(texel, 2);
    case Interpretation::L4Channel3: return L4(texel, 3);
    }
    // Reached only by a value outside the enumeration; it gives transparent black.
    return Pixel{ 0, 0, 0, 0 };
  }

  void BuildBMP(const uint16_t *sheet, unsigned width, unsigned height, Interpretation interpretation,
                std::vector<uint8_t> &out)
  {
    // The cast makes the whole product size_t. Four bytes per pixel keep each row a multiple of
    // four, so no BMP row padding is needed.
    out.resize(kBMPHeaderBytes + size_t(width) * height * 4);
    WriteHeader(out.data(), width, height);

    // Every texel value's pixel once, then a lookup per texel.
    std::vector<Pixel> table(0x10000);
    for (unsigned t = 0; t < 0x10000; t++)
      table[t] = ConvertTexel(interpretation, uint16_t(t));

    uint8_t *p = out.data() + kBMPHeaderBytes;
    // The test comes before the decrement, so the body sees height - 1 down to 0, and a height of
    // 0 writes no rows even though row is unsigned.
    for (unsigned row = height; row-- > 0;)
    {
      const uint16_t *texels = sheet + size_t(row) * width;
      for (unsigned x = 0; x < width; x++, p += 4)
      {
        const Pixel &px = table[texels[x]];
        p[0] = px.b;
        p[1] = px.g;
        p[2] = px.r;
        p[3] = px.a;
      }
    }
  }

  Result WriteTextureDumps(const uint16_t *sheet, const std::string &folder)
  {
    if (sheet == nullptr)
      return FAIL;
    std::vector<uint8_t> buffer;
    try
    {
      // Reserved once, so that a shortage of memory for the buffer is reported before any file is
      // opened and BuildBMP can reuse the same storage for each file.
      buffer.reserve(kBMPHeaderBytes + kSheetTexels * 4);
    }
    catch (const std::bad_alloc &)
    {
      return ErrorLog("Insufficient memory to dump textures (needs %1.1f MB).",
                      double(kBMPHeaderBytes + kSheetTexels * 4) / 1048576.0);
    }

    Result result = OK;
    for (const DumpFile &file : kDumpFiles)
    {
      const std::string path = folder.empty() ? std::string(file.fileName) : folder + "/" + file.fileName;
      BuildBMP(sheet, kSheetWidth, kSheetHeight, file.interpretation, buffer);
      if (WriteFile(path, buffer) != OK)
      {
        result = FAIL;
        continue;
      }
      std::printf("Wrote textures as %s to '%s'\n", file.description, path.c_str());
    }
    std::fflush(stdout);
    return result;
  }

  bool TextureDumpsRequested(const Util::Config::Node &config)
  {
    const Util::Config::Node *node = config.FindPath("DumpTextures");
    // An absent or empty setting counts as off; ValueAs is reached only with a value present.
    if (node == nullptr || !node->HasValue())
      return false;
    return node->ValueAs<bool>();
  }

  void DumpTexturesIfRequested(const Util::Config::Node &config, const uint16_t *sheet, const std::string &folder)
  {
    // The result is dropped: WriteFile has already logged the files it could not write.
    if (TextureDumpsRequested(config))
      WriteTextureDumps(sheet, folder);
  }
}
