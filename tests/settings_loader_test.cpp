// RegLoad over settings files: the five values each file must give, and the
// road from a settings file through PluginExecKQ4 to the header.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "IniValues.h"
#include "Locale.h"
#include "Qelt.h"
#include "QeltExports.h"
#include "HostBuffer.h"
#include "SettingsFixture.h"
#include "TempDir.h"

using qelt_test::TempDir;
using qelt_test::Utf16;

namespace {

using Five = qelt_test::Settings;

// The tests that load settings files through RegLoad; the fixture restores
// the defaults.
using SettingsLoader = qelt_test::RestoresSettings;

// Runs RegLoad on the file at Path, starting from values unlike any default
// so that a setting it failed to reset shows.
Five Load(const rtl::UnicodeString& Path) {
    // This must run before RegLoad: the Setup values outlive a call, so without it a value left by
    // an earlier case could pass for one that was just loaded.
    qelt_test::Apply({99, 99, 99, 99.0, false});
    qelt::RegLoad(Path);
    // The braces fill Settings by position, so this order must match its members. The result is a
    // copy, which a later Load does not change.
    return {qelt::SetupType, qelt::SetupAspectRate, qelt::SetupCount, qelt::SetupDepth,
            qelt::SetupCrystallized};
}

// Each check is an EXPECT, so one run reports every field that differs, and Where names the case
// that caused it.
void ExpectFive(const Five& Actual, const Five& Expected, const std::string& Where) {
    EXPECT_EQ(Actual.Type, Expected.Type) << Where;
    EXPECT_EQ(Actual.AspectRate, Expected.AspectRate) << Where;
    EXPECT_EQ(Actual.Count, Expected.Count) << Where;
    // Depth is compared by its bits because == treats 0.0 and -0.0 as equal. The file with
    // Depth=-1e-400 must give -0.0, and a plain comparison would let 0.0 through.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(Actual.Depth),
              std::bit_cast<std::uint64_t>(Expected.Depth))
        << Where << ": Depth " << Actual.Depth << ", expected " << Expected.Depth;
    EXPECT_EQ(Actual.Crystallized, Expected.Crystallized) << Where;
}

// Writes Text as a settings file, loads it and checks the five values; the
// file must be unchanged afterwards.
void ExpectFile(const TempDir& Dir, const std::string& Text, const Five& Expected,
                const std::string& Where) {
    const std::string Path = Dir.Write("settings.ini", Text);
    ExpectFive(Load(Utf16(Path)), Expected, Where);
    EXPECT_EQ(qelt_test::FileBytes(Path), Text) << Where << ": the file changed";
}

// The examples below write "Depth" with a point.
bool PointLocale() { return rtl::LocaleDecimalSeparator() == u"."; }

