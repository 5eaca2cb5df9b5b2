// A settings file in a private temporary directory, rewritten for each
// input, and its path as the host passes it: zero-terminated UTF-16.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>

namespace qelt_fuzz {

// Prints the broken invariant and aborts, so that the fuzzer keeps the input.
[[noreturn]] inline void Fail(const char* What) {
    std::fprintf(stderr, "invariant broken: %s\n", What);
    std::fflush(stderr);
    std::abort();
}

class ScratchFile {
public:
    ScratchFile() {
        const char* Tmp = std::getenv("TMPDIR");
        std::string Template = std::string(Tmp != nullptr && *Tmp != '\0' ? Tmp : "/tmp") +
                               "/qelt-fuzz-XXXXXX";
        if (mkdtemp(Template.data()) == nullptr) Fail("cannot create a temporary directory");
        Dir_ = Template;
        Path_ = Dir_ + "/Settings.ini";
        // The directory name is ASCII, so each byte is one code unit.
        Path16_.assign(Path_.begin(), Path_.end());
    }
    ~ScratchFile() {
        unlink(Path_.c_str());
        rmdir(Dir_.c_str());
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    void Write(const std::uint8_t* Data, std::size_t Size) const {
        const int Fd = open(Path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (Fd < 0) Fail("cannot write the settings file");
        while (Size > 0) {
            const ssize_t N = write(Fd, Data, Size);
            if (N <= 0) Fail("cannot write the settings file");
            Data += N;
            Size -= static_cast<std::size_t>(N);
        }
        close(Fd);
    }

    // The whole file as it is now.
    std::string Read() const {
        std::string Content;
        const int Fd = open(Path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (Fd < 0) Fail("the settings file is gone");
        char Chunk[65536];
        ssize_t N;
        while ((N = read(Fd, Chunk, sizeof Chunk)) > 0) Content.append(Chunk, static_cast<std::size_t>(N));
        close(Fd);
        return Content;
    }

    const std::u16string& Path16() const { return Path16_; }

private:
    std::string Dir_;
    std::string Path_;
    std::u16string Path16_;
};

}  // namespace qelt_fuzz
