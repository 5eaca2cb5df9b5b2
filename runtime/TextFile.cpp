#include "TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <utility>

namespace rtl {

namespace {

constexpr char16_t Replacement = u'\uFFFD';

void AppendCodePoint(UnicodeString& Out, char32_t C) {
    if (C < 0x10000) {
        Out += static_cast<char16_t>(C);
    } else {
        C -= 0x10000;
        Out += static_cast<char16_t>(0xD800 + (C >> 10));
        Out += static_cast<char16_t>(0xDC00 + (C & 0x3FF));
    }
}

bool IsHighSurrogate(char16_t U) { return U >= 0xD800 && U <= 0xDBFF; }
bool IsLowSurrogate(char16_t U) { return U >= 0xDC00 && U <= 0xDFFF; }

UnicodeString DecodeUtf16(std::string_view Bytes, bool BigEndian) {
    UnicodeString Units;
    Units.reserve(Bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < Bytes.size(); i += 2) {
        const auto B0 = static_cast<unsigned char>(Bytes[i]);
        const auto B1 = static_cast<unsigned char>(Bytes[i + 1]);
        Units += static_cast<char16_t>(BigEndian ? (B0 << 8) | B1 : (B1 << 8) | B0);
    }
    for (std::size_t i = 0; i < Units.size(); ++i) {
        if (IsHighSurrogate(Units[i]) && i + 1 < Units.size() && IsLowSurrogate(Units[i + 1])) {
            ++i;  // a valid pair stays as it is
        } else if (IsHighSurrogate(Units[i]) || IsLowSurrogate(Units[i])) {
            Units[i] = Replacement;
        }
    }
    return Units;
}

// Size of the first read: the whole file as the file system reports it and
// one byte more, so that a normal file is read by one call and its end seen
// by the second. Files that report no size (as under /proc) start with a
// page-sized chunk and grow; very large sizes are not taken on trust.
std::size_t FirstChunk(off_t ReportedSize) {
    constexpr std::size_t Least = 4096;
    constexpr std::size_t Most = 64 * 1024 * 1024;
    if (ReportedSize <= 0) return Least;
    if (static_cast<std::uintmax_t>(ReportedSize) >= Most) return Most;
    return static_cast<std::size_t>(ReportedSize) + 1;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int Fd) : Fd_(Fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (Fd_ >= 0) ::close(Fd_);
    }
    int Get() const { return Fd_; }

private:
    int Fd_;
};

}  // namespace

UnicodeString DecodeUtf8(std::string_view Bytes) {
    UnicodeString Text;
    Text.reserve(Bytes.size());
    std::size_t i = 0;
    while (i < Bytes.size()) {
        // A run of ASCII, as settings files are, is widened in one go.
        const std::size_t Run = i;
        while (i < Bytes.size() && static_cast<unsigned char>(Bytes[i]) < 0x80) ++i;
        Text.append(Bytes.begin() + static_cast<std::ptrdiff_t>(Run),
                    Bytes.begin() + static_cast<std::ptrdiff_t>(i));
        if (i == Bytes.size()) break;
        const auto Lead = static_cast<unsigned char>(Bytes[i++]);
        // Continuation bytes needed, and the range the first of them must
        // lie in to exclude overlong forms, surrogates and values past
        // U+10FFFF.
        int Needed;
        unsigned char Low = 0x80, High = 0xBF;
        char32_t C;
        if (Lead >= 0xC2 && Lead <= 0xDF) {
            Needed = 1;
            C = Lead & 0x1Fu;
        } else if (Lead >= 0xE0 && Lead <= 0xEF) {
            Needed = 2;
            C = Lead & 0x0Fu;
            if (Lead == 0xE0) Low = 0xA0;
            if (Lead == 0xED) High = 0x9F;
        } else if (Lead >= 0xF0 && Lead <= 0xF4) {
            Needed = 3;
            C = Lead & 0x07u;
            if (Lead == 0xF0) Low = 0x90;
            if (Lead == 0xF4) High = 0x8F;
        } else {
            Text += Replacement;
            continue;
        }
        bool Complete = true;
        for (; Needed > 0; --Needed) {
            // A missing or unfitting byte ends the sequence; the unfitting
            // one starts the next.
            if (i >= Bytes.size()) {
                Complete = false;
                break;
            }
            const auto Next = static_cast<unsigned char>(Bytes[i]);
            if (Next < Low || Next > High) {
                Complete = false;
                break;
            }
            C = (C << 6) | (Next & 0x3Fu);
            ++i;
            Low = 0x80;
            High = 0xBF;
        }
        if (Complete) {
            AppendCodePoint(Text, C);
        } else {
            Text += Replacement;
        }
    }
    return Text;
}

UnicodeString DecodeText(std::string_view Bytes) {
    if (Bytes.starts_with("\xFF\xFE")) return DecodeUtf16(Bytes.substr(2), false);
    if (Bytes.starts_with("\xFE\xFF")) return DecodeUtf16(Bytes.substr(2), true);
    if (Bytes.starts_with("\xEF\xBB\xBF")) Bytes.remove_prefix(3);
    return DecodeUtf8(Bytes);
}

bool ReadRegularFile(const std::string& Path, std::string& Content) {
    Content.clear();
    // A zero byte would end the path early and name another file.
    if (Path.find('\0') != std::string::npos) return false;
    // Non-blocking, so that opening a FIFO without a writer returns at once;
    // no controlling terminal is taken on; nothing is created.
    const FileDescriptor File(::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (File.Get() < 0) return false;
    struct stat Status;
    if (::fstat(File.Get(), &Status) != 0 || !S_ISREG(Status.st_mode)) return false;

    std::string Buffer(FirstChunk(Status.st_size), '\0');
    std::size_t Size = 0;
    for (;;) {
        if (Size == Buffer.size()) {
            if (Buffer.size() > Buffer.max_size() / 2) throw std::bad_alloc();
            Buffer.resize(Buffer.size() * 2);
        }
        const ssize_t Got = ::read(File.Get(), Buffer.data() + Size, Buffer.size() - Size);
        if (Got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (Got == 0) break;
        Size += static_cast<std::size_t>(Got);
    }
    Buffer.resize(Size);
    Content = std::move(Buffer);
    return true;
}

bool ReadTextFile(const UnicodeString& Path, UnicodeString& Text) {
    Text.clear();
    std::string Utf8Path;
    if (!Utf16ToUtf8(Path, Utf8Path)) return false;
    std::string Bytes;
    if (!ReadRegularFile(Utf8Path, Bytes)) return false;
    Text = DecodeText(Bytes);
    return true;
}

}  // namespace rtl
