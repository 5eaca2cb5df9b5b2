// The three entry points as a host reaches them: looked up by name in the
// built module and called through the host's function pointer types.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "DateUtils.h"
#include "GuardedBytes.h"
#include "HostBuffer.h"
#include "QeltExports.h"
#include "Registration.h"
#include "Strings.h"
#include "TempDir.h"
#include "uCSType.h"

namespace {

using qelt_test::FillPattern;
using qelt_test::GuardedBytes;
using qelt_test::Registration;

struct Module {
    void* Handle = nullptr;
    PluginNameKQ4Fn Name = nullptr;
    PluginRgstKQ4Fn Rgst = nullptr;
    PluginExecKQ4Fn Exec = nullptr;
};

const Module& Lib() {
    static const Module M = [] {
        Module R;
        R.Handle = dlopen(QELT_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (R.Handle == nullptr) return R;
        R.Name = reinterpret_cast<PluginNameKQ4Fn>(dlsym(R.Handle, "PluginNameKQ4"));
        R.Rgst = reinterpret_cast<PluginRgstKQ4Fn>(dlsym(R.Handle, "PluginRgstKQ4"));
        R.Exec = reinterpret_cast<PluginExecKQ4Fn>(dlsym(R.Handle, "PluginExecKQ4"));
        return R;
    }();
    return M;
}

class EntryPoint : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Lib().Handle, nullptr) << QELT_MODULE_PATH;
        ASSERT_NE(Lib().Name, nullptr);
        ASSERT_NE(Lib().Rgst, nullptr);
        ASSERT_NE(Lib().Exec, nullptr);
    }
};

using qelt_test::FilledBuffer;

bool SameBytes(const TGridBuffer& A, const TGridBuffer& B) {
    return std::memcmp(&A, &B, sizeof(TGridBuffer)) == 0;
}

// Copies Text with its zero into the last code units of Memory.
const char16_t* PlaceAtEnd(const GuardedBytes& Memory, std::u16string_view Text) {
    auto* T = reinterpret_cast<char16_t*>(Memory.End()) - (Text.size() + 1);
    std::memcpy(T, Text.data(), Text.size() * sizeof(char16_t));
    T[Text.size()] = 0;
    return T;
}

// --- Name and registration data ---------------------------------------

TEST_F(EntryPoint, NameTextIsQelt5AtOneAddress) {
    const char16_t* First = Lib().Name();
    EXPECT_EQ(Lib().Name(), First);
    // Little-endian UTF-16 code units and the zero that ends them.
    constexpr unsigned char Expected[14] = {'Q', 0, 'e', 0, 'l', 0, 't', 0, ',', 0, '5', 0, 0, 0};
    EXPECT_EQ(std::memcmp(First, Expected, sizeof Expected), 0);
}

TEST_F(EntryPoint, RegistrationDataIsFixedWhateverTheLocationsHeld) {
    const Registration First(0x00, Lib().Rgst);
    constexpr unsigned char Fills[] = {0x00, FillPattern, 0xFF};
    for (const unsigned char Fill : Fills) {
        SCOPED_TRACE(testing::Message() << "locations filled with " << int{Fill});
        const Registration R(Fill, Lib().Rgst);
        EXPECT_EQ(R.Result, 0u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(R.Text[i], First.Text[i]) << "text " << i;
        // The texts with their terminating zero.
        EXPECT_EQ(std::memcmp(R.Text[0], u"WN4", sizeof u"WN4"), 0);
        EXPECT_EQ(std::memcmp(R.Text[1], u"-QELT", sizeof u"-QELT"), 0);
        EXPECT_FALSE(std::u16string_view(R.Text[2]).empty());
        EXPECT_EQ(std::memcmp(R.Text[3], u"VJ_Qel", sizeof u"VJ_Qel"), 0);

        for (int i = 0; i < 4; ++i) EXPECT_EQ(R.Value[i], 0) << "value byte " << i;
        for (int i = 4; i < 8; ++i) EXPECT_EQ(R.Value[i], Fill) << "byte " << i << " after the value";
        EXPECT_EQ(std::bit_cast<std::uint64_t>(R.Date()), 0x40E3C9A1DD7CC6BBu);
        for (int i = 8; i < 16; ++i) EXPECT_EQ(R.DateTime[i], Fill) << "byte " << i << " after the date";
    }
}

TEST_F(EntryPoint, RegistrationDateDecodesTo20101213012356) {
    const rtl::DateTimeParts P = rtl::DecodeDateTime(Registration(0, Lib().Rgst).Date());
    EXPECT_EQ(P.Year, 2010);
    EXPECT_EQ(P.Month, 12);
    EXPECT_EQ(P.Day, 13);
    EXPECT_EQ(P.Hour, 1);
    EXPECT_EQ(P.Minute, 23);
    EXPECT_EQ(P.Second, 56);
    EXPECT_EQ(P.MilliSecond, 0);
}

TEST_F(EntryPoint, ValueWrittenAfterGroupTextWhenBothShareALocation) {
    alignas(8) unsigned char Shared[8];
    std::memset(Shared, FillPattern, sizeof Shared);
    const char16_t* T[3];
    double Date;
    Lib().Rgst(&T[0], &T[1], &T[2], reinterpret_cast<const char16_t**>(Shared),
               reinterpret_cast<std::int32_t*>(Shared), &Date);
    // The value's four zero bytes overwrite the group text's address (all of
    // it where addresses are 32 bits wide).
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Shared[i], 0) << "byte " << i;
}

