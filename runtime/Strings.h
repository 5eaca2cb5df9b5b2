// Strings of UTF-16 code units, as they cross the library boundary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rtl {

// A string of UTF-16 code units; its storage is released with the object.
using UnicodeString = std::u16string;

// The longest path the system opens, in bytes with its terminating zero.
constexpr std::size_t PathBytesMax = 4096;

// The code units of a zero-terminated UTF-16 text, held in fixed storage:
// the path string of one generation. A path of PathUnitsMax units or more
// has a UTF-8 form too long for any system to open, so it is not kept.
struct PathString {
    static constexpr std::size_t PathUnitsMax = PathBytesMax - 1;

    char16_t Units[PathUnitsMax];
    std::size_t Length = 0;
    bool TooLong = false;  // the text did not end within PathUnitsMax units

    // The path; empty for a path that is too long, which names no file.
    std::u16string_view View() const noexcept {
        return TooLong ? std::u16string_view{} : std::u16string_view(Units, Length);
    }
};

// Makes Path the code units before the first zero code unit of Text,
// unconverted; a null pointer gives the empty string. Nothing after the
// zero is read, and nothing beyond the PathUnitsMax + 1 units that show a
// text too long. Path is filled in place, so that it can live outside the
// caller's stack.
void StrPas(const char16_t* Text, PathString& Path) noexcept;

// UTF-8 form of a UTF-16 text into Out (Size bytes), ended by a zero byte.
// A surrogate pair becomes one character. False when the text holds a lone
// surrogate or a zero code unit, which no path a file system holds can, or
// when its form with the zero does not fit.
bool EncodeUtf8(std::u16string_view Text, char* Out, std::size_t Size) noexcept;

// UTF-8 form of a UTF-16 string, as EncodeUtf8 but of any length and with
// zero code units kept. False for a lone surrogate.
bool Utf16ToUtf8(std::u16string_view Text, std::string& Utf8);

}  // namespace rtl
