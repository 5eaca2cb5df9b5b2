// The ini reader alone: the input is the file, read through all three typed
// reads for the five settings' keys and for names taken from the input.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "IniFile.h"
#include "ScratchFile.h"

namespace {

using qelt_fuzz::Fail;

// Up to a few names from the input itself: section headers and the text
// before "=" of key lines, each byte taken as one code unit.
void NamesFromInput(const std::uint8_t* Data, std::size_t Size, std::vector<std::u16string>& Sections,
                    std::vector<std::u16string>& Keys) {
    std::size_t Start = 0;
    for (std::size_t i = 0; i <= Size && Sections.size() + Keys.size() < 12; ++i) {
        if (i < Size && Data[i] != '\n' && Data[i] != '\r') continue;
        const std::u16string Line(Data + Start, Data + i);
        Start = i + 1;
        if (Line.size() >= 2 && Line.front() == u'[' && Line.back() == u']')
            Sections.push_back(Line.substr(1, Line.size() - 2));
        else if (const auto Eq = Line.find(u'='); Eq != std::u16string::npos)
            Keys.push_back(Line.substr(0, Eq));
    }
}

void CheckKey(const rtl::TIniFile& Ini, std::u16string_view Section, std::u16string_view Key) {
    // A value parses as an integer exactly when two different defaults give
    // the same result; a boolean is that integer compared with 0.
    const std::int32_t I0 = Ini.ReadInteger(Section, Key, 0);
    const std::int32_t I1 = Ini.ReadInteger(Section, Key, 1);
    const bool BTrue = Ini.ReadBool(Section, Key, true);
    const bool BFalse = Ini.ReadBool(Section, Key, false);
    if (I0 == I1) {
        if (BTrue != (I0 != 0) || BFalse != (I0 != 0))
            Fail("ReadBool disagrees with ReadInteger");
    } else if (I0 != 0 || I1 != 1 || !BTrue || BFalse) {
        Fail("an unparsed value did not give the default");
    }

    const double F1 = Ini.ReadFloat(Section, Key, 20.0);
    const double F2 = Ini.ReadFloat(Section, Key, -1.0);
    if (!std::isfinite(F1) || !std::isfinite(F2)) Fail("ReadFloat gave NaN or infinity");
    if (F1 != F2 && (F1 != 20.0 || F2 != -1.0)) Fail("an unparsed number did not give the default");
    if (Ini.ReadInteger(Section, Key, 0) != I0) Fail("a second read gave another value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    static const qelt_fuzz::ScratchFile File;
    File.Write(Data, Size);

    std::vector<std::u16string> Sections = {u"Setup", u"SETUP", u""};
    std::vector<std::u16string> Keys = {u"Type", u"Aspect rate", u"Count", u"Depth",
                                        u"Crystallized", u"aspect  rate", u""};
    NamesFromInput(Data, Size, Sections, Keys);

    const std::vector<std::u16string_view> KeyViews(Keys.begin(), Keys.end());
    for (const std::u16string& Section : Sections) {
        const rtl::TIniFile Ini(File.Path16(), Section, KeyViews);
        for (const std::u16string& Key : Keys) CheckKey(Ini, Section, Key);
    }
    return 0;
}