// --- The path string ----------------------------------------------------

TEST(StrPas, KeepsTheCodeUnitsBeforeTheFirstZeroUnchanged) {
    const char16_t Empty[] = {0};
    const char16_t StopsAtZero[] = {u'a', 0, u'b', 0};
    const char16_t SurrogatePair[] = {u'x', 0xD83D, 0xDE00, u'y', 0};
    const char16_t LoneSurrogate[] = {0xDC00, u'z', 0};
    const char16_t NonAscii[] = {u'/', 0x00E9, 0x4E2D, u' ', u'.', 0};
    // The longest path kept, and one unit more: too long for any system to
    // open, so it is no path at all.
    const std::u16string Longest(rtl::PathString::PathUnitsMax, u'a');
    const std::u16string TooLong = Longest + u'a';
    struct Case {
        const char* What;
        const char16_t* Text;
        std::u16string Expected;
    };
    const Case Cases[] = {
        {"null", nullptr, u""},
        {"empty text", Empty, u""},
        {"stops at the first zero", StopsAtZero, u"a"},
        {"surrogate pair", SurrogatePair, std::u16string(SurrogatePair, 4)},
        {"lone surrogate", LoneSurrogate, std::u16string(LoneSurrogate, 2)},
        {"beyond ASCII, blank kept", NonAscii, std::u16string(NonAscii, 5)},
        {"longest path", Longest.c_str(), Longest},
        {"too long", TooLong.c_str(), u""},
        {"after it, a short one", StopsAtZero, u"a"},
        {"and null", nullptr, u""},
    };
    // One path string for all, as the entry point reuses its own: each call
    // leaves nothing of the one before.
    rtl::PathString Path;
    for (const Case& C : Cases) {
        rtl::StrPas(C.Text, Path);
        EXPECT_EQ(Path.View(), C.Expected) << C.What;
    }
}

std::u16string PathOf(const char16_t* Text) {
    rtl::PathString Path;
    rtl::StrPas(Text, Path);
    return std::u16string(Path.View());
}

TEST_F(EntryPoint, NothingIsReadAfterThePathsZero) {
    const GuardedBytes TextPage(256), RefPage(sizeof(TSettingsFileRef));
    EXPECT_EQ(PathOf(PlaceAtEnd(TextPage, u"abc")), u"abc");
    EXPECT_EQ(PathOf(PlaceAtEnd(TextPage, u"")), u"");

    // The whole entry point: the reference as the last bytes of its page, the
    // path as the last code units of another.
    const char16_t* Path = PlaceAtEnd(TextPage, u"/nonexistent/qelt/Setup.ini");
    auto* Ref = reinterpret_cast<TSettingsFileRef*>(RefPage.Data());
    Ref->SettingsPath = Path;
    auto B = FilledBuffer();
    Lib().Exec(Ref, B.get());
    EXPECT_EQ(B->RowCount, 33);
    EXPECT_EQ(Ref->SettingsPath, Path);
    EXPECT_EQ(std::u16string_view(Path), u"/nonexistent/qelt/Setup.ini");
}

// --- Generation ----------------------------------------------------------

TEST_F(EntryPoint, NoPathGivesTheGridOfAMissingFile) {
    const TSettingsFileRef Missing{u"/nonexistent/qelt/Setup.ini"};
    const auto Expected = FilledBuffer();
    Lib().Exec(&Missing, Expected.get());
    EXPECT_EQ(Expected->Kind, 0);
    EXPECT_EQ(Expected->RowCount, 33);
    EXPECT_EQ(Expected->ColCount, 33);

    const TSettingsFileRef NullPath{nullptr}, EmptyText{u""};
    struct Case {
        const char* What;
        const TSettingsFileRef* Ref;
    };
    for (const Case& C : {Case{"null FileRef", nullptr}, Case{"null SettingsPath", &NullPath},
                          Case{"empty text", &EmptyText}, Case{"missing file again", &Missing}}) {
        const auto B = FilledBuffer();
        Lib().Exec(C.Ref, B.get());
        EXPECT_TRUE(SameBytes(*B, *Expected)) << C.What;
    }
}