TEST_F(SettingsLoader, FilesAndTheirSettings) {
    // The expected Depth values hold only under a decimal point, so in another locale the whole
    // test is skipped instead of failing.
    if (!PointLocale()) GTEST_SKIP() << "the files write Depth with a decimal point";
    struct Case {
        const char* Name;
        std::string Text;
        // Members left out keep the defaults of Settings: Type 0, Aspect rate 0, Count 1, Depth 20
        // and Crystallized true. An empty {} therefore says that the file contributes nothing.
        Five Expected;
    };
    // A semicolon starts a comment only at the head of a line, so "3 ; three lobes" is the whole
    // value, does not parse, and Count stays 1. The first of two equal keys wins even when it is
    // unreadable: after Type=x the later Type=1 is not tried and Type stays 0. "Count==3" leaves
    // "=3" as its value, which fails too. A Depth that overflows keeps 20, while one that
    // underflows is stored as a signed zero. The split literal before "etup" keeps the letter e
    // out of the hex escape.
    const Case Cases[] = {
        {"all five",
         "[Setup]\nType=2\nAspect rate=1\nCount=5\nDepth=12.5\nCrystallized=0\n",
         {2, 1, 5, 12.5, false}},
        {"no section Setup", "[Other]\nType=2\nCount=5\n", {}},
        {"empty file", "", {}},
        {"names in any case",
         "[sEtUP]\ntype=3\nASPECT RATE=2\ncOuNt=4\nDEPTH=3\ncrystallized=0\n",
         {3, 2, 4, 3.0, false}},
        {"blanks and control characters around names and values",
         "  \t[ \tSetup\t ]  \n \t Type \t=\t 1 \t\n\x01 Count\x1F= 6\x7F\n\vDepth =\f.5\n",
         {1, 0, 1, 0.5, true}},  // DEL is no blank: "6\x7F" does not parse
        {"comments, blank lines and other sections",
         "; settings\n\n[Other]\nType=3\n\n[Setup]\n;Type=1\n  ; Count=2\nCount=2\n\n"
         "[More]\nDepth=5\n",
         {0, 0, 2, 20.0, true}},
        {"value followed by a comment", "[Setup]\nCount=3 ; three lobes\nType=1;x\n", {}},
        {"key before the first section", "Type=2\n[Setup]\nCount=2\n", {.Count = 2}},
        {"Setup twice: only the first counts",
         "[Setup]\nType=1\n[Other]\n[SETUP]\nType=2\nCount=3\n", {.Type = 1}},
        {"a key twice: the first wins", "[Setup]\nCount=2\nCount=3\nType=x\nType=1\n",
         {.Count = 2}},
        {"Aspect rate misspelled",
         "[Setup]\nAspectrate=1\nAspect  rate=2\nAspect\trate=1\naspect_rate=2\n", {}},
        {"key without =", "[Setup]\nCount\nCount 3\nType=1\n", {.Type = 1}},
        {"split at the first =", "[Setup]\nCount==3\nType=1=2\nAspect rate = 2 \n",
         {.AspectRate = 2}},
        {"empty values", "[Setup]\nType=\nCount=\nDepth=\nCrystallized=\n", {}},
        {"header with text after ]: not a section", "[Setup] ; main\nCount=3\n", {}},
        {"header without ]: keys stay in the section before",
         "[Other]\n[Setup\nCount=3\n", {}},
        {"section name beyond ASCII case folding", "[\xEF\xBC\xB3" "etup]\nCount=3\n", {}},
        {"stored unchanged, whatever the range",
         "[Setup]\nType=7\nAspect rate=-7\nCount=0\nDepth=500\n", {7, -7, 0, 500.0, true}},
        {"stored unchanged, negative",
         "[Setup]\nType=-1\nAspect rate=3\nCount=-2\nDepth=-10\n", {-1, 3, -2, -10.0, true}},
        {"Depth beyond the double range keeps its default", "[Setup]\nDepth=1e400\n", {}},
        {"Depth below the smallest subnormal", "[Setup]\nDepth=-1e-400\nCount=2\n",
         {.Count = 2, .Depth = -0.0}},
        {"no line end after the last line", "[Setup]\nCount=4", {.Count = 4}},
        {"CR line ends", "[Setup]\rType=1\rCount=4\r", {.Type = 1, .Count = 4}},
        {"CRLF line ends", "[Setup]\r\nType=1\r\nCount=4\r\n", {.Type = 1, .Count = 4}},
        {"mixed line ends", "[Setup]\n\rType=1\r\n\r\nCount=4\n", {.Type = 1, .Count = 4}},
    };
    const TempDir Dir;
    for (const Case& C : Cases) ExpectFile(Dir, C.Text, C.Expected, C.Name);
}

