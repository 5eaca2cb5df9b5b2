// The five settings of one generation, as a test states them.
#pragma once

#include <cstdint>

#include "Qelt.h"

namespace qelt_test {

struct Settings {
    std::int32_t Type = 0;
    std::int32_t AspectRate = 0;
    std::int32_t Count = 1;
    double Depth = 20.0;
    bool Crystallized = true;
};

// Sets the generator's settings as RegLoad would have left them.
inline void Apply(const Settings& S) {
    qelt::SetupType = S.Type;
    qelt::SetupAspectRate = S.AspectRate;
    qelt::SetupCount = S.Count;
    qelt::SetupDepth = S.Depth;
    qelt::SetupCrystallized = S.Crystallized;
}

}  // namespace qelt_test