TEST_F(EntryPoint, SettingsFileNamedBeyondAsciiIsReadAndNothingCarriesOver) {
    const qelt_test::TempDir Dir;
    Dir.Write("Qelt \xC3\xA9 \xF0\x9F\x98\x80.ini", "[Setup]\nType=3\nAspect rate=2\n");
    const std::u16string Path = qelt_test::Utf16(Dir.PathOf("")) + u"Qelt \u00e9 \U0001F600.ini";
    const std::u16string PathBefore = Path;

    const TSettingsFileRef Ref{Path.c_str()}, Missing{u"/nonexistent/qelt/Setup.ini"};
    const auto Defaults = FilledBuffer();
    Lib().Exec(&Missing, Defaults.get());
    const auto First = FilledBuffer(), Second = FilledBuffer(), After = FilledBuffer();
    Lib().Exec(&Ref, First.get());
    Registration(0, Lib().Rgst);
    Lib().Exec(&Ref, Second.get());
    Lib().Exec(&Missing, After.get());

    EXPECT_EQ(First->Kind, 1);
    EXPECT_EQ(First->RowCount, 129);
    EXPECT_EQ(First->ColCount, 9);
    EXPECT_EQ(Ref.SettingsPath, Path.c_str());
    EXPECT_EQ(Path, PathBefore);
    EXPECT_TRUE(SameBytes(*First, *Second)) << "the same file twice";
    EXPECT_TRUE(SameBytes(*After, *Defaults)) << "a file without keys after one with them";
}

TEST_F(EntryPoint, NullBufferIsLeftAlone) {
    const TSettingsFileRef NullPath{nullptr};
    Lib().Exec(&NullPath, nullptr);
    Lib().Exec(nullptr, nullptr);
    SUCCEED();
}

// --- Exports -------------------------------------------------------------

// The lines a tool prints about the module; nothing if it fails.
std::vector<std::string> ToolLines(const std::string& Tool) {
    std::vector<std::string> Lines;
    std::FILE* P = popen((Tool + " '" QELT_MODULE_PATH "'").c_str(), "r");
    if (P == nullptr) return Lines;
    char Line[512];
    while (std::fgets(Line, sizeof Line, P) != nullptr) Lines.emplace_back(Line);
    if (pclose(P) != 0) Lines.clear();
    return Lines;
}

TEST(ModuleSymbols, ExportsExactlyTheThreeEntryPoints) {
    std::set<std::string> Names;
    for (const std::string& L : ToolLines("nm -D --defined-only --format=posix"))
        Names.emplace(L.substr(0, L.find_first_of(" \n")));
    EXPECT_EQ(Names, (std::set<std::string>{"PluginExecKQ4", "PluginNameKQ4", "PluginRgstKQ4"}));
}

// The C++ run-time is inside the module, so that a host with another
// libstdc++, or none, loads it: it needs nothing but glibc.
TEST(ModuleSymbols, NeedsGlibcAlone) {
    std::set<std::string> Needed;
    for (const std::string& L : ToolLines("readelf --dynamic")) {
        const auto Open = L.find('['), Close = L.find(']');
        if (L.find("(NEEDED)") != std::string::npos && Open < Close)
            Needed.emplace(L.substr(Open + 1, Close - Open - 1));
    }
    EXPECT_TRUE(Needed.contains("libc.so.6"));
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool Sanitized = true;  // built with the sanitizers' run-times too
#else
    constexpr bool Sanitized = false;
#endif
    for (const std::string& Name : Needed)
        EXPECT_TRUE(Name == "libc.so.6" || Name == "libm.so.6" || Name.starts_with("ld-linux") ||
                    (Sanitized && (Name.starts_with("libasan") || Name.starts_with("libubsan"))))
            << Name;
}

TEST_F(EntryPoint, OnlyThePlainNamesResolve) {
    // ELF gives stdcall no "@8" suffix and C names no leading underscore.
    for (const char* Decorated : {"_PluginNameKQ4", "_PluginRgstKQ4", "_PluginExecKQ4", "PluginRgstKQ4@24",
                                  "PluginExecKQ4@8", "RegLoad", "Execute"})
        EXPECT_EQ(dlsym(Lib().Handle, Decorated), nullptr) << Decorated;
}

