// The exported entry points: name text, registration data, generation.
#include "QeltExports.h"

#include <cstring>

#include "Qelt.h"
#include "Strings.h"
#include "uPass.h"

namespace {

// Constant texts, valid while the library is loaded; the host never frees them.
constexpr char16_t NameText[] = u"Qelt,5";
constexpr char16_t RegistrationText1[] = u"WN4";
constexpr char16_t RegistrationText2[] = u"-QELT";
constexpr char16_t RegistrationText3[] = u"Qelt solid generator";
constexpr char16_t GroupText[] = u"VJ_Qel";

// The path string of the current generation. Static, like the reader's
// buffers and the generation state: generations never overlap, and a host
// thread's stack need not hold its 8 KiB. StrPas rewrites it in every call.
// Set at compile time: nothing runs for it when the library is loaded.
constinit rtl::PathString Path{};

}  // namespace

// The code assumes the stack 16-byte aligned, as the i386 System V ABI has
// it since GCC made it so; the original ABI, and hosts built with a smaller
// preferred boundary or in other languages, keep only 4. On 32-bit x86 each
// entry point therefore aligns the stack itself before anything else runs.
#if defined(__i386__)
#define QELT_ALIGNS_STACK __attribute__((force_align_arg_pointer))
#else
#define QELT_ALIGNS_STACK
#endif

extern "C" {

QELT_ALIGNS_STACK const char16_t* QELT_STDCALL PluginNameKQ4() noexcept { return NameText; }

QELT_ALIGNS_STACK std::uint32_t QELT_STDCALL PluginRgstKQ4(const char16_t** Text1,
                                                           const char16_t** Text2,
                                                           const char16_t** Text3,
                                                           const char16_t** Group,
                                                           std::int32_t* Value,
                                                           double* DateTime) noexcept {
    // Each location is written once, in argument order, so where the host
    // passes one location twice the later argument's value stays there. The
    // value and the date are stored bytewise: a store through a pointer of
    // another type could otherwise be moved before the text stores.
    *Text1 = RegistrationText1;
    *Text2 = RegistrationText2;
    *Text3 = RegistrationText3;
    *Group = GroupText;
    const std::int32_t Zero = 0;
    std::memcpy(Value, &Zero, sizeof Zero);
    const double Date = qelt::QeltDate();
    std::memcpy(DateTime, &Date, sizeof Date);
    return 0;
}

QELT_ALIGNS_STACK void QELT_STDCALL PluginExecKQ4(const TSettingsFileRef* FileRef,
                                                  TGridBuffer* Buffer) noexcept {
    // Without a buffer there is nothing a generation could write.
    if (Buffer == nullptr) return;
    // Neither step allocates or throws: a generation runs the same whatever
    // state the host's heap is in. A settings file that cannot be read
    // leaves the defaults, or the values read before the failure; the grid
    // is written all the same, so the host always receives a complete solid.
    rtl::StrPas(FileRef != nullptr ? FileRef->SettingsPath : nullptr, Path);
    qelt::RegLoad(Path.View());
    qelt::Execute(Buffer);
}

}  // extern "C"
