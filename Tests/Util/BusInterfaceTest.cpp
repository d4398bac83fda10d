/*
 * Checks through an empty subclass that the default IBus handlers answer reads with all bits set
 * at the width asked for, and that writes do not change later reads.
 */
#include "Util/BusInterface.h"

#include <gtest/gtest.h>

namespace
{
  class SilentBus : public IBus
  {
  };
}

TEST(BusInterface, DefaultsAnswerAllOnesAndDropWrites)
{
  SilentBus bus;
  EXPECT_EQ(0xFFu, bus.Read8(0));
  EXPECT_EQ(0xFFFFu, bus.Read16(0x123456));
  EXPECT_EQ(0xFFFFFFFFu, bus.Read32(0xFFFFFFFC));
  EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, bus.Read64(8));
  EXPECT_EQ(0xFFu, bus.IORead8(0x40));
  bus.Write8(0, 1);
  bus.Write16(0, 2);
  bus.Write32(0, 3);
  bus.Write64(0, 4);
  bus.IOWrite8(0x40, 5);
  EXPECT_EQ(0xFFu, bus.Read8(0));
  EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, bus.Read64(0));
  EXPECT_EQ(0xFFu, bus.IORead8(0x40));
}
