/*
 * Keeps a duplicate-free set of texture references, each packed into one 32-bit key, and unpacks
 * them again to have the textures converted. m_bucketCount tells which of two storage forms is in
 * use: at 0 the keys sit in m_inlineRefs, otherwise they sit in chained nodes hanging from
 * m_buckets. Insert moves the set from the first form to the second, and only Clear moves it back.
 * m_count holds the number of references in both forms.
 */
#include "Graphics/Legacy3D/TextureRefSet.h"

#include "Graphics/Legacy3D/Textures.h"

#include <new>

namespace Legacy3D
{
  // Format 3 at (64, 32) with 128 x 64 texels gives the parts 3, 2, 1, 4 and 2, so the key
  // 0x03081102. The divisions drop remainders: x = 70 yields the same key as x = 64.
  uint32_t CTextureRefSet::MakeKey(unsigned format, unsigned x, unsigned y, unsigned width, unsigned height)
  {
    return (uint32_t(format & 7) << 24) | (uint32_t((x / 32) & 0x3F) << 18) | (uint32_t((y / 32) & 0x3F) << 12) |
           (uint32_t((width / 32) & 0x3F) << 6) | uint32_t((height / 32) & 0x3F);
  }

  bool CTextureRefSet::Contains(uint32_t key) const
  {
    if (m_bucketCount == 0)
    {
      for (unsigned i = 0; i < m_count; i++)
        if (m_inlineRefs[i] == key)
          return true;
      return false;
    }
    return InTable(key);
  }

  // Needs m_bucketCount above 0, since the bucket is found as a remainder.
  bool CTextureRefSet::InTable(uint32_t key) const
  {
    for (const Node *n = m_buckets[key % m_bucketCount]; n != nullptr; n = n->next)
      if (n->key == key)
        return true;
    return false;
  }

  // Puts the node at the head of its chain; duplicates and m_count are left to the caller.
  void CTextureRefSet::Link(Node *node)
  {
    Node *&head = m_buckets[node->key % m_bucketCount];
    node->next = head;
    head = node;
  }

  bool CTextureRefSet::Rehash(unsigned buckets)
  {
    std::unique_ptr<Node *[]> table(new (std::nothrow) Node *[buckets]());
    if (!table)
      return false;
    std::unique_ptr<Node *[]> old = std::move(m_buckets);
    const unsigned oldCount = m_bucketCount;
    // Link reads both members, so the new table and its size must be in place before the first
    // node moves.
    m_buckets = std::move(table);
    m_bucketCount = buckets;
    for (unsigned b = 0; b < oldCount; b++)
    {
      Node *n = old[b];
      while (n != nullptr)
      {
        // Link overwrites n->next, so the rest of the old chain has to be remembered first.
        Node *next = n->next;
        Link(n);
        n = next;
      }
    }
    return true;
  }

  bool CTextureRefSet::Insert(unsigned format, unsigned x, unsigned y, unsigned width, unsigned height)
  {
    const uint32_t key = MakeKey(format, x, y, width, height);

    if (m_bucketCount == 0)
    {
      for (unsigned i = 0; i < m_count; i++)
        if (m_inlineRefs[i] == key)
          return true;
      if (m_count < kInlineRefs)
      {
        m_inlineRefs[m_count++] = key;
        return true;
      }

      // The thirteenth distinct reference: all of them move into a table.
      // Everything is allocated first so that a failure changes nothing.
      std::unique_ptr<Node *[]> table(new (std::nothrow) Node *[kFirstBucketCount]());
      // Starting from null lets the failure path delete the whole array, however many nodes were
      // made.
      Node *nodes[kInlineRefs + 1] = {};
      bool ok = table != nullptr;
      for (unsigned i = 0; ok && i <= kInlineRefs; i++)
      {
        nodes[i] = new (std::nothrow) Node{ i < kInlineRefs ? m_inlineRefs[i] : key, nullptr };
        ok = nodes[i] != nullptr;
      }
      if (!ok)
      {
        for (Node *n : nodes)
          delete n;
        return false;
      }
      m_buckets = std::move(table);
      m_bucketCount = kFirstBucketCount;
      m_count = 0;
      for (Node *n : nodes)
      {
        Link(n);
        m_count++;
      }
      return true;
    }

    if (InTable(key))
      return true;
    Node *node = new (std::nothrow) Node{ key, nullptr };
    if (node == nullptr)
      return false;
    // Keeps the count below the number of buckets: with 47 buckets the 47th reference grows the
    // table to 89, and the 89th then grows it to 179.
    if (m_count + 1 >= m_bucketCount)
    {
      const unsigned buckets = m_bucketCount <= 88 ? 89 : 2 * m_bucketCount + 1;
      if (!Rehash(buckets))
      {
        delete node;
        return false;
      }
    }
    m_count++;
    // Linked only after any growth, because the bucket depends on the current table size.
    Link(node);
    return true;
  }

  void CTextureRefSet::DecodeAll(CLegacyTextures &textures) const
  {
    auto decode = [&textures](uint32_t key) {
      textures.UnpackTexture((key >> 24) & 7, ((key >> 18) & 0x3F) * 32, ((key >> 12) & 0x3F) * 32,
                             ((key >> 6) & 0x3F) * 32, (key & 0x3F) * 32);
    };
    if (m_bucketCount == 0)
    {
      for (unsigned i = 0; i < m_count; i++)
        decode(m_inlineRefs[i]);
      return;
    }
    // Table order follows the buckets, newest first within a chain, not the order of insertion.
    for (unsigned b = 0; b < m_bucketCount; b++)
      for (const Node *n = m_buckets[b]; n != nullptr; n = n->next)
        decode(n->key);
  }

  void CTextureRefSet::Clear()
  {
    for (unsigned b = 0; b < m_bucketCount; b++)
    {
      Node *n = m_buckets[b];
      while (n != nullptr)
      {
        Node *next = n->next;
        delete n;
        n = next;
      }
    }
    // With both counts at 0 the set is back in its in-place form and can be filled again; old
    // values in m_inlineRefs are ignored.
    m_buckets.reset();
    m_bucketCount = 0;
    m_count = 0;
  }
}
