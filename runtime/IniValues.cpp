#include "IniValues.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace rtl {

namespace {

bool IsDecimalDigit(char16_t C) { return C >= u'0' && C <= u'9'; }

bool IsHexDigit(char16_t C) {
    return IsDecimalDigit(C) || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F');
}

// Removes a leading "+" or "-"; true when it was "-".
bool TakeSign(std::u16string_view& Text) {
    if (Text.empty() || (Text.front() != u'+' && Text.front() != u'-')) return false;
    const bool Negative = Text.front() == u'-';
    Text.remove_prefix(1);
    return Negative;
}

// The longest run of decimal digits at the start of Text, removed from it.
std::u16string_view TakeDigits(std::u16string_view& Text) {
    std::size_t n = 0;
    while (n < Text.size() && IsDecimalDigit(Text[n])) ++n;
    const std::u16string_view Digits = Text.substr(0, n);
    Text.remove_prefix(n);
    return Digits;
}

// Copies ASCII digits into Out, returning the end of the copy.
char* CopyAscii(std::u16string_view Digits, char* Out) {
    for (const char16_t C : Digits) *Out++ = static_cast<char>(C);
    return Out;
}

// Significant digits handed to from_chars. Deciding the rounding of a
// decimal to double never needs more than 768 of them; the digits past
// those count only as far as they are not all zero.
constexpr std::size_t SignificantDigits = 800;

// Significant digits that from_chars always takes by its exact integer
// algorithms. With fewer it may multiply the digits by a power of ten in
// floating point, which on the x87 rounds twice (to 64 bits, then to 53)
// and can miss the nearest double by one unit; trailing zeros that bring a
// number up to this many digits keep the 32-bit build on the exact road.
constexpr std::size_t ExactRoadDigits = 20;

// An exponent far beyond any double's range, where larger ones are cut.
constexpr std::int64_t ExponentLimit = 1'000'000'000'000;

// The number as from_chars reads it: "-0.", the significant digits, a last
// "1" for those cut, "e" and the exponent. Static, like the ini reader's
// buffers, so that a host thread's stack need not hold it: values are
// parsed one at a time.
char DecimalText[3 + SignificantDigits + 1 + 1 + std::numeric_limits<std::int64_t>::digits10 + 2];

}  // namespace

std::optional<std::int32_t> ParseInteger(std::u16string_view Text) noexcept {
    const bool Negative = TakeSign(Text);
    int Base = 10;
    if (Text.starts_with(u'$') || Text.starts_with(u'x') || Text.starts_with(u'X')) {
        Base = 16;
        Text.remove_prefix(1);
    } else if (Text.starts_with(u"0x") || Text.starts_with(u"0X")) {
        Base = 16;
        Text.remove_prefix(2);
    }
    if (Text.empty()) return std::nullopt;
    if (!std::ranges::all_of(Text, Base == 16 ? IsHexDigit : IsDecimalDigit)) return std::nullopt;
    // Leading zeros add nothing; more digits than 32 bits hold do not fit.
    while (Text.size() > 1 && Text.front() == u'0') Text.remove_prefix(1);
    char Digits[10];
    if (Text.size() > sizeof Digits) return std::nullopt;
    std::uint32_t Magnitude;
    const auto [End, Error] = std::from_chars(Digits, CopyAscii(Text, Digits), Magnitude, Base);
    if (Error != std::errc{}) return std::nullopt;  // more than 32 bits
    if (Base == 16) {
        // The 32 bits as two's complement, the sign applied to that value.
        return static_cast<std::int32_t>(Negative ? 0u - Magnitude : Magnitude);
    }
    if (Magnitude > (Negative ? 0x8000'0000u : 0x7FFF'FFFFu)) return std::nullopt;
    return static_cast<std::int32_t>(Negative ? 0u - Magnitude : Magnitude);
}

std::optional<double> ParseDecimal(std::u16string_view Text,
                                   std::u16string_view Separator) noexcept {
    const bool Negative = TakeSign(Text);
    std::u16string_view IntDigits = TakeDigits(Text);
    std::u16string_view FracDigits;
    bool HasSeparator = false;
    if (!Separator.empty() && Text.starts_with(Separator)) {
        HasSeparator = true;
        Text.remove_prefix(Separator.size());
        FracDigits = TakeDigits(Text);
    }
    if (IntDigits.empty() && !HasSeparator) return std::nullopt;
    bool NegativeExponent = false;
    std::u16string_view ExpDigits;
    if (Text.starts_with(u'E') || Text.starts_with(u'e')) {
        Text.remove_prefix(1);
        NegativeExponent = TakeSign(Text);
        ExpDigits = TakeDigits(Text);
    }
    if (!Text.empty()) return std::nullopt;

    // The number as 0.D x 10^Scale, D its significant digits: no leading
    // zeros, and no trailing ones, which change nothing.
    while (!IntDigits.empty() && IntDigits.front() == u'0') IntDigits.remove_prefix(1);
    std::int64_t Scale = static_cast<std::int64_t>(IntDigits.size());
    if (IntDigits.empty()) {
        const std::size_t Zeros = std::min(FracDigits.find_first_not_of(u'0'), FracDigits.size());
        FracDigits.remove_prefix(Zeros);
        Scale = -static_cast<std::int64_t>(Zeros);
    }
    while (!FracDigits.empty() && FracDigits.back() == u'0') FracDigits.remove_suffix(1);
    if (FracDigits.empty())
        while (!IntDigits.empty() && IntDigits.back() == u'0') IntDigits.remove_suffix(1);
    if (IntDigits.empty() && FracDigits.empty()) return Negative ? -0.0 : 0.0;

    std::int64_t Exponent = 0;
    for (const char16_t C : ExpDigits) {
        Exponent = Exponent * 10 + (C - u'0');
        if (Exponent >= ExponentLimit) break;
    }
    Scale += NegativeExponent ? -Exponent : Exponent;

    // "-0." and the significant digits, a last "1" standing for those cut
    // (they end in a nonzero digit) or zeros up to ExactRoadDigits, then
    // the exponent.
    char* const Number = DecimalText;
    char* Out = Number;
    if (Negative) *Out++ = '-';
    *Out++ = '0';
    *Out++ = '.';
    std::size_t Room = SignificantDigits;
    for (std::u16string_view Part : {IntDigits, FracDigits}) {
        const std::size_t Taken = std::min(Part.size(), Room);
        Out = CopyAscii(Part.substr(0, Taken), Out);
        Room -= Taken;
    }
    if (IntDigits.size() + FracDigits.size() > SignificantDigits) *Out++ = '1';
    for (std::size_t Taken = SignificantDigits - Room; Taken < ExactRoadDigits; ++Taken) *Out++ = '0';
    *Out++ = 'e';
    Out = std::to_chars(Out, Number + sizeof DecimalText, Scale).ptr;

    double Value;
    const auto [End, Error] = std::from_chars(Number, Out, Value);
    if (Error == std::errc{}) return Value;
    if (Error != std::errc::result_out_of_range) return std::nullopt;
    // Out of range means the nearest double is infinite or zero (subnormal
    // results come back as they are). A first digit far below the units is
    // the tiny case: it rounds to zero of its sign. The huge case has no
    // double and does not parse.
    if (Scale <= 0) return Negative ? -0.0 : 0.0;
    return std::nullopt;
}

}  // namespace rtl
