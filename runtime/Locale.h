// The user's decimal separator, as the locale had it when the library was
// loaded.
#pragma once

#include "Strings.h"

namespace rtl {

// The decimal separator of the locale that the environment selects for
// numbers (LC_ALL, LC_NUMERIC, LANG), taken once when the library is
// loaded; "." when that locale is not available. It may be more than one
// character. The process's own locale is neither read nor changed.
const UnicodeString& LocaleDecimalSeparator();

}  // namespace rtl
