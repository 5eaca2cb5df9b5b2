// Cosine and sine of the x87 floating-point unit.
//
// The generator's results are fixed to the last bit of every double, and the
// tiny residues near the zeros of cosine and sine depend on how the argument
// is reduced. The x87 fcos/fsin instructions reduce with a 66-bit pi, which
// no software routine reproduces (glibc's cosl/sinl differ in the last bits
// and GCC folds them at compile time), so the instructions are used directly.
#pragma once

#include <cfloat>

static_assert(LDBL_MANT_DIG == 64,
              "long double must be the x87 80-bit extended format");

namespace rtl {

// Extended-precision cosine of an extended argument in radians. Arguments of
// magnitude 2^63 or more are returned unchanged by the instruction; no
// angle the generator forms comes near that.
inline long double Cos(long double x) noexcept {
    long double r;
    __asm__("fcos" : "=t"(r) : "0"(x));
    return r;
}

// Extended-precision sine of an extended argument in radians.
inline long double Sin(long double x) noexcept {
    long double r;
    __asm__("fsin" : "=t"(r) : "0"(x));
    return r;
}

}  // namespace rtl
