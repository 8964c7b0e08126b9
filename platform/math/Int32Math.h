#pragma once
// Signed 32-bit integer arithmetic that wraps as the machine does, computed without undefined
// behaviour, and the error a zero divisor raises.

#include <cstdint>
#include <stdexcept>

// Raised by an integer or floating-point division whose divisor is zero.
class EDivByZero : public std::runtime_error
{
public:
  EDivByZero();
};

// The 32 bits taken as a signed value: 0x80000000 and above are negative.
constexpr int32_t AsInt32(uint32_t bits)
{
  return static_cast<int32_t>(bits);
}

// a * b wrapped to 32 bits.
constexpr int32_t MulInt32(int32_t a, int32_t b)
{
  return AsInt32(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// a div b truncated toward zero; INT32_MIN div -1 wraps to INT32_MIN. Raises EDivByZero for b = 0.
int32_t DivInt32(int32_t a, int32_t b);
