// libQelt.h on its own, as C++17: it compiles, and its pointer types take
// the entry points it declares (on 32-bit x86 with their stdcall).
#include "libQelt.h"

namespace {

[[maybe_unused]] constexpr PluginNameKQ4Fn Name = &PluginNameKQ4;
[[maybe_unused]] constexpr PluginRgstKQ4Fn Rgst = &PluginRgstKQ4;
[[maybe_unused]] constexpr PluginExecKQ4Fn Exec = &PluginExecKQ4;

}  // namespace
