#include "Util/DirtyPages.h"

#include <gtest/gtest.h>

#include <vector>

// For each page size: marked pages are copied with the first 4 bytes of the
// following page (the region's last page alone), others are not, and the
// bitmap is clear afterwards.
TEST(DirtyPages, CopiesMarkedPagesWithTheNextPagesFirstWord)
{
  for (unsigned shift : { 10u, 12u })
  {
    SCOPED_TRACE(shift);
    const size_t page = size_t(1) << shift;
    const size_t pages = 24;
    const size_t bytes = pages * page;
    std::vector<uint8_t> live(bytes + 8), copy(bytes + 8, 0);
    for (size_t i = 0; i < live.size(); i++)
      live[i] = uint8_t(i * 7 + 1);
    std::vector<uint8_t> bitmap(Util::DirtyBitmapBytes(bytes, shift), 0);
    ASSERT_EQ(3u, bitmap.size());

    Util::MarkDirtyPage(bitmap.data(), 5 * page + page - 1, shift);   // page 5, its last byte
    Util::MarkDirtyPage(bitmap.data(), 9 * page, shift);              // page 9
    Util::MarkDirtyPage(bitmap.data(), bytes - 1, shift);             // the last page
    EXPECT_EQ((std::vector<uint8_t>{ 0x20, 0x02, 0x80 }), bitmap);

    EXPECT_EQ(2 * (page + 4) + page, Util::CopyDirtyPages(copy.data(), live.data(), bitmap.data(), bytes, shift));
    EXPECT_EQ((std::vector<uint8_t>{ 0, 0, 0 }), bitmap);
    for (size_t i = 0; i < copy.size(); i++)
    {
      const bool copied = (i >= 5 * page && i < 6 * page + 4) || (i >= 9 * page && i < 10 * page + 4) ||
                          (i >= bytes - page && i < bytes);
      ASSERT_EQ(copied ? live[i] : 0, copy[i]) << i;
    }

    // Nothing marked: nothing copied.
    std::vector<uint8_t> again(copy.size(), 0);
    EXPECT_EQ(0u, Util::CopyDirtyPages(again.data(), live.data(), bitmap.data(), bytes, shift));

    // The whole region, and a clear bitmap.
    Util::MarkDirtyPage(bitmap.data(), 0, shift);
    Util::CopyWholeRegion(again.data(), live.data(), bitmap.data(), bytes, shift);
    EXPECT_TRUE(std::equal(live.begin(), live.begin() + std::ptrdiff_t(bytes), again.begin()));
    EXPECT_EQ(0, again[bytes]);
    EXPECT_EQ((std::vector<uint8_t>{ 0, 0, 0 }), bitmap);
  }
}
