// Settings files in the ini format, read whole when the object is made.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "Strings.h"

namespace rtl {

// The sections and keys of an ini text. Lines end at CR, LF or CRLF and
// are trimmed of blanks and control characters; blank lines and lines
// beginning with ";" are skipped; "[Name]" opens a section, and lines
// before the first section are ignored; a key line is split at its first
// "=", both sides trimmed. Names compare without regard to ASCII case, and
// the first section of a name, and the first key of a name within it, win.
class TIniFile {
public:
    // Reads the file at FileName once. A path that names no readable
    // regular file gives an object without sections. The file is never
    // written or created.
    explicit TIniFile(const UnicodeString& FileName);

    // The value of Ident in Section as a 32-bit integer, or Default.
    std::int32_t ReadInteger(std::u16string_view Section, std::u16string_view Ident,
                             std::int32_t Default) const;
    // The value of Ident in Section as a decimal number with the locale's
    // decimal separator, or Default.
    double ReadFloat(std::u16string_view Section, std::u16string_view Ident,
                     double Default) const;
    // The value of Ident in Section as an integer, 0 false and any other
    // true, or Default.
    bool ReadBool(std::u16string_view Section, std::u16string_view Ident, bool Default) const;

private:
    // Names and values are views into Text_, which the object holds.
    struct IniKey {
        std::size_t Section;  // index into Sections_
        std::u16string_view Name;
        std::u16string_view Value;
    };

    void Parse();
    // The value text of Ident in Section, or null when either is missing.
    const std::u16string_view* FindValue(std::u16string_view Section,
                                         std::u16string_view Ident) const;

    UnicodeString Text_;
    std::vector<std::u16string_view> Sections_;  // section names, in file order
    std::vector<IniKey> Keys_;                   // key lines, in file order
};

}  // namespace rtl
