// The five settings and RegLoad, which fills them from section "Setup".
#include "Qelt.h"

#include "IniFile.h"

namespace qelt {

// Zero until the first generation resets them.
std::int32_t SetupType;
std::int32_t SetupAspectRate;
std::int32_t SetupCount;
double SetupDepth;
bool SetupCrystallized;

namespace {
constexpr char16_t SetupSection[] = u"Setup";
constexpr std::u16string_view SetupKeys[] = {u"Type", u"Aspect rate", u"Count", u"Depth",
                                             u"Crystallized"};
}  // namespace

void RegLoad(std::u16string_view Path) noexcept {
    // The reset comes first, so nothing passes from one generation to the
    // next and a file that cannot be read leaves the defaults.
    SetupType = 0;
    SetupAspectRate = 0;
    SetupCount = 1;
    SetupDepth = 20.0;
    SetupCrystallized = true;

    // The ini object keeps just the five keys, with their values parsed.
    const rtl::TIniFile Ini(Path, SetupSection, SetupKeys);
    // Each read defaults to the setting's current value and is stored before
    // the next read starts.
    SetupType = Ini.ReadInteger(SetupSection, u"Type", SetupType);
    SetupAspectRate = Ini.ReadInteger(SetupSection, u"Aspect rate", SetupAspectRate);
    SetupCount = Ini.ReadInteger(SetupSection, u"Count", SetupCount);
    SetupDepth = Ini.ReadFloat(SetupSection, u"Depth", SetupDepth);
    SetupCrystallized = Ini.ReadBool(SetupSection, u"Crystallized", SetupCrystallized);
}

}  // namespace qelt
