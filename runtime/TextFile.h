// Text files: regular files only, read in pieces and decoded from UTF-8 or
// UTF-16 as the pieces come.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Strings.h"

namespace rtl {

// The encoding of a text file, from its first bytes: UTF-16 little- or
// big-endian after that byte-order mark, otherwise UTF-8 with an optional
// byte-order mark.
enum class TextEncoding { Utf8, Utf16LE, Utf16BE };

// The encoding that Start, the file's first three bytes or all of a shorter
// file, selects, and in MarkLength the bytes of its mark.
TextEncoding DetectEncoding(std::string_view Start, std::size_t& MarkLength) noexcept;

// Turns the bytes of a text after its byte-order mark, fed in pieces of any
// size, into UTF-16 code units, each handed to a sink as it is complete.
// - UTF-8: each invalid sequence (a stray continuation byte, a truncated,
//   overlong or surrogate sequence, a value beyond U+10FFFF) gives one
//   U+FFFD for its longest valid beginning, so that the text after it
//   decodes as it stands.
// - UTF-16: a lone surrogate gives U+FFFD; an odd trailing byte is dropped.
class TextDecoder {
public:
    explicit TextDecoder(TextEncoding Encoding) noexcept : Encoding_(Encoding) {}

    template <typename Sink>
    void Feed(std::string_view Bytes, Sink&& Put);
    // Ends the text: what an unfinished sequence gives.
    template <typename Sink>
    void Finish(Sink&& Put);

private:
    static constexpr char16_t Replacement = u'\uFFFD';

    template <typename Sink>
    void Utf8Byte(unsigned char B, Sink& Put);
    template <typename Sink>
    void Utf16Unit(char16_t U, Sink& Put);
    template <typename Sink>
    static void PutCodePoint(char32_t C, Sink& Put);

    TextEncoding Encoding_;
    // UTF-8: the continuation bytes still needed, the value so far and the
    // range the next byte must lie in.
    int Needed_ = 0;
    char32_t Value_ = 0;
    unsigned char Low_ = 0x80, High_ = 0xBF;
    // UTF-16: the first byte of an unfinished unit, a high surrogate that
    // waits for its low one.
    bool HaveByte_ = false;
    unsigned char Byte_ = 0;
    bool HaveHigh_ = false;
    char16_t PendingHigh_ = 0;
};

// UTF-16 form of UTF-8 bytes, decoded as TextDecoder does.
UnicodeString DecodeUtf8(std::string_view Bytes);

// Text of a whole file's bytes, decoded as its byte-order mark selects; the
// mark itself is not part of the text.
UnicodeString DecodeText(std::string_view Bytes);

// The reads in a row that a signal may interrupt before reading gives up
// with a read error.
constexpr int ReadInterruptsMax = 64;

// A regular file, open for reading, or nothing. Only what is a regular file
// before it is opened is opened, and only what is a regular file once open
// is read: a FIFO, a socket, a device or a directory is never opened (but
// for one put in the file's place between the look and the open, which is
// opened without blocking and closed unread), so opening has no side effect
// and cannot block. A file renamed over the path meanwhile is read as it is
// when opened. The file is opened without updating its access time where
// the file's owner allows that, and is never created or written.
class RegularFile {
public:
    explicit RegularFile(const char* Path) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    bool IsOpen() const noexcept { return Fd_ >= 0; }
    // Reads into Buffer until it is full or the file ends: the bytes read,
    // or -1 on a read error, which includes more than ReadInterruptsMax
    // interrupted reads in a row. A file that reports its size ends there,
    // as it was when opened; one that reports none (as under /proc) where
    // reading ends.
    ssize_t Read(char* Buffer, std::size_t Size) noexcept;

private:
    int Fd_ = -1;
    off_t Size_ = 0;  // as reported when opened; 0 for none
    off_t Offset_ = 0;
};

// ------------------------------------------------------------------ inline

template <typename Sink>
void TextDecoder::PutCodePoint(char32_t C, Sink& Put) {
    if (C < 0x10000) {
        Put(static_cast<char16_t>(C));
    } else {
        C -= 0x10000;
        Put(static_cast<char16_t>(0xD800 + (C >> 10)));
        Put(static_cast<char16_t>(0xDC00 + (C & 0x3FF)));
    }
}

template <typename Sink>
void TextDecoder::Utf8Byte(unsigned char B, Sink& Put) {
    if (Needed_ > 0) {
        if (B >= Low_ && B <= High_) {
            Value_ = (Value_ << 6) | (B & 0x3Fu);
            Low_ = 0x80;
            High_ = 0xBF;
            if (--Needed_ == 0) PutCodePoint(Value_, Put);
            return;
        }
        // An unfitting byte ends the sequence and starts the next.
        Needed_ = 0;
        Low_ = 0x80;
        High_ = 0xBF;
        Put(Replacement);
    }
    if (B < 0x80) {
        Put(static_cast<char16_t>(B));
    } else if (B >= 0xC2 && B <= 0xDF) {
        Needed_ = 1;
        Value_ = B & 0x1Fu;
    } else if (B >= 0xE0 && B <= 0xEF) {
        // The range of the first continuation byte excludes overlong forms
        // and surrogates; for four bytes, values past U+10FFFF too.
        Needed_ = 2;
        Value_ = B & 0x0Fu;
        if (B == 0xE0) Low_ = 0xA0;
        if (B == 0xED) High_ = 0x9F;
    } else if (B >= 0xF0 && B <= 0xF4) {
        Needed_ = 3;
        Value_ = B & 0x07u;
        if (B == 0xF0) Low_ = 0x90;
        if (B == 0xF4) High_ = 0x8F;
    } else {
        Put(Replacement);
    }
}

template <typename Sink>
void TextDecoder::Utf16Unit(char16_t U, Sink& Put) {
    const bool IsHigh = U >= 0xD800 && U <= 0xDBFF;
    const bool IsLow = U >= 0xDC00 && U <= 0xDFFF;
    if (HaveHigh_) {
        HaveHigh_ = false;
        if (IsLow) {
            Put(PendingHigh_);
            Put(U);
            return;
        }
        Put(Replacement);
    }
    if (IsHigh) {
        HaveHigh_ = true;
        PendingHigh_ = U;
    } else {
        Put(IsLow ? Replacement : U);
    }
}

template <typename Sink>
void TextDecoder::Feed(std::string_view Bytes, Sink&& Put) {
    if (Encoding_ == TextEncoding::Utf8) {
        for (const char C : Bytes) {
            const auto B = static_cast<unsigned char>(C);
            // ASCII outside a sequence, as settings files are, goes straight through.
            if (B < 0x80 && Needed_ == 0) {
                Put(static_cast<char16_t>(B));
            } else {
                Utf8Byte(B, Put);
            }
        }
        return;
    }
    const bool BigEndian = Encoding_ == TextEncoding::Utf16BE;
    for (const char C : Bytes) {
        const auto B = static_cast<unsigned char>(C);
        if (!HaveByte_) {
            HaveByte_ = true;
            Byte_ = B;
            continue;
        }
        HaveByte_ = false;
        Utf16Unit(static_cast<char16_t>(BigEndian ? (Byte_ << 8) | B : (B << 8) | Byte_), Put);
    }
}

template <typename Sink>
void TextDecoder::Finish(Sink&& Put) {
    if (Needed_ > 0 || HaveHigh_) Put(Replacement);
    Needed_ = 0;
    HaveHigh_ = false;
    HaveByte_ = false;
}

}  // namespace rtl
