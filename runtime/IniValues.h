// The forms of integer and decimal values in an ini file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "Locale.h"

namespace rtl {

// A 32-bit integer: at most one sign, then decimal digits whose value lies
// in the 32-bit signed range, or a hexadecimal prefix ("$", "0x" or "x", in
// either case) and hexadecimal digits that fit in 32 bits, taken as two's
// complement and negated after a "-". Nothing may stand before or after.
std::optional<std::int32_t> ParseInteger(std::u16string_view Text) noexcept;

// A decimal number: at most one sign, integer digits, optionally Separator
// and fraction digits, optionally E or e with at most one sign and exponent
// digits (no digits counting as 0). After the sign at least a digit or the
// separator must stand. The value is the nearest double; a number too
// large in magnitude for a double does not parse, one too small for the
// smallest subnormal gives zero of its sign. Digits of any number are
// taken into account, without allocating. Works in a static buffer, as the
// ini reader does: one call at a time.
std::optional<double> ParseDecimal(std::u16string_view Text,
                                   std::u16string_view Separator = LocaleDecimalSeparator()) noexcept;

}  // namespace rtl
