/*
 * Supplies the constant date-time that PluginRgstKQ4 stores.
 */
#include "uPass.h"

namespace qelt {

// Whole days plus 5036/86400, the time's seconds.
rtl::TDateTime QeltDate() { return rtl::EncodeDateTime(2010, 12, 13, 1, 23, 56, 0); }

}  // namespace qelt
