/*
 * Copies zero-terminated UTF-16 text into fixed storage and turns UTF-16 into UTF-8. Both encoders
 * run one shared loop that pairs surrogates and hands out single bytes. Their callbacks store each
 * byte and can end the loop by returning false, as the fixed buffer does when room runs out.
 */
#include "Strings.h"

namespace rtl {

void StrPas(const char16_t* Text, PathString& Path) noexcept {
    Path.Length = 0;
    Path.TooLong = false;
    if (Text == nullptr) return;
    while (Text[Path.Length] != 0) {
        // Tested after the unit was found nonzero, so 4095 units followed by a zero still fit; a
        // 4096th nonzero unit makes the text too long.
        if (Path.Length == PathString::PathUnitsMax) {
            Path.TooLong = true;
            Path.Length = 0;
            return;
        }
        Path.Units[Path.Length] = Text[Path.Length];
        ++Path.Length;
    }
}

namespace {

bool IsHighSurrogate(char16_t U) { return U >= 0xD800 && U <= 0xDBFF; }
bool IsLowSurrogate(char16_t U) { return U >= 0xDC00 && U <= 0xDFFF; }

// Calls Put for each UTF-8 byte of Text; false at a lone surrogate.
template <typename PutByte>
bool ForEachUtf8Byte(std::u16string_view Text, PutByte&& Put) {
    for (std::size_t i = 0; i < Text.size(); ++i) {
        char32_t C = Text[i];
        if (IsHighSurrogate(Text[i])) {
            if (i + 1 >= Text.size() || !IsLowSurrogate(Text[i + 1])) return false;
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the increment consumes the low
            // half.
            C = 0x10000 + ((C - 0xD800) << 10) + (char32_t(Text[++i]) - 0xDC00);
        } else if (IsLowSurrogate(Text[i])) {
            return false;
        }
        bool Ok;
        if (C < 0x80) {
            Ok = Put(C);
        } else if (C < 0x800) {
            Ok = Put(0xC0 | (C >> 6)) && Put(0x80 | (C & 0x3F));
        } else if (C < 0x10000) {
            Ok = Put(0xE0 | (C >> 12)) && Put(0x80 | ((C >> 6) & 0x3F)) && Put(0x80 | (C & 0x3F));
        } else {
            Ok = Put(0xF0 | (C >> 18)) && Put(0x80 | ((C >> 12) & 0x3F)) &&
                 Put(0x80 | ((C >> 6) & 0x3F)) && Put(0x80 | (C & 0x3F));
        }
        if (!Ok) return false;
    }
    return true;
}

}  // namespace

bool EncodeUtf8(std::u16string_view Text, char* Out, std::size_t Size) noexcept {
    std::size_t Used = 0;
    const bool Ok = ForEachUtf8Byte(Text, [&](char32_t Byte) {
        // Room is kept for the terminating zero.
        if (Byte == 0 || Used + 1 >= Size) return false;
        Out[Used++] = static_cast<char>(Byte);
        return true;
    });
    // An empty text never reaches the callback, so a Size of 0 must be caught here before the zero
    // is written.
    if (!Ok || Size == 0) return false;
    Out[Used] = '\0';
    return true;
}

bool Utf16ToUtf8(std::u16string_view Text, std::string& Utf8) {
    Utf8.clear();
    Utf8.reserve(Text.size());
    // After a lone surrogate Utf8 keeps the bytes of the text before it.
    return ForEachUtf8Byte(Text, [&](char32_t Byte) {
        Utf8 += static_cast<char>(Byte);
        return true;
    });
}

}  // namespace rtl
