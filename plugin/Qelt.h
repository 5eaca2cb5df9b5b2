// The main unit's own procedures and the five settings they share.
#pragma once

#include <cstdint>
#include <string_view>

#include "uCSType.h"

namespace qelt {

// The settings of the current generation. RegLoad resets them to their
// defaults and reads them from section "Setup"; Execute only reads them.
extern std::int32_t SetupType;        // "Type", default 0
extern std::int32_t SetupAspectRate;  // "Aspect rate", default 0
extern std::int32_t SetupCount;       // "Count", default 1
extern double SetupDepth;             // "Depth", default 20.0
extern bool SetupCrystallized;        // "Crystallized", default true

// Resets the five settings and reads them from the settings file at Path.
// Allocates nothing and cannot fail: what cannot be read keeps its default.
void RegLoad(std::u16string_view Path) noexcept;

// Writes the header and the vertex grid the settings select into Buffer.
void Execute(TGridBuffer* Buffer) noexcept;

}  // namespace qelt
