// Settings files in the ini format, read whole when the object is made.
#pragma once

#include <cstdint>
#include <string_view>

#include "Strings.h"

namespace rtl {

class TIniFile {
public:
    // Reads the file at FileName once. A path that names no readable
    // regular file gives an object without sections. The file is never
    // written or created.
    explicit TIniFile(const UnicodeString& FileName);

    // The value of Ident in Section as a 32-bit integer, or Default.
    std::int32_t ReadInteger(std::u16string_view Section, std::u16string_view Ident,
                             std::int32_t Default) const;
    // The value of Ident in Section as a decimal number, or Default.
    double ReadFloat(std::u16string_view Section, std::u16string_view Ident,
                     double Default) const;
    // The value of Ident in Section as an integer, 0 false and any other
    // true, or Default.
    bool ReadBool(std::u16string_view Section, std::u16string_view Ident, bool Default) const;
};

}  // namespace rtl
