// The ini reader of the run-time layer: decoding, value forms, the files a
// path can name, and the decimal separator the environment selects.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "IniFile.h"
#include "IniValues.h"
#include "Locale.h"
#include "TempDir.h"
#include "TextFile.h"

// Drives the reader from its smallest parts upward. Byte strings go straight to the decoders and
// texts to the two number parsers, mostly as tables of input and expected result. After that,
// small files written to a temporary directory are read back through TIniFile, which has to be
// told at construction which section and keys will be asked for. The locale test works
// differently: because the decimal separator is taken when the library loads, it starts this same
// program again under a chosen environment. Two environment variables tell that second process
// which file to read and which separator to expect.
extern char** environ;

using namespace std::literals;
using qelt_test::TempDir;
using qelt_test::Utf16;

namespace {

// Doubles are compared by their bits because == treats 0.0 and -0.0 as equal. Here they are
// different results, 0x0000000000000000 and 0x8000000000000000, and a value one unit off in the
// last place has to fail as well.
std::uint64_t Bits(double Value) { return std::bit_cast<std::uint64_t>(Value); }

std::string Printable(std::u16string_view Text) {
    std::string Out;
    for (const char16_t C : Text) {
        if (C >= 0x20 && C < 0x7F) {
            Out += static_cast<char>(C);
        } else {
            // A char16_t is at most 0xFFFF, so the text is a backslash, a u, four digits and the
            // final zero, 7 bytes in all.
            char Hex[12];
            std::snprintf(Hex, sizeof Hex, "\\u%04X", static_cast<unsigned>(C));
            Out += Hex;
        }
    }
    return Out;
}

// ---------------------------------------------------------------- decoding

TEST(TextDecoding, Utf8WithReplacementOfInvalidSequences) {
    struct Case {
        // Both columns are views built from sv literals, which carry their length. A plain char
        // pointer would end at the first zero, and "a\0b" has to arrive as three bytes.
        std::string_view Bytes;
        std::u16string_view Text;
    };
    // The number of U+FFFD depends on how far a sequence could still have been valid. E2 82 is a
    // proper beginning of a three-byte form, so it is replaced as one. After E0 the next byte must
    // be A0 to BF, so in E0 80 AF the E0 fails alone, and 80 and AF follow as two stray bytes,
    // which makes three replacements.
    const Case Cases[] = {
        {"Count=3"sv, u"Count=3"sv},
        {"\xC3\xA4\xE2\x82\xAC"sv, u"\u00E4\u20AC"sv},
        {"\xF0\x9F\x98\x80"sv, u"\U0001F600"sv},  // beyond the BMP: a surrogate pair
        {"a\0b"sv, u"a\0b"sv},
        {"\x80"sv, u"\uFFFD"sv},                           // stray continuation byte
        {"a\xC3"sv, u"a\uFFFD"sv},                         // truncated at the end
        {"\xC3("sv, u"\uFFFD("sv},                         // the unfitting byte is kept
        {"\xE2\x82("sv, u"\uFFFD("sv},                     // one U+FFFD per sequence
        {"\xF0\x9F\x98"sv, u"\uFFFD"sv},                   // truncated four-byte form
        {"\xC0\x80"sv, u"\uFFFD\uFFFD"sv},                 // overlong
        {"\xE0\x80\xAF"sv, u"\uFFFD\uFFFD\uFFFD"sv},       // overlong
        {"\xED\xA0\x80"sv, u"\uFFFD\uFFFD\uFFFD"sv},       // surrogate
        {"\xF4\x90\x80\x80"sv, u"\uFFFD\uFFFD\uFFFD\uFFFD"sv},  // beyond U+10FFFF
        {"\xF5\xFF"sv, u"\uFFFD\uFFFD"sv},
        {"\xF4\x8F\xBF\xBF"sv, u"\U0010FFFF"sv},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(rtl::DecodeUtf8(C.Bytes), C.Text) << Printable(rtl::DecodeUtf8(C.Bytes));
    }
}

TEST(TextDecoding, ByteOrderMarkChoosesEncoding) {
    struct Case {
        std::string_view Bytes;
        std::u16string_view Text;
    };
    // Some literals are split in two because a and b are hex digits: written in one piece,
    // "\xBFab" would be read as a single oversized escape. In the pair cases the bytes 3D D8 00 DE
    // are the little-endian units D83D DE00, which give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const Case Cases[] = {
        {""sv, u""sv},
        {"\xEF\xBB\xBF" "ab"sv, u"ab"sv},
        {"\xEF\xBB\xBF\xEF\xBB\xBF" "ab"sv, u"\uFEFFab"sv},  // only one mark is skipped
        {"\xFF\xFE" "a\0=\0"sv, u"a="sv},
        {"\xFE\xFF" "\0a\0="sv, u"a="sv},
        {"\xFF\xFE"sv, u""sv},
        {"\xFF\xFE" "a\0b"sv, u"a"sv},  // odd trailing byte dropped
        {"\xFE\xFF" "\0a\0"sv, u"a"sv},
        {"\xFF\xFE\x3D\xD8\x00\xDE"sv, u"\U0001F600"sv},
        {"\xFE\xFF\xD8\x3D\xDE\x00"sv, u"\U0001F600"sv},
        {"\xFF\xFE\x3D\xD8" "a\0"sv, u"\uFFFDa"sv},  // lone high surrogate
        {"\xFE\xFF\xDE\x00"sv, u"\uFFFD"sv},         // lone low surrogate
        {"\xFF" "a"sv, u"\uFFFDa"sv},                // half a mark is UTF-8
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(rtl::DecodeText(C.Bytes), C.Text) << Printable(rtl::DecodeText(C.Bytes));
    }
}

