/*
 * Guards 32-bit division against its two undefined cases.
 */
#include "platform/math/Int32Math.h"

EDivByZero::EDivByZero() : std::runtime_error("Division par zéro") {}

int32_t DivInt32(int32_t a, int32_t b)
{
  if (b == 0)
    throw EDivByZero();
  // INT32_MIN / -1 would overflow; unsigned negation wraps.
  if (b == -1)
    return AsInt32(0u - static_cast<uint32_t>(a));
  return a / b;
}
