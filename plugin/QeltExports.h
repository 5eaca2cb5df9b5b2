// The three entry points the host calls, under their plain C names, and
// their pointer types: declared once, in the host's header libQelt.h.
#pragma once

#include "libQelt.h"
