#ifndef INCLUDED_GRAPHICS_LEGACY3D_TEXTUREREFSET_H
#define INCLUDED_GRAPHICS_LEGACY3D_TEXTUREREFSET_H

// The textures one cached model uses, so that each time the model is drawn
// its textures can be converted again where uploads made them stale. Twelve
// references are kept in place; more go into a hash table that grows.

#include <cstdint>
#include <memory>

namespace Legacy3D
{
  class CLegacyTextures;

  class CTextureRefSet
  {
  public:
    static constexpr unsigned kInlineRefs = 12;
    static constexpr unsigned kFirstBucketCount = 47;

    CTextureRefSet() = default;
    ~CTextureRefSet() { Clear(); }
    CTextureRefSet(const CTextureRefSet &) = delete;
    CTextureRefSet &operator=(const CTextureRefSet &) = delete;

    // Key of a reference: bits 24-26 the format, 18-23 x / 32, 12-17 y / 32,
    // 6-11 width / 32, 0-5 height / 32, each part masked to its width.
    static uint32_t MakeKey(unsigned format, unsigned x, unsigned y, unsigned width, unsigned height);

    // True when the reference is held afterwards (already there or added);
    // false, with the set as it was, when memory ran out.
    bool Insert(unsigned format, unsigned x, unsigned y, unsigned width, unsigned height);

    // Converts every referenced texture that is not current.
    void DecodeAll(CLegacyTextures &textures) const;

    void Clear();

    unsigned Count() const { return m_count; }
    // 0 while the references are kept in place.
    unsigned BucketCount() const { return m_bucketCount; }
    bool Contains(uint32_t key) const;

  private:
    struct Node
    {
      uint32_t key;
      Node *next;
    };

    bool InTable(uint32_t key) const;
    // Moves every node into a table of `buckets` buckets; false when it
    // cannot be allocated (nothing changes then).
    bool Rehash(unsigned buckets);
    void Link(Node *node);

    unsigned m_count = 0;
    uint32_t m_inlineRefs[kInlineRefs] = {};
    unsigned m_bucketCount = 0;
    // Chains of nodes owned by the set; freed by Clear.
    std::unique_ptr<Node *[]> m_buckets;
  };
}

#endif
