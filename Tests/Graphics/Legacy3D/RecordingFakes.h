/*
 * Calls are noted in public members that a test reads afterwards. The store also keeps uploaded
 * bytes in ordinary memory, so vertices can be read back. Allocate has to come before Upload,
 * since it sizes the buffer that Upload copies into.
 */
#ifndef INCLUDED_TESTS_GRAPHICS_LEGACY3D_RECORDINGFAKES_H
#define INCLUDED_TESTS_GRAPHICS_LEGACY3D_RECORDINGFAKES_H

// Recording stand-ins for what the legacy renderer's GL-free parts drive:
// the vertex store of a model cache and the texture-map writer.

#include "Graphics/Legacy3D/ModelCache.h"
#include "Graphics/Legacy3D/Textures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Legacy3DTest
{
  class CRecordingStore : public Legacy3D::IVertexStore
  {
  public:
    void Create(bool isDynamic) override
    {
      created++;
      dynamic = isDynamic;
    }
    bool Allocate(uint32_t bytes) override
    {
      // Noted before the limit check, so refused sizes are listed too; a refusal leaves the
      // earlier data as it was.
      attempts.push_back(bytes);
      if (bytes > limit)
        return false;
      data.assign(bytes, 0);
      return true;
    }
    void Upload(uint32_t offset, uint32_t bytes, const void *src) override
    {
      // The 64-bit sum cannot wrap: 0xFFFFFFF0 + 0x20 gives 0x100000010, not 0x10. On failure the
      // assertion returns, so nothing is copied or counted.
      ASSERT_LE(uint64_t(offset) + bytes, data.size());
      std::memcpy(data.data() + offset, src, bytes);
      uploads++;
    }
    void Destroy() override { destroyed++; }

    // The index counts whole vertices from the start of the store and must lie within the
    // allocated data.
    Legacy3D::LegacyVertex Vertex(uint32_t index) const
    {
      Legacy3D::LegacyVertex v;
      std::memcpy(&v, data.data() + size_t(index) * sizeof(v), sizeof(v));
      return v;
    }

    uint32_t limit = UINT32_MAX;
    std::vector<uint32_t> attempts;
    std::vector<uint8_t> data;
    int created = 0, destroyed = 0, uploads = 0;
    bool dynamic = false;
  };

  class CCountingWriter : public Legacy3D::ITextureMapWriter
  {
  public:
    void WriteTexels(unsigned map, unsigned x, unsigned y, unsigned width, unsigned height, const float *) override
    {
      writes.push_back({ map, x, y, width, height });
    }
    // One entry per call, as map, x, y, width, height; the texels are not kept.
    std::vector<std::array<unsigned, 5>> writes;
  };
}

#endif