// Every integer example, given to all four integer keys at once.
TEST_F(SettingsLoader, IntegerValues) {
    struct Case {
        const char* Text;
        std::optional<std::int32_t> Value;  // none: each key keeps its default
    };
    // A value must parse as a whole: "12abc" does not give 12. The sign stands before the hex
    // prefix, so "-$10" is -16. Hex digits may fill all 32 bits, which makes $FFFFFFFF -1, but
    // $1FFFFFFFF needs 33 and fails. Decimal 2147483648 is one above the largest int32 and fails
    // as well, while -2147483648 just fits.
    const Case Cases[] = {
        {"12", 12}, {"-3", -3}, {"+7", 7}, {"0x1F", 31}, {"0X1f", 31}, {"$1f", 31},
        {"x1F", 31}, {"-$10", -16}, {"$FFFFFFFF", -1}, {"-2147483648", INT32_MIN},
        {"2147483648", {}}, {"$1FFFFFFFF", {}}, {"3.0", {}}, {"1e3", {}}, {"12abc", {}},
        {"1 2", {}}, {"0", 0}, {"1", 1}, {"2", 2}, {"-1", -1}, {"$FF", 255},
        {"true", {}}, {"false", {}}, {"yes", {}}, {"no", {}},
    };
    const TempDir Dir;
    for (const Case& C : Cases) {
        const std::string T = C.Text;
        Five Expected;
        // This asks whether a value is present, not whether it is nonzero, so the row "0" enters
        // the branch too. Rows without a value leave Expected at the defaults.
        if (C.Value) {
            Expected.Type = Expected.AspectRate = Expected.Count = *C.Value;
            // Crystallized is read as an integer and any nonzero number counts as true, so -3 and
            // $FF give true and 0 gives false. The words "false" and "no" do not parse and leave
            // the default, true.
            Expected.Crystallized = *C.Value != 0;
        }
        ExpectFile(Dir,
                   "[Setup]\nType=" + T + "\nAspect rate=" + T + "\nCount=" + T +
                       "\nCrystallized=" + T + "\n",
                   Expected, "value " + T);
    }
}

TEST_F(SettingsLoader, DepthValues) {
    // IntegerValues writes no Depth and runs in every locale; these texts depend on the separator.
    if (!PointLocale()) GTEST_SKIP() << "the examples are for a decimal point";
    struct Case {
        const char* Text;
        double Depth;
    };
    // The 20.0 beside "12,5", "1,000.5", "+", "-" and "E5" is the default left standing, not a
    // parsed number: a comma is neither a decimal point nor a thousands separator here, and a
    // number needs digits in its mantissa. One side of the point may be empty, as in ".5" and
    // "5.".
    const Case Cases[] = {
        {"20", 20.0}, {"12.5", 12.5}, {"-4.25", -4.25}, {"2.5E1", 25.0}, {"25e0", 25.0},
        {".5", 0.5}, {"5.", 5.0}, {"12,5", 20.0}, {"1,000.5", 20.0}, {"$14", 20.0},
        {"0x14", 20.0}, {"+", 20.0}, {"-", 20.0}, {"E5", 20.0},
    };
    const TempDir Dir;
    for (const Case& C : Cases) {
        ExpectFile(Dir, std::string("[Setup]\nDepth=") + C.Text + "\n", {.Depth = C.Depth},
                   std::string("Depth ") + C.Text);
    }
}

// The same settings file in each encoding gives the same settings.
TEST_F(SettingsLoader, Encodings) {
    if (!PointLocale()) GTEST_SKIP() << "the file writes Depth with a decimal point";
    // The comment line holds a character of two UTF-8 bytes and one that takes a surrogate pair in
    // UTF-16, so decoding has to get past both before it reaches [Setup].
    const std::u16string Text =
        u"; R\u00E9glages \U0001F600\r\n[Setup]\r\nType=1\r\nAspect rate=2\r\nCount=3\r\n"
        u"Depth=-4.25\r\nCrystallized=0\r\n";
    // Every value differs from its default, so a file that was decoded wrongly and fell back to
    // the defaults fails on all five.
    const Five Expected{1, 2, 3, -4.25, false};
    auto Utf16Bytes = [&Text](bool BigEndian) {
        std::string Bytes = BigEndian ? "\xFE\xFF" : "\xFF\xFE";
        // Each code unit is written as two bytes, surrogate halves separately. The bracket U+005B
        // becomes 5B 00 in little-endian and 00 5B in big-endian; std::string keeps the zero
        // bytes.
        for (const char16_t U : Text) {
            const char High = static_cast<char>(U >> 8), Low = static_cast<char>(U & 0xFF);
            Bytes += BigEndian ? High : Low;
            Bytes += BigEndian ? Low : High;
        }
        return Bytes;
    };
    std::string Utf8;
    // An ASSERT, because the first two cases would be meaningless without the converted text.
    ASSERT_TRUE(rtl::Utf16ToUtf8(Text, Utf8));
    struct Case {
        const char* Name;
        std::string Bytes;
    };
    // Plain UTF-8 has to be recognised without a mark. The odd trailing byte is half a code unit
    // after the last line end and must not disturb the settings before it.
    const Case Cases[] = {
        {"UTF-8", Utf8},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + Utf8},
        {"UTF-16 little-endian", Utf16Bytes(false)},
        {"UTF-16 big-endian", Utf16Bytes(true)},
        {"UTF-16 little-endian, odd trailing byte", Utf16Bytes(false) + "x"},
    };
    const TempDir Dir;
    for (const Case& C : Cases) ExpectFile(Dir, C.Bytes, Expected, C.Name);
}

