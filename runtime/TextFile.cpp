#include "TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// Files of 2 GiB and more, and file systems with 64-bit inode numbers, need
// the 64-bit forms of stat and open in the 32-bit build too.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace rtl {

TextEncoding DetectEncoding(std::string_view Start, std::size_t& MarkLength) noexcept {
    MarkLength = 2;
    if (Start.starts_with("\xFF\xFE")) return TextEncoding::Utf16LE;
    if (Start.starts_with("\xFE\xFF")) return TextEncoding::Utf16BE;
    MarkLength = Start.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    return TextEncoding::Utf8;
}

namespace {

UnicodeString Decode(std::string_view Bytes, TextEncoding Encoding) {
    UnicodeString Text;
    Text.reserve(Bytes.size());
    TextDecoder Decoder(Encoding);
    const auto Put = [&Text](char16_t U) { Text += U; };
    Decoder.Feed(Bytes, Put);
    Decoder.Finish(Put);
    return Text;
}

}  // namespace

UnicodeString DecodeUtf8(std::string_view Bytes) { return Decode(Bytes, TextEncoding::Utf8); }

UnicodeString DecodeText(std::string_view Bytes) {
    std::size_t Mark;
    const TextEncoding Encoding = DetectEncoding(Bytes, Mark);
    return Decode(Bytes.substr(Mark), Encoding);
}

RegularFile::RegularFile(const char* Path) noexcept {
    // The type is learnt before anything is opened: opening a FIFO, even
    // without blocking, releases a writer waiting for a reader, and opening
    // a device can have effects of its own.
    struct stat Before;
    if (::stat(Path, &Before) != 0 || !S_ISREG(Before.st_mode)) return;
    // Without blocking, in case the path is swapped for a FIFO meanwhile; no
    // controlling terminal is taken on; nothing is created. The access time
    // stays as it was where the file's owner may ask that (EPERM otherwise).
    constexpr int Flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int Fd = ::open(Path, Flags | O_NOATIME);
    if (Fd < 0 && errno == EPERM) Fd = ::open(Path, Flags);
    if (Fd < 0) return;
    // Still a regular file once open. It need not be the one looked at: an
    // editor that saves by renaming a new file over the old one swaps them
    // between the two calls, and the new file is what the host meant. What
    // is not a regular file is closed unread.
    struct stat After;
    if (::fstat(Fd, &After) != 0 || !S_ISREG(After.st_mode)) {
        ::close(Fd);
        return;
    }
    Fd_ = Fd;
    Size_ = After.st_size;
}

RegularFile::~RegularFile() {
    if (Fd_ >= 0) ::close(Fd_);
}

ssize_t RegularFile::Read(char* Buffer, std::size_t Size) noexcept {
    // Where the size is known, reading stops at it: no further call is
    // needed to see the end of the file.
    if (Size_ > 0 && Offset_ >= Size_) return 0;
    if (Size_ > 0 && static_cast<std::uintmax_t>(Size_ - Offset_) < Size)
        Size = static_cast<std::size_t>(Size_ - Offset_);
    std::size_t Got = 0;
    int Interrupted = 0;
    while (Got < Size) {
        const ssize_t N = ::read(Fd_, Buffer + Got, Size - Got);
        if (N < 0) {
            // A signal may interrupt a read now and then; a file system
            // that interrupts every read would otherwise hold the call
            // for ever.
            if (errno == EINTR && ++Interrupted <= ReadInterruptsMax) continue;
            return -1;
        }
        Interrupted = 0;
        if (N == 0) break;
        Got += static_cast<std::size_t>(N);
    }
    Offset_ += static_cast<off_t>(Got);
    return static_cast<ssize_t>(Got);
}

}  // namespace rtl
