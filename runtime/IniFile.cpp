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
    if (ReadTextFile(FileName, Text_)) Parse();
}

void TIniFile::Parse() {
    std::u16string_view Text = Text_;
    // Every section line holds a "[" and every key line a "=": room for all
    // of them up front, so that parsing allocates twice at most.
    std::size_t SectionLines = 0, KeyLines = 0;
    for (const char16_t C : Text) {
        SectionLines += C == u'[';
        KeyLines += C == u'=';
    }
    Sections_.reserve(SectionLines);
    Keys_.reserve(KeyLines);
    while (!Text.empty()) {
        const std::size_t End = static_cast<std::size_t>(
            std::ranges::find_if(Text, [](char16_t C) { return C == u'\r' || C == u'\n'; }) -
            Text.begin());
        const std::u16string_view Line = Trim(Text.substr(0, End));
        Text.remove_prefix(End);
        if (Text.starts_with(u"\r\n")) {
            Text.remove_prefix(2);
        } else if (!Text.empty()) {
            Text.remove_prefix(1);
        }

        if (Line.empty() || Line.front() == u';') continue;
        if (Line.size() >= 2 && Line.front() == u'[' && Line.back() == u']') {
            Sections_.push_back(Trim(Line.substr(1, Line.size() - 2)));
            continue;
        }
        const std::size_t Equals = Line.find(u'=');
        if (Equals == std::u16string_view::npos || Sections_.empty()) continue;
        Keys_.push_back({Sections_.size() - 1, Trim(Line.substr(0, Equals)),
                         Trim(Line.substr(Equals + 1))});
    }
}

const std::u16string_view* TIniFile::FindValue(std::u16string_view Section,
                                               std::u16string_view Ident) const {
    // Only the first section of the name is consulted.
    const auto S = std::ranges::find_if(
        Sections_, [Section](std::u16string_view Name) { return SameName(Name, Section); });
    if (S == Sections_.end()) return nullptr;
    const auto Index = static_cast<std::size_t>(S - Sections_.begin());
    const auto K = std::ranges::find_if(Keys_, [Index, Ident](const IniKey& Key) {
        return Key.Section == Index && SameName(Key.Name, Ident);
    });
    return K == Keys_.end() ? nullptr : &K->Value;
}

std::int32_t TIniFile::ReadInteger(std::u16string_view Section, std::u16string_view Ident,
                                   std::int32_t Default) const {
    const std::u16string_view* Value = FindValue(Section, Ident);
    if (Value == nullptr) return Default;
    return ParseInteger(*Value).value_or(Default);
}

double TIniFile::ReadFloat(std::u16string_view Section, std::u16string_view Ident,
                           double Default) const {
    const std::u16string_view* Value = FindValue(Section, Ident);
    if (Value == nullptr) return Default;
    return ParseDecimal(*Value).value_or(Default);
}

bool TIniFile::ReadBool(std::u16string_view Section, std::u16string_view Ident,
                        bool Default) const {
    const std::u16string_view* Value = FindValue(Section, Ident);
    if (Value == nullptr) return Default;
    const auto Number = ParseInteger(*Value);
    return Number ? *Number != 0 : Default;
}

}  // namespace rtl