TEST_F(SettingsLoader, PathsWithoutSettingsFileGiveDefaults) {
    const TempDir Dir;
    const std::string Missing = Dir.PathOf("missing.ini");
    // Three ways to have no file: a name that does not exist, an empty path, and the directory
    // with no file name.
    for (const rtl::UnicodeString& Path :
         {Utf16(Missing), rtl::UnicodeString(), Utf16(Dir.PathOf(""))}) {
        ExpectFive(Load(Path), {}, "path \"" + std::string(Path.begin(), Path.end()) + "\"");
    }
    // Loading a missing file must not create it.
    EXPECT_FALSE(std::filesystem::exists(Missing));
}

// ------------------------------------------------------ through the entry

struct Header {
    int Kind, Rows, Cols;
    bool operator==(const Header&) const = default;
};

Header Generate(const std::string& Path) {
    // Ref holds only the pointer from c_str(), so the string needs a name and must live until the
    // entry point returns.
    const rtl::UnicodeString Text = Utf16(Path);
    const TSettingsFileRef Ref{Text.c_str()};
    const auto Buffer = qelt_test::FilledBuffer();
    PluginExecKQ4(&Ref, Buffer.get());
    return {Buffer->Kind, Buffer->RowCount, Buffer->ColCount};
}

TEST(SettingsThroughEntryPoint, FileSettingsChangeHeader) {
    const TempDir Dir;
    const std::string Text = "[Setup]\nType=1\nAspect rate=2\n";
    const std::string Path = Dir.Write("ring.ini", Text);
    // Each step of Aspect rate doubles the row intervals and halves the column intervals: 32 by 32
    // becomes 64 by 16 and then 128 by 8, with one more point than intervals each way, hence 129
    // and 9.
    EXPECT_EQ(Generate(Path), (Header{1, 129, 9}));
    EXPECT_EQ(qelt_test::FileBytes(Path), Text);
    // This follows a call that loaded Type 1 and Aspect rate 2, so it also shows that neither
    // survives into the next call.
    EXPECT_EQ(Generate(Dir.PathOf("missing.ini")), (Header{0, 33, 33}));
}

TEST(SettingsThroughEntryPoint, KeyGoneGivesDefaultNotEarlierValue) {
    const TempDir Dir;
    const std::string Path = Dir.Write("settings.ini", "[Setup]\nType=2\nAspect rate=1\n");
    // Types 1 to 3 share Kind 1, so the header tells Type 2 from the default 0 but not from Type
    // 1.
    EXPECT_EQ(Generate(Path), (Header{1, 65, 17}));
    Dir.Write("settings.ini", "[Setup]\nType=2\n");
    // Type is still in the file and keeps Kind at 1; the missing Aspect rate brings the grid back
    // from 65 by 17 to 33 by 33.
    EXPECT_EQ(Generate(Path), (Header{1, 33, 33}));
    std::filesystem::remove(Path);
    EXPECT_EQ(Generate(Path), (Header{0, 33, 33}));
    EXPECT_FALSE(std::filesystem::exists(Path));
}

}  // namespace
