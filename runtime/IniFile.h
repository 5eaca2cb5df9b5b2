// Settings files in the ini format, read once when the object is made, in
// bounded memory and time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace rtl {

// The most bytes of a file that one reading examines; a line that this
// limit cuts is not read.
constexpr std::size_t IniBytesExamined = 16 * 1024 * 1024;
// The longest line that is read, in UTF-16 code units (leading blanks not
// counted). A longer line is skipped, and a key it holds keeps its default.
constexpr std::size_t IniLineUnits = 64 * 1024;
// The bytes read from the file at a time.
constexpr std::size_t IniReadBytes = 64 * 1024;

// Keys of one section of an ini text. Lines end at CR, LF or CRLF and are
// trimmed of blanks and control characters; blank lines and lines
// beginning with ";" are skipped; "[Name]" opens a section, and lines
// before the first section are ignored; a key line is split at its first
// "=", both sides trimmed. Names compare without regard to ASCII case, and
// the first section of a name, and the first key of a name within it, win.
//
// Only the keys asked for at construction are kept, each with its value
// already parsed, and reading stops as soon as nothing later in the file
// could change them: when the section ends or all its keys have been seen.
// Nothing is allocated. One file is read at a time: the line buffer is the
// module's own, as generations never overlap.
class TIniFile {
public:
    // The most keys one object keeps; further names read as missing.
    static constexpr std::size_t MaxKeys = 8;

    // Reads the keys Idents of the first section named Section from the
    // file at FileName. A path that names no readable regular file, or one
    // that cannot be read to where the keys are settled, gives an object
    // without keys. The file is never written or created.
    TIniFile(std::u16string_view FileName, std::u16string_view Section,
             std::span<const std::u16string_view> Idents) noexcept;

    // The value of Ident in Section as a 32-bit integer, or Default.
    std::int32_t ReadInteger(std::u16string_view Section, std::u16string_view Ident,
                             std::int32_t Default) const noexcept;
    // The value of Ident in Section as a decimal number with the locale's
    // decimal separator, or Default.
    double ReadFloat(std::u16string_view Section, std::u16string_view Ident,
                     double Default) const noexcept;
    // The value of Ident in Section as an integer, 0 false and any other
    // true, or Default.
    bool ReadBool(std::u16string_view Section, std::u16string_view Ident,
                  bool Default) const noexcept;

    // A key asked for, and its value in both forms once its line is read.
    struct Key {
        std::u16string_view Name;
        bool Seen = false;
        std::optional<std::int32_t> Integer;
        std::optional<double> Decimal;
    };

private:
    const Key* Find(std::u16string_view Section, std::u16string_view Ident) const noexcept;

    std::u16string_view Section_;
    Key Keys_[MaxKeys];
    std::size_t KeyCount_ = 0;
};

}  // namespace rtl
