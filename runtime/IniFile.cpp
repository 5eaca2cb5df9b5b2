#include "IniFile.h"

#include <algorithm>

#include "IniValues.h"
#include "TextFile.h"

namespace rtl {

namespace {

// Blanks and control characters, U+0000 to U+0020.
bool IsBlank(char16_t C) { return C <= u' '; }

std::u16string_view Trim(std::u16string_view S) {
    while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
    while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
    return S;
}

char16_t FoldAscii(char16_t C) {
    return (C >= u'A' && C <= u'Z') ? static_cast<char16_t>(C - u'A' + u'a') : C;
}

bool SameName(std::u16string_view A, std::u16string_view B) {
    return std::ranges::equal(A, B, {}, FoldAscii, FoldAscii);
}

}  // namespace

TIniFile::TIniFile(const UnicodeString& FileName) {
    UnicodeString Text;
    if (ReadTextFile(FileName, Text)) Parse(Text);
}

void TIniFile::Parse(std::u16string_view Text) {
    while (!Text.empty()) {
        const std::size_t End = std::min(Text.find_first_of(u"\r\n"), Text.size());
        const std::u16string_view Line = Trim(Text.substr(0, End));
        Text.remove_prefix(End);
        if (Text.starts_with(u"\r\n")) {
            Text.remove_prefix(2);
        } else if (!Text.empty()) {
            Text.remove_prefix(1);
        }

        if (Line.empty() || Line.front() == u';') continue;
        if (Line.size() >= 2 && Line.front() == u'[' && Line.back() == u']') {
            Sections_.push_back({UnicodeString(Trim(Line.substr(1, Line.size() - 2))), {}});
            continue;
        }
        const std::size_t Equals = Line.find(u'=');
        if (Equals == std::u16string_view::npos || Sections_.empty()) continue;
        Sections_.back().Keys.push_back({UnicodeString(Trim(Line.substr(0, Equals))),
                                         UnicodeString(Trim(Line.substr(Equals + 1)))});
    }
}

const UnicodeString* TIniFile::FindValue(std::u16string_view Section,
                                         std::u16string_view Ident) const {
    const auto S = std::ranges::find_if(
        Sections_, [Section](const auto& Candidate) { return SameName(Candidate.Name, Section); });
    if (S == Sections_.end()) return nullptr;
    const auto K = std::ranges::find_if(
        S->Keys, [Ident](const auto& Candidate) { return SameName(Candidate.Name, Ident); });
    return K == S->Keys.end() ? nullptr : &K->Value;
}

std::int32_t TIniFile::ReadInteger(std::u16string_view Section, std::u16string_view Ident,
                                   std::int32_t Default) const {
    const UnicodeString* Value = FindValue(Section, Ident);
    if (Value == nullptr) return Default;
    return ParseInteger(*Value).value_or(Default);
}

double TIniFile::ReadFloat(std::u16string_view Section, std::u16string_view Ident,
                           double Default) const {
    const UnicodeString* Value = FindValue(Section, Ident);
    if (Value == nullptr) return Default;
    return ParseDecimal(*Value).value_or(Default);
}

bool TIniFile::ReadBool(std::u16string_view Section, std::u16string_view Ident,
                        bool Default) const {
    const UnicodeString* Value = FindValue(Section, Ident);
    if (Value == nullptr) return Default;
    const auto Number = ParseInteger(*Value);
    return Number ? *Number != 0 : Default;
}

}  // namespace rtl
