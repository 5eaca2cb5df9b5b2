// The plug-in's fixed registration date.
#pragma once

#include "DateUtils.h"

namespace qelt {

// 2010-12-13 01:23:56.000 as a date-time value.
rtl::TDateTime QeltDate();

}  // namespace qelt