// ------------------------------------------------------------- value forms

TEST(IniValueForms, Integers) {
    constexpr std::int32_t Min = INT32_MIN, Max = INT32_MAX;
    struct Case {
        std::u16string_view Text;
        // An empty optional, written {} in the table, means the text is no integer at all, which
        // is a different result from 0.
        std::optional<std::int32_t> Value;
    };
    // Decimal texts must fit the signed range, while hexadecimal ones may fill all 32 bits and are
    // then taken as signed: $FFFFFFFF is -1. A minus sign negates modulo 2^32, so -$FFFFFFFF is 1
    // and -$80000000 stays INT32_MIN. Leading zeros do not count towards the width, so $00000000FF
    // is 255, but $1FFFFFFFF needs a 33rd bit and is refused.
    const Case Cases[] = {
        {u"12", 12}, {u"-3", -3}, {u"+7", 7}, {u"0", 0}, {u"-0", 0}, {u"007", 7},
        {u"0x1F", 31}, {u"0X1f", 31}, {u"$1f", 31}, {u"x1F", 31}, {u"X1f", 31},
        {u"-$10", -16}, {u"+$10", 16}, {u"-0x10", -16}, {u"-x10", -16},
        {u"$FFFFFFFF", -1}, {u"-$FFFFFFFF", 1}, {u"$80000000", Min}, {u"-$80000000", Min},
        {u"$7FFFFFFF", Max}, {u"$00000000FF", 255},
        {u"-2147483648", Min}, {u"2147483647", Max}, {u"+2147483647", Max},
        {u"2147483648", {}}, {u"-2147483649", {}}, {u"99999999999999999999", {}},
        {u"$1FFFFFFFF", {}}, {u"0x100000000", {}},
        {u"3.0", {}}, {u"1e3", {}}, {u"12abc", {}}, {u"1 2", {}}, {u"", {}},
        {u"+", {}}, {u"-", {}}, {u"$", {}}, {u"0x", {}}, {u"x", {}}, {u"-$", {}},
        {u"+-1", {}}, {u"--1", {}}, {u"$-1", {}}, {u"0x$1", {}}, {u"$0x1", {}},
        {u"1$", {}}, {u"$g", {}}, {u"0b1", {}}, {u" 1", {}}, {u"1 ", {}},
        {u"0x 1", {}}, {u"\u0661", {}}, {u"\uFF11", {}},  // digits other than ASCII
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(rtl::ParseInteger(C.Text), C.Value) << Printable(C.Text);
    }
}

// Decimal numbers, with Expected the bits of the double or none.
struct DecimalCase {
    std::u16string_view Separator;
    // An owning string, unlike the separator, because several cases are put together at run time
    // with hundreds of zeros, and a view of such a temporary would dangle.
    std::u16string Text;
    std::optional<std::uint64_t> Expected;
};

// Whether a value exists is checked first, and the bits only when both sides have one. A text that
// is wrongly refused therefore reports a failure instead of reading an empty optional.
void CheckDecimals(const std::vector<DecimalCase>& Cases) {
    for (const DecimalCase& C : Cases) {
        const std::optional<double> Value = rtl::ParseDecimal(C.Text, C.Separator);
        // The text is cut to 60 characters in the message, since some cases run to more than a
        // thousand digits.
        const std::string Where =
            "\"" + Printable(C.Text).substr(0, 60) + "\" with \"" + Printable(C.Separator) + "\"";
        EXPECT_EQ(Value.has_value(), C.Expected.has_value()) << Where;
        if (Value && C.Expected) {
            EXPECT_EQ(Bits(*Value), *C.Expected) << Where << " gave " << *Value;
        }
    }
}

