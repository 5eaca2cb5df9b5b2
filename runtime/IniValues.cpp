#include "IniValues.h"

#include <charconv>
#include <limits>
#include <string>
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

void AppendAscii(std::string& Out, std::u16string_view Digits) {
    for (const char16_t C : Digits) Out += static_cast<char>(C);
}

// The decimal exponent of the first nonzero digit of a number, saturated
// far beyond any double's range; the least value for zero.
std::int64_t DecimalOrder(std::u16string_view IntDigits, std::u16string_view FracDigits,
                          bool NegativeExponent, std::u16string_view ExpDigits) {
    std::int64_t Order;
    if (const auto First = IntDigits.find_first_not_of(u'0'); First != std::u16string_view::npos) {
        Order = static_cast<std::int64_t>(IntDigits.size() - First) - 1;
    } else if (const auto FracFirst = FracDigits.find_first_not_of(u'0');
               FracFirst != std::u16string_view::npos) {
        Order = -static_cast<std::int64_t>(FracFirst) - 1;
    } else {
        return std::numeric_limits<std::int64_t>::min();  // zero: as small as can be
    }
    constexpr std::int64_t ExponentLimit = 1'000'000'000'000;
    std::int64_t Exponent = 0;
    for (const char16_t C : ExpDigits) {
        Exponent = Exponent * 10 + (C - u'0');
        if (Exponent >= ExponentLimit) break;
    }
    return NegativeExponent ? Order - Exponent : Order + Exponent;
}

}  // namespace

std::optional<std::int32_t> ParseInteger(std::u16string_view Text) {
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
    std::string Digits;
    for (const char16_t C : Text) {
        if (!(Base == 16 ? IsHexDigit(C) : IsDecimalDigit(C))) return std::nullopt;
        Digits += static_cast<char>(C);
    }
    std::uint32_t Magnitude;
    const auto [End, Error] =
        std::from_chars(Digits.data(), Digits.data() + Digits.size(), Magnitude, Base);
    if (Error != std::errc{}) return std::nullopt;  // more than 32 bits
    if (Base == 16) {
        // The 32 bits as two's complement, the sign applied to that value.
        return static_cast<std::int32_t>(Negative ? 0u - Magnitude : Magnitude);
    }
    if (Magnitude > (Negative ? 0x8000'0000u : 0x7FFF'FFFFu)) return std::nullopt;
    return static_cast<std::int32_t>(Negative ? 0u - Magnitude : Magnitude);
}

std::optional<double> ParseDecimal(std::u16string_view Text, std::u16string_view Separator) {
    const bool Negative = TakeSign(Text);
    const std::u16string_view IntDigits = TakeDigits(Text);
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

    // The validated number in the form from_chars reads, with a point and
    // at least one digit before it.
    std::string Number;
    Number.reserve(IntDigits.size() + FracDigits.size() + ExpDigits.size() + 5);
    if (Negative) Number += '-';
    if (IntDigits.empty()) {
        Number += '0';
    } else {
        AppendAscii(Number, IntDigits);
    }
    if (!FracDigits.empty()) {
        Number += '.';
        AppendAscii(Number, FracDigits);
    }
    if (!ExpDigits.empty()) {
        Number += NegativeExponent ? "e-" : "e";
        AppendAscii(Number, ExpDigits);
    }
    double Value;
    const auto [End, Error] = std::from_chars(Number.data(), Number.data() + Number.size(), Value);
    if (Error == std::errc{}) return Value;
    if (Error != std::errc::result_out_of_range) return std::nullopt;
    // Out of range means the nearest double is infinite or zero (subnormal
    // results come back as they are). An order of magnitude far below one
    // is the tiny case: it rounds to zero of its sign. The huge case has no
    // double and does not parse.
    if (DecimalOrder(IntDigits, FracDigits, NegativeExponent, ExpDigits) < 0) {
        return Negative ? -0.0 : 0.0;
    }
    return std::nullopt;
}

}  // namespace rtl
