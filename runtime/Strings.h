// Strings of UTF-16 code units, as they cross the library boundary.
#pragma once

#include <string>

namespace rtl {

// A string of UTF-16 code units; its storage is released with the object.
using UnicodeString = std::u16string;

// The code units before the first zero code unit of Text, unconverted.
// A null pointer gives the empty string. Nothing after the zero is read.
UnicodeString StrPas(const char16_t* Text);

// UTF-8 form of a UTF-16 string. A surrogate pair becomes one character;
// a lone surrogate makes the conversion fail (false), since it names no
// character a file system could hold.
bool Utf16ToUtf8(const UnicodeString& Text, std::string& Utf8);

}  // namespace rtl