// --- The stdcall contract, from the caller's side ------------------------

#if defined(__i386__)

// One call made as a stdcall caller makes it, with the stack pointer watched.
struct StackCall {
    const void* Fn;
    std::uint32_t Count;    // 32-bit arguments in Args
    std::uint32_t Args[6];  // pushed from the last to the first
    std::uint32_t Before;   // %esp before the pushes
    std::uint32_t After;    // %esp once the call has returned
    std::uint32_t Result;   // %eax
};

void CallWatchingStack(StackCall& C) {
    __asm__ __volatile__(
        "movl %%esp, %%edi\n\t"  // restored at the end, whatever the callee popped
        "andl $-16, %%esp\n\t"
        "movl %c[count](%%esi), %%ecx\n\t"
        "leal (,%%ecx,4), %%eax\n\t"
        "andl $15, %%eax\n\t"
        "jz 1f\n\t"
        "subl $16, %%esp\n\t"  // so that %esp is 16-byte aligned after the pushes
        "addl %%eax, %%esp\n"
        "1:\n\t"
        "movl %%esp, %c[before](%%esi)\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 3f\n"
        "2:\n\t"
        "pushl %c[args]-4(%%esi,%%ecx,4)\n\t"
        "decl %%ecx\n\t"
        "jnz 2b\n"
        "3:\n\t"
        "movl $0xDEADBEEF, %%eax\n\t"
        "call *%c[fn](%%esi)\n\t"
        "movl %%esp, %c[after](%%esi)\n\t"
        "movl %%eax, %c[result](%%esi)\n\t"
        "movl %%edi, %%esp"
        :
        : "S"(&C), [fn] "i"(offsetof(StackCall, Fn)), [count] "i"(offsetof(StackCall, Count)),
          [args] "i"(offsetof(StackCall, Args)), [before] "i"(offsetof(StackCall, Before)),
          [after] "i"(offsetof(StackCall, After)), [result] "i"(offsetof(StackCall, Result))
        : "eax", "ecx", "edx", "edi", "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5",
          "xmm6", "xmm7");
}

// %esp at the call instruction, with the arguments pushed.
std::uint32_t AtCall(const StackCall& C) { return C.Before - 4 * C.Count; }

std::uint32_t Arg(const void* P) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(P)); }

TEST_F(EntryPoint, CalleeRemovesItsArguments) {
    StackCall Name{dlsym(Lib().Handle, "PluginNameKQ4"), 0, {}, 0, 1, 0};
    CallWatchingStack(Name);
    EXPECT_EQ(AtCall(Name) % 16, 0u);
    EXPECT_EQ(Name.After, Name.Before);
    EXPECT_EQ(Name.Result, Arg(Lib().Name()));

    const char16_t* T[4] = {};
    std::int32_t Value = -1;
    double Date = 0;
    StackCall Rgst{dlsym(Lib().Handle, "PluginRgstKQ4"), 6,
                   {Arg(&T[0]), Arg(&T[1]), Arg(&T[2]), Arg(&T[3]), Arg(&Value), Arg(&Date)}, 0, 1, 1};
    CallWatchingStack(Rgst);
    EXPECT_EQ(AtCall(Rgst) % 16, 0u);
    EXPECT_EQ(Rgst.After, Rgst.Before) << "24 bytes of arguments";
    EXPECT_EQ(Rgst.Result, 0u);
    EXPECT_EQ(std::u16string_view(T[0]), u"WN4");
    EXPECT_EQ(std::u16string_view(T[3]), u"VJ_Qel");
    EXPECT_EQ(Value, 0);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(Date), 0x40E3C9A1DD7CC6BBu);

    const TSettingsFileRef Ref{nullptr};
    auto B = FilledBuffer();
    StackCall Exec{dlsym(Lib().Handle, "PluginExecKQ4"), 2, {Arg(&Ref), Arg(B.get())}, 0, 1, 0};
    CallWatchingStack(Exec);
    EXPECT_EQ(AtCall(Exec) % 16, 0u);
    EXPECT_EQ(Exec.After, Exec.Before) << "8 bytes of arguments";
    EXPECT_EQ(B->RowCount, 33);
    EXPECT_EQ(B->ColCount, 33);
}

#else

TEST_F(EntryPoint, CalleeRemovesItsArguments) {
    GTEST_SKIP() << "stdcall exists on 32-bit x86 only";
}

#endif

}  // namespace