TEST(IniValueForms, DecimalNumbersWithPoint) {
    const std::u16string_view P = u".";
    const std::optional<std::uint64_t> None;
    // 9007199254740993 is 2^53 + 1, midway between the doubles 2^53 and 2^53 + 2; the tie goes to
    // the even one, ...0000. 9007199254740995 lies midway between ...0001 and ...0002 and goes up
    // to ...0002. In the last group neither the digits nor the exponent decides alone: 400 zeros
    // after the point and then a 1 is 1e-401, so e401 brings it back to exactly 1, while e720
    // makes it 1e319, which is too large.
    CheckDecimals({
        {P, u"20", Bits(20.0)}, {P, u"12.5", Bits(12.5)}, {P, u"-4.25", Bits(-4.25)},
        {P, u"2.5E1", Bits(25.0)}, {P, u"25e0", Bits(25.0)}, {P, u".5", Bits(0.5)},
        {P, u"5.", Bits(5.0)}, {P, u"+.5", Bits(0.5)}, {P, u"1E+2", Bits(100.0)},
        {P, u"1e-2", Bits(0.01)}, {P, u"0.1", 0x3FB999999999999A},
        {P, u"-0", 0x8000000000000000}, {P, u"0000.0001e4", Bits(1.0)},
        // An exponent without digits counts as 0; a separator alone is a number.
        {P, u"5E", Bits(5.0)}, {P, u"5e+", Bits(5.0)}, {P, u"5e-", Bits(5.0)},
        {P, u".", Bits(0.0)}, {P, u"-.", 0x8000000000000000}, {P, u".e7", Bits(0.0)},
        {P, u"12,5", None}, {P, u"1,000.5", None}, {P, u"$14", None}, {P, u"0x14", None},
        {P, u"+", None}, {P, u"-", None}, {P, u"E5", None}, {P, u"e5", None}, {P, u"", None},
        {P, u"-E5", None}, {P, u"1.5.2", None}, {P, u"1e2.5", None}, {P, u"1e2e3", None},
        {P, u"1 e2", None}, {P, u" 1", None}, {P, u"5e--1", None}, {P, u"++1", None},
        {P, u"inf", None}, {P, u"nan", None}, {P, u"Infinity", None}, {P, u"1_000", None},
        {P, u"\u0661.\u0665", None}, {P, u"3 ; comment", None},
        // Correct rounding, ties to even included.
        {P, u"0.30000000000000004", 0x3FD3333333333334},
        {P, u"9007199254740993", 0x4340000000000000},
        {P, u"9007199254740995", 0x4340000000000002},
        // Just above a tie: a reader that rounds twice (to extended, then to
        // double) lands on the tie and rounds it to even.
        {P, u"9007199254740993.0000000001", 0x4340000000000001},
        // Digits far past those that decide most roundings still count.
        {P, u"9007199254740993." + std::u16string(1000, u'0') + u"1", 0x4340000000000001},
        {P, u"9007199254740993." + std::u16string(1000, u'0'), 0x4340000000000000},
        {P, u"-9007199254740993" + std::u16string(1000, u'0') + u"1e-1001", 0xC340000000000001},
        {P, u"0.1000000000000000055511151231257827021181583404541015625", 0x3FB999999999999A},
        // Few digits and an exponent up to 22, which a power of ten in
        // floating point would round twice on the x87.
        {P, u"10375e22", 0x4555747AB143E353},
        {P, u"5036116e19", 0x4544D431FA1E215D},
        {P, u"1734593851092322e16", 0x466B5DF8015E64B1},
        // The ends of the double range: too large does not parse, too small
        // gives the nearest subnormal or zero of its sign.
        {P, u"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFF},
        {P, u"1.7976931348623158e308", 0x7FEFFFFFFFFFFFFF},
        {P, u"1.7976931348623159e308", None}, {P, u"1e309", None}, {P, u"-1e309", None},
        {P, u"1e99999999999999999999", None},
        {P, u"2.2250738585072014e-308", 0x0010000000000000},
        {P, u"2.2250738585072011e-308", 0x000FFFFFFFFFFFFF},
        {P, u"4.9e-324", 0x0000000000000001},
        {P, u"2.4703282292062328e-324", 0x0000000000000001},
        {P, u"-2.4703282292062328e-324", 0x8000000000000001},
        {P, u"2.4703282292062327e-324", 0x0000000000000000},
        {P, u"-2.4703282292062327e-324", 0x8000000000000000},
        {P, u"1e-400", 0x0000000000000000}, {P, u"-1e-400", 0x8000000000000000},
        {P, u"1e-99999999999999999999", 0x0000000000000000},
        {P, u"0e99999999999999999999", 0x0000000000000000},
        // Magnitude from the digits and the exponent together.
        {P, u"1" + std::u16string(400, u'0') + u"e-800", 0x0000000000000000},
        {P, u"0." + std::u16string(500, u'0') + u"1e100", 0x0000000000000000},
        {P, u"-0." + std::u16string(400, u'0') + u"1", 0x8000000000000000},
        {P, u"1" + std::u16string(500, u'0') + u"e-100", None},
        {P, u"0." + std::u16string(400, u'0') + u"1e720", None},
        {P, u"0." + std::u16string(400, u'0') + u"1e401", Bits(1.0)},
        {P, u"1" + std::u16string(400, u'0') + u"e-400", Bits(1.0)},
    });
}

// Short numbers with exponents up to 22, where a reader may take the
// digits as a double and multiply by an exact power of ten: every one is
// the nearest double, as glibc's strtod gives it, in both builds.
TEST(IniValueForms, ShortNumbersWithSmallExponentsAreNearest) {
    // The seed is fixed, so every run tries the same numbers and a failure can be repeated. It
    // must not be 0, because the shifts and exclusive-ors in Next would then give 0 forever.
    std::uint64_t Seed = 0x9E3779B97F4A7C15u;
    const auto Next = [&Seed] {
        Seed ^= Seed << 13;
        Seed ^= Seed >> 7;
        Seed ^= Seed << 17;
        return Seed;
    };
    // Counts every mismatch, but only the first five are printed, so that a systematic error does
    // not flood the log. The total is checked at the end.
    int Wrong = 0;
    // Eight exponents with 90,000 numbers each make the 720,000 named in the final message.
    for (int Exponent = 15; Exponent <= 22; ++Exponent) {
        for (int i = 0; i < 90'000; ++i) {
            // 1 to 16 digits, below 2^53.
            const int Digits = 1 + static_cast<int>(Next() % 16);
            // Becomes 10 to the power Digits, at most 10^16, which fits easily in 64 bits.
            std::uint64_t Limit = 1;
            for (int d = 0; d < Digits; ++d) Limit *= 10;
            // For Digits = 3 this gives 1 to 999. For 16 digits, 10^16 - 1 exceeds 2^53, so the
            // smaller bound applies and the mantissa still converts to a double exactly. It is
            // never 0, and it may have fewer digits than Digits.
            const std::uint64_t Mantissa = 1 + Next() % std::min<std::uint64_t>(Limit - 1, 1ull << 53);
            const std::string Text = std::to_string(Mantissa) + "e" + std::to_string(Exponent);
            const std::optional<double> Value =
                rtl::ParseDecimal(std::u16string(Text.begin(), Text.end()), u".");
            // The text has no decimal separator, so the locale that strtod consults cannot affect
            // the reference value.
            const double Nearest = std::strtod(Text.c_str(), nullptr);
            if (!Value || Bits(*Value) != Bits(Nearest)) {
                if (++Wrong <= 5) ADD_FAILURE() << Text << " gave " << (Value ? Bits(*Value) : 0);
            }
        }
    }
    EXPECT_EQ(Wrong, 0) << "of 720,000";
}

TEST(IniValueForms, DecimalNumbersWithOtherSeparators) {
    const std::u16string_view Comma = u",", Arabic = u"\u066B";
    const std::optional<std::uint64_t> None;
    // The chosen separator replaces the point and is not merely added to it: with a comma, 12.5 is
    // refused, and so are grouped numbers such as 1.000,5. U+066B shows that the separator need
    // not be ASCII, though the digits around it still are.
    CheckDecimals({
        {Comma, u"12,5", Bits(12.5)}, {Comma, u"-1,5e1", Bits(-15.0)},
        {Comma, u",5", Bits(0.5)}, {Comma, u"5,", Bits(5.0)},
        {Comma, u"12.5", None}, {Comma, u"1.000,5", None}, {Comma, u"1,000,5", None},
        {Arabic, u"12\u066B5", Bits(12.5)}, {Arabic, u"\u066B25E2", Bits(25.0)},
        {Arabic, u"12.5", None}, {Arabic, u"12,5", None},
    });
}

// ------------------------------------------------------- files a path names

// The value of Key in section Setup of the file at Path, read alone.
std::int32_t ReadOne(const rtl::UnicodeString& Path, std::u16string_view Key, std::int32_t Default) {
    // The reader finds only the keys it was constructed with, so the key has to be listed here as
    // well as passed to ReadInteger. Left out of the list, it would give Default even when the
    // file sets it.
    const std::u16string_view Keys[] = {Key};
    return rtl::TIniFile(Path, u"Setup", Keys).ReadInteger(u"Setup", Key, Default);
}

TEST(IniFileOpening, PathsThatNameNoReadableRegularFile) {
    const TempDir Dir;
    const std::string Missing = Dir.PathOf("missing.ini");
    const std::string Fifo = Dir.PathOf("fifo");
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    const std::string Socket = Dir.PathOf("socket");
    // Binding the socket is what creates its entry in the directory. Nothing listens on it, since
    // the path only has to name something that is not a regular file.
    const int SocketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(SocketFd, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    // The copy below includes the terminating zero, so the path must be strictly shorter than
    // sun_path. A long temporary directory name stops the test here instead of overrunning the
    // array.
    ASSERT_LT(Socket.size(), sizeof Address.sun_path);
    std::memcpy(Address.sun_path, Socket.c_str(), Socket.size() + 1);
    ASSERT_EQ(::bind(SocketFd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address), 0);
    const std::string Present = Dir.Write("present.ini", "[Setup]\nCount=3\n");

    struct Case {
        const char* Why;
        rtl::UnicodeString Path;
        bool Opened;  // its UTF-8 bytes, up to a zero, name a regular file
    };
    // Two paths are marked as opened although their read still gives the default. /proc/self/mem
    // opens, but reading it from the start fails. The path with a zero inside would, as a C
    // string, end at present.ini and open it; the reader must refuse it rather than return that
    // file's Count of 3.
    const Case Cases[] = {
        {"missing file", Utf16(Missing), false},
        {"empty path", u"", false},
        {"directory", Utf16(Dir.PathOf("")), false},
        {"FIFO without a writer (must not block)", Utf16(Fifo), false},
        {"socket", Utf16(Socket), false},
        {"/dev/zero (no end of file)", u"/dev/zero", false},
        {"/dev/null", u"/dev/null", false},
        {"/proc/self/mem (read error)", u"/proc/self/mem", true},
        {"lone surrogate in the path", Utf16(Dir.PathOf("a")) + u'\xD800', false},
        {"zero code unit inside the path", Utf16(Present) + u'\0' + u"x", true},
    };
    for (const Case& C : Cases) {
        // 77 is in none of the files, so any other result shows that something was read.
        EXPECT_EQ(ReadOne(C.Path, u"Count", 77), 77) << C.Why;
        std::string Utf8;
        // The direct check needs a UTF-8 path, so it is left out when the conversion reports
        // failure, and also for the paths marked as opened.
        if (!C.Opened && rtl::Utf16ToUtf8(C.Path, Utf8)) {
            EXPECT_FALSE(rtl::RegularFile(Utf8.c_str()).IsOpen()) << C.Why;
        }
    }
    ::close(SocketFd);
    EXPECT_FALSE(std::filesystem::exists(Missing)) << "the reader created the file";
    // Confirms that present.ini itself is readable, so the default for the path with the zero
    // inside comes from the path and not from the file.
    EXPECT_EQ(ReadOne(Utf16(Present), u"Count", 77), 3);
}

TEST(IniFileOpening, FileWithoutReadPermission) {
    // Permission bits do not stop root from reading, so under root the file would open and the
    // expected default would be wrong.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const TempDir Dir;
    const std::string Path = Dir.Write("locked.ini", "[Setup]\nCount=3\n");
    ASSERT_EQ(::chmod(Path.c_str(), 0), 0);
    EXPECT_EQ(ReadOne(Utf16(Path), u"Count", 77), 77);
}

TEST(IniFileOpening, ReadsToEndWhateverSizeIsReported) {
    // /proc files report size 0 yet have content.
    rtl::RegularFile Status("/proc/self/status");
    ASSERT_TRUE(Status.IsOpen());
    char Start[5];
    ASSERT_EQ(Status.Read(Start, sizeof Start), 5);
    // Start has no terminating zero, so the view is given its length.
    EXPECT_EQ(std::string_view(Start, 5), "Name:");

    // Larger than one piece read, and not a multiple of one.
    const TempDir Dir;
    std::string Large;
    for (int i = 0; Large.size() < 300'001; ++i) Large += "; line " + std::to_string(i) + "\n";
    // The setting stands at the very end with no line end after it, so the last line must count
    // even when only the end of the file closes it.
    Large += "[Setup]\r\nCount=9";
    EXPECT_EQ(ReadOne(Utf16(Dir.Write("large.ini", Large)), u"Count", 1), 9);
    EXPECT_EQ(ReadOne(Utf16(Dir.Write("empty.ini", "")), u"Count", 1), 1);
}

TEST(IniFileOpening, PathBeyondAscii) {
    const TempDir Dir;
    const std::string Path = Dir.Write("Einstellungen \xC3\xA4 \xF0\x9F\x98\x80.ini", "[Setup]\nType=2\n");
    const rtl::UnicodeString Utf16Path = Utf16(Path);
    // Makes sure the path really holds a surrogate pair. Without one, the read below would not
    // test the conversion of characters beyond the BMP.
    ASSERT_NE(Utf16Path.find(u"\U0001F600"), rtl::UnicodeString::npos);
    EXPECT_EQ(ReadOne(Utf16Path, u"Type", 0), 2);
}

// ------------------------------------------------------ one bounded reading

// A text in the encoding a byte-order mark selects: "" for UTF-8 without a
// mark, "le" or "be" for UTF-16. Only ASCII and U+00E4 are used.
std::string Encode(std::u16string_view Text, std::string_view Encoding) {
    std::string Out;
    if (Encoding == "le") Out = "\xFF\xFE";
    if (Encoding == "be") Out = "\xFE\xFF";
    for (const char16_t C : Text) {
        const auto Hi = static_cast<char>(C >> 8), Lo = static_cast<char>(C & 0xFF);
        if (Encoding == "le") {
            Out += {Lo, Hi};
        } else if (Encoding == "be") {
            Out += {Hi, Lo};
        } else if (C < 0x80) {
            Out += static_cast<char>(C);
        } else {
            // The two-byte form reaches only to U+07FF, which is enough here. For U+00E4, 0xE4 >>
            // 6 is 3 and gives C3, and 0xE4 & 0x3F is 0x24 and gives A4.
            Out += {static_cast<char>(0xC0 | (C >> 6)), static_cast<char>(0x80 | (C & 0x3F))};
        }
    }
    return Out;
}

TEST(IniBoundedReading, PiecesMayEndAnywhere) {
    // The file is read a piece at a time: wherever a piece ends, within a
    // UTF-8 sequence, a UTF-16 unit or a CRLF, the text reads the same.
    const TempDir Dir;
    const std::u16string Tail = u"\r\n[Setup]\r\nZ\u00E4hler=5\r\nCount=9\r\n";
    for (const std::string_view Encoding : {"", "le", "be"}) {
        const std::size_t UnitBytes = Encoding.empty() ? 1 : 2;
        // Tail has 30 units, so up to 60 bytes in UTF-16. In UTF-8 it has 31 bytes, and larger
        // shifts simply place the whole file inside the first piece. There, shift 1 puts the
        // boundary between the first CR and its LF.
        for (std::size_t Shift = 0; Shift <= 2 * Tail.size(); ++Shift) {
            // A comment long enough that the first piece ends Shift bytes
            // into the tail.
            const std::size_t Mark = Encoding.empty() ? 0 : 2;
            const std::size_t CommentUnits = (rtl::IniReadBytes - Mark - Shift) / UnitBytes;
            // The semicolon is one of the CommentUnits, hence one x fewer.
            const std::u16string Text = u";" + std::u16string(CommentUnits - 1, u'x') + Tail;
            const std::string Path = Dir.Write("pieces.ini", Encode(Text, Encoding));
            constexpr std::u16string_view Keys[] = {u"Z\u00E4hler", u"Count"};
            const rtl::TIniFile Ini(Utf16(Path), u"Setup", Keys);
            EXPECT_EQ(Ini.ReadInteger(u"Setup", u"Z\u00E4hler", 0), 5) << Encoding << " shift " << Shift;
            EXPECT_EQ(Ini.ReadInteger(u"Setup", u"Count", 0), 9) << Encoding << " shift " << Shift;
        }
    }
}

TEST(IniBoundedReading, LinesBeyondTheLineBufferAndTheByteLimit) {
    const TempDir Dir;
    const std::string Filler(rtl::IniLineUnits, 'x');
    // The cases at the limit count bytes: "[Setup]\n" and "Count=5\n" take 8 each. After Limit -
    // 16 bytes of comments the key line ends exactly at the limit and is read, while Type=2 behind
    // it is not. After Limit - 15 the limit falls just before the line end: the value counts if
    // the file stops there too, but is dropped if the file goes on, as the line is then cut.
    const std::size_t Limit = rtl::IniBytesExamined;
    // Filler lines of 1 MiB less the line end, up to Bytes bytes in all.
    const auto Comments = [](std::size_t Bytes) {
        std::string Text;
        const std::string Line = ";" + std::string(1024 * 1024 - 2, 'c') + "\n";
        while (Text.size() + Line.size() < Bytes) Text += Line;
        // Fills up to exactly Bytes: a semicolon, the remainder less 2, and the line end. At least
        // 2 bytes must remain after the loop, or the unsigned subtraction would wrap. For 10 MiB
        // the loop stops after nine lines and this adds the tenth.
        return Text + ";" + std::string(Bytes - Text.size() - 2, 'c') + "\n";
    };
    struct Case {
        const char* What;
        std::string Text;
        // The values expected from reads whose defaults are 1 for Count and 0 for Type, so a 1 or
        // a 0 in the table means the setting was not taken.
        std::int32_t Count, Type;
    };
    // "Count=" is 6 units, so IniLineUnits - 7 zeros and the 4 fill the buffer exactly, and one
    // more zero overflows it. An overlong line still uses up its key: the later Count=5 is ignored
    // and the default 1 stays, because the first line of a key decides.
    const Case Cases[] = {
        {"a key line of exactly the buffer's length is read",
         "[Setup]\nCount=" + std::string(rtl::IniLineUnits - 7, '0') + "4\nType=2\n", 4, 2},
        {"leading blanks take no room", "[Setup]\n" + std::string(100, ' ') + "Count=" +
                                            std::string(rtl::IniLineUnits - 7, '0') + "4\n", 4, 0},
        {"a longer key line keeps the default, and is the key's first line",
         "[Setup]\nCount=" + std::string(rtl::IniLineUnits - 6, '0') + "4\nCount=5\nType=2\n", 1, 2},
        {"a longer key line whose \"=\" lies past the buffer after blanks is the key's first line",
         "[Setup]\nCount" + std::string(rtl::IniLineUnits - 5, ' ') + "=5\nCount=7\nType=2\n", 1, 2},
        {"but not when more than blanks comes before that \"=\"",
         "[Setup]\nCount" + std::string(rtl::IniLineUnits - 5, ' ') + "x=5\nCount=7\n", 7, 0},
        {"nor when there is no \"=\"", "[Setup]\nCount" + std::string(rtl::IniLineUnits, ' ') + "\nCount=7\n",
         7, 0},
        {"a longer line of no key is skipped", "[Setup]\n;" + Filler + "\nCount=5\n", 5, 0},
        {"a longer section header still ends the section",
         "[Setup]\nType=2\n[" + Filler + "]\nCount=5\n", 1, 2},
        {"a longer line before the section", Filler + Filler + "\n[Setup]\nCount=5\n", 5, 0},
        {"settings after 10 MiB of comments", Comments(10 * 1024 * 1024) + "[Setup]\nCount=5\n", 5, 0},
        {"a key line ending at the limit, the file going on",
         Comments(Limit - 16) + "[Setup]\nCount=5\nType=2\n", 5, 0},
        {"a last line ending at the limit with the file", Comments(Limit - 15) + "[Setup]\nCount=5", 5, 0},
        {"a key line the limit cuts", Comments(Limit - 15) + "[Setup]\nCount=5\n", 1, 0},
        {"settings beyond the limit", Comments(Limit) + "[Setup]\nCount=5\n", 1, 0},
    };
    // Depth occurs in none of the texts, so the keys are never all found and a complete set cannot
    // be what ends a reading.
    constexpr std::u16string_view Keys[] = {u"Count", u"Type", u"Depth"};
    for (const Case& C : Cases) {
        const rtl::TIniFile Ini(Utf16(Dir.Write("limits.ini", C.Text)), u"Setup", Keys);
        EXPECT_EQ(Ini.ReadInteger(u"Setup", u"Count", 1), C.Count) << C.What;
        EXPECT_EQ(Ini.ReadInteger(u"Setup", u"Type", 0), C.Type) << C.What;
    }
}

TEST(IniBoundedReading, OnlyTheKeysAskedForAndUntilTheyAreSettled) {
    const TempDir Dir;
    const std::string Path = Dir.Write("keys.ini", "[setup]\nA=1\nb=2\nC=3\n[Setup]\nD=4\n");
    // "a" and "A" are the same key to the reader, so this also covers a key asked for twice. D is
    // listed but stands only under the second [Setup], and C stands in the first section but is
    // not listed; both must give the default.
    constexpr std::u16string_view Keys[] = {u"a", u"B", u"D", u"A"};
    const rtl::TIniFile Ini(Utf16(Path), u"SETUP", Keys);
    EXPECT_EQ(Ini.ReadInteger(u"Setup", u"A", 0), 1);
    EXPECT_EQ(Ini.ReadInteger(u"setup", u"b", 0), 2);
    EXPECT_EQ(Ini.ReadInteger(u"Setup", u"C", 0), 0) << "not asked for";
    EXPECT_EQ(Ini.ReadInteger(u"Setup", u"D", 0), 0) << "only in the second section of the name";
    EXPECT_EQ(Ini.ReadInteger(u"Other", u"A", 0), 0) << "another section";
}

// ---------------------------------------------------------- locale at load

constexpr char ChildFileVariable[] = "QELT_LOCALE_CHILD_FILE";
constexpr char ChildSeparatorVariable[] = "QELT_LOCALE_CHILD_SEPARATOR";

bool LocaleInstalled(const char* Name) {
    // Builds a separate locale object without touching the process's own locale, so asking whether
    // a locale is installed has no side effect on the other tests.
    const locale_t Loc = ::newlocale(LC_NUMERIC_MASK, Name, locale_t{});
    if (Loc == locale_t{}) return false;
    ::freelocale(Loc);
    return true;
}

// In the child: the separator taken at load, and the reads through it.
void CheckLoadedSeparator(const char* File, std::string_view Separator) {
    EXPECT_EQ(rtl::LocaleDecimalSeparator(), Utf16(Separator));
    constexpr std::u16string_view Keys[] = {u"Comma", u"Point"};
    const rtl::TIniFile Ini(Utf16(File), u"Setup", Keys);
    // The file holds 12,5 under one key and 12.5 under the other. Whichever separator was loaded,
    // exactly one of them parses and the other falls back to 20, so a reader that accepted both
    // forms would fail.
    const bool Comma = Separator == ",";
    EXPECT_EQ(Bits(Ini.ReadFloat(u"Setup", u"Comma", 20.0)), Bits(Comma ? 12.5 : 20.0));
    EXPECT_EQ(Bits(Ini.ReadFloat(u"setup", u"Point", 20.0)), Bits(Comma ? 20.0 : 12.5));
    // The process's own locale is left as the program started: "C".
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

// Runs this test again in a child process whose environment selects the
// locale, so that the library is loaded under it. True when it passed.
bool RunChild(const TempDir& Dir, const std::string& File, const std::vector<std::string>& Locale,
              const std::string& Separator, std::string& Output) {
    std::vector<std::string> Environment;
    for (char** Entry = environ; *Entry != nullptr; ++Entry) {
        const std::string_view Variable = *Entry;
        // The parent's own locale settings must not decide the result, so only those of the case
        // are added back. GTEST_ variables go too, since inherited ones such as sharding could
        // make the child run no test and still exit with 0.
        if (Variable.starts_with("LC_") || Variable.starts_with("LANG=") ||
            Variable.starts_with("LANGUAGE=") || Variable.starts_with("GTEST_"))
            continue;
        Environment.emplace_back(Variable);
    }
    Environment.insert(Environment.end(), Locale.begin(), Locale.end());
    Environment.push_back(std::string(ChildFileVariable) + "=" + File);
    Environment.push_back(std::string(ChildSeparatorVariable) + "=" + Separator);

    // Set only while a test is running, so this function has to be called from inside one. The
    // filter built from it limits the child to that same test.
    const testing::TestInfo* Test = testing::UnitTest::GetInstance()->current_test_info();
    std::string Filter = std::string("--gtest_filter=") + Test->test_suite_name() + "." + Test->name();
    // Resolved in the new process before it changes its program, when it still refers to this
    // test's executable.
    std::string Program = "/proc/self/exe";
    std::vector<char*> Argv = {Program.data(), Filter.data(), nullptr};
    std::vector<char*> Envp;
    // These pointers lead into the strings of Environment, so they are collected only after the
    // last one has been added. A later push_back could move the strings and leave the pointers
    // dangling.
    for (std::string& E : Environment) Envp.push_back(E.data());
    Envp.push_back(nullptr);

    const std::string Log = Dir.PathOf("child.log");
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must come after the log is opened as descriptor 1. The actions run in order, and the other
    // way round stderr would go to the parent's stdout.
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    pid_t Child;
    const int Error = ::posix_spawn(&Child, Program.c_str(), &Actions, nullptr, Argv.data(), Envp.data());
    posix_spawn_file_actions_destroy(&Actions);
    if (Error != 0) {
        // posix_spawn returns its error number instead of setting errno, so the message is made
        // from the return value.
        Output = "posix_spawn failed: " + std::string(std::strerror(Error));
        return false;
    }
    int Status = 0;
    // A signal may interrupt the wait, which is then simply repeated. The log is read only
    // afterwards, when the child has finished writing.
    while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    Output = qelt_test::FileBytes(Log);
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

TEST(LoadedLocale, DecimalSeparatorFollowsEnvironment) {
    // The variable is set only for the child, so finding it selects the child's role. The return
    // below matters: without it the child would go on to start children of its own.
    if (const char* File = std::getenv(ChildFileVariable)) {
        const char* Separator = std::getenv(ChildSeparatorVariable);
        CheckLoadedSeparator(File, Separator != nullptr ? Separator : "");
        return;
    }
    const TempDir Dir;
    const std::string File = Dir.Write("depth.ini", "[Setup]\nComma=12,5\nPoint=12.5\n");
    const bool German = LocaleInstalled("de_DE.UTF-8");
    struct Case {
        std::vector<std::string> Locale;
        bool NeedsGerman;
        std::string Separator;
    };
    // The cases follow the usual order of precedence: LC_ALL before LC_NUMERIC before LANG. The
    // two point cases that name the German locale need it installed as well, because otherwise the
    // point would come out whatever the precedence and they would prove nothing.
    const Case Cases[] = {
        {{"LC_ALL=de_DE.UTF-8"}, true, ","},
        {{"LC_NUMERIC=de_DE.UTF-8"}, true, ","},
        {{"LANG=de_DE.UTF-8"}, true, ","},
        {{"LANG=de_DE.UTF-8", "LC_NUMERIC=C.UTF-8"}, true, "."},
        {{"LC_ALL=C", "LC_NUMERIC=de_DE.UTF-8"}, true, "."},
        {{"LC_ALL=xx_YY.UTF-8"}, false, "."},  // a locale that is not installed
        {{}, false, "."},
    };
    for (const Case& C : Cases) {
        if (C.NeedsGerman && !German) continue;
        std::string Output;
        std::string Names;
        for (const std::string& L : C.Locale) Names += L + " ";
        EXPECT_TRUE(RunChild(Dir, File, C.Locale, C.Separator, Output))
            << "environment " << Names << "expects \"" << C.Separator << "\":\n" << Output;
    }
    // Placed after the loop, so the cases that need no German locale have already run and the skip
    // only reports that the comma went unchecked.
    if (!German) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed; only the point cases ran";
}

}  // namespace
