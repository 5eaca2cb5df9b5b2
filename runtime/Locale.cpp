#include "Locale.h"

#include <langinfo.h>
#include <locale.h>

#include "TextFile.h"

namespace rtl {

namespace {

UnicodeString QueryDecimalSeparator() {
    // A locale object of its own, resolved from the environment as the
    // host's setlocale(LC_NUMERIC, "") would, without touching the host's.
    const locale_t Numeric = ::newlocale(LC_NUMERIC_MASK, "", locale_t{});
    if (Numeric == locale_t{}) return u".";
    const char* Radix = ::nl_langinfo_l(RADIXCHAR, Numeric);
    UnicodeString Separator = DecodeUtf8(Radix != nullptr ? Radix : "");
    ::freelocale(Numeric);
    // A separator that is not UTF-8 text could never match the file's text.
    if (Separator.empty() || Separator.find(u'\uFFFD') != UnicodeString::npos) return u".";
    return Separator;
}

const UnicodeString& LoadedSeparator() {
    static const UnicodeString Separator = QueryDecimalSeparator();
    return Separator;
}

// Taken as the library is loaded, not at the first read: the locale of that
// moment counts, whatever the host does to its environment later.
[[maybe_unused]] const UnicodeString& SeparatorAtLoad = LoadedSeparator();

}  // namespace

const UnicodeString& LocaleDecimalSeparator() { return LoadedSeparator(); }

}  // namespace rtl
