#include "IniFile.h"

namespace rtl {

TIniFile::TIniFile(const UnicodeString&) {}

std::int32_t TIniFile::ReadInteger(std::u16string_view, std::u16string_view,
                                   std::int32_t Default) const {
    return Default;
}

double TIniFile::ReadFloat(std::u16string_view, std::u16string_view, double Default) const {
    return Default;
}

bool TIniFile::ReadBool(std::u16string_view, std::u16string_view, bool Default) const {
    return Default;
}

}  // namespace rtl
