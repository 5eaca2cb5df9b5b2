#include "Strings.h"

namespace rtl {

UnicodeString StrPas(const char16_t* Text) {
    if (Text == nullptr) return {};
    return UnicodeString(Text);  // reads up to, not beyond, the first zero
}

namespace {

void AppendUtf8(std::string& Out, char32_t C) {
    if (C < 0x80) {
        Out += static_cast<char>(C);
    } else if (C < 0x800) {
        Out += static_cast<char>(0xC0 | (C >> 6));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        Out += static_cast<char>(0xE0 | (C >> 12));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (C >> 18));
        Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    }
}

bool IsHighSurrogate(char16_t U) { return U >= 0xD800 && U <= 0xDBFF; }
bool IsLowSurrogate(char16_t U) { return U >= 0xDC00 && U <= 0xDFFF; }

}  // namespace

bool Utf16ToUtf8(const UnicodeString& Text, std::string& Utf8) {
    Utf8.clear();
    Utf8.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char16_t U = Text[i];
        if (IsHighSurrogate(U)) {
            if (i + 1 >= Text.size() || !IsLowSurrogate(Text[i + 1])) return false;
            const char16_t L = Text[++i];
            AppendUtf8(Utf8, 0x10000 + ((char32_t(U) - 0xD800) << 10) + (char32_t(L) - 0xDC00));
        } else if (IsLowSurrogate(U)) {
            return false;
        } else {
            AppendUtf8(Utf8, U);
        }
    }
    return true;
}

}  // namespace rtl
