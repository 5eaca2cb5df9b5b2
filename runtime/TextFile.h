// Text files read whole: only regular files, decoded from UTF-8 or UTF-16.
#pragma once

#include <string>
#include <string_view>

#include "Strings.h"

namespace rtl {

// UTF-16 form of UTF-8 bytes. Each invalid sequence (a stray continuation
// byte, a truncated, overlong or surrogate sequence, a value beyond
// U+10FFFF) gives one U+FFFD for its longest valid beginning, so that the
// text after it decodes as it stands.
UnicodeString DecodeUtf8(std::string_view Bytes);

// Text of a file's bytes: UTF-16 little- or big-endian when they begin with
// that byte-order mark, otherwise UTF-8 with an optional byte-order mark.
// The mark itself is not part of the text. Of UTF-16, an odd trailing byte
// is dropped and a lone surrogate gives U+FFFD.
UnicodeString DecodeText(std::string_view Bytes);

// The whole content of the regular file at Path (UTF-8 bytes), read to its
// end whatever size the file system reports. False, with Content empty,
// when Path names no regular file or the file cannot be opened or read to
// its end; nothing that could block or has side effects on reading (FIFOs,
// devices, sockets) is read. The file is never created or written.
bool ReadRegularFile(const std::string& Path, std::string& Content);

// The decoded text of the regular file at Path. False, with Text empty,
// when Path has no UTF-8 form (a lone surrogate) or ReadRegularFile fails.
bool ReadTextFile(const UnicodeString& Path, UnicodeString& Text);

}  // namespace rtl
