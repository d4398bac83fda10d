/*
 * Checks the table that maps a folder kind to its path prefix; kinds without a folder, even far
 * out of range, give an empty string.
 */
#include "Util/DataFolder.h"

#include <gtest/gtest.h>

TEST(DataFolder, PrefixTable)
{
  const struct { uint32_t kind; const char *prefix; } cases[] = {
    { 0, "Analysis/" }, { 1, "Config/" }, { 2, "" }, { 3, "NVRAM/" },
    { 4, "Saves/" }, { 5, "" }, { 6, "Assets/" }, { 7, "" }, { 0xFFFFFFFF, "" },
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.prefix, DataFolder::PrefixOf(c.kind)) << "kind " << c.kind;
  EXPECT_EQ("Config/Games.xml", DataFolder::PrefixOf(DataFolder::Config) + "Games.xml");
}
