// Signed 32-bit arithmetic that wraps like the machine, without undefined behaviour.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/math/Int32Math.h"

namespace {

constexpr int32_t Min = std::numeric_limits<int32_t>::min();
constexpr int32_t Max = std::numeric_limits<int32_t>::max();

TEST(Int32Math, DivisionTruncatesTowardZeroAndWrapsTheOneOverflow)
{
  struct DivCase
  {
    int32_t a, b, q;
  };
  // The exact quotient of Min by -1 is 2147483648, one more than Max, so it wraps back to Min; the
  // plain C++ division would be undefined. -7 by 2 gives -3, where rounding down would give -4.
  for (const DivCase& c : {DivCase{7, 2, 3}, DivCase{-7, 2, -3}, DivCase{7, -2, -3}, DivCase{Min, -1, Min},
                           DivCase{Max, -1, -Max}, DivCase{Min, 1, Min}, DivCase{Min, Max, -1}})
    EXPECT_EQ(DivInt32(c.a, c.b), c.q) << c.a << " div " << c.b;
}

TEST(Int32Math, ZeroDivisorRaisesDivisionParZero)
{
  try {
    DivInt32(5, 0);
    FAIL() << "no error";
  } catch (const EDivByZero& error) {
    EXPECT_STREQ(error.what(), "Division par zéro");
  }
}

TEST(Int32Math, ProductsAndCountsWrapToSigned)
{
  // 65536 * 65536 is 2^32, whose low 32 bits are all zero. Max * 2 is 0xFFFFFFFE, which reads as
  // -2 when signed.
  EXPECT_EQ(MulInt32(65536, 65536), 0);
  EXPECT_EQ(MulInt32(Max, 2), -2);
  EXPECT_EQ(MulInt32(Min, -1), Min);
  EXPECT_EQ(AsInt32(0x80000000u), Min);
  EXPECT_EQ(AsInt32(0xFFFFFFFFu), -1);
}

} // namespace
