// A settings file in a private temporary directory, rewritten for each
// input, and its path as the host passes it: zero-terminated UTF-16.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "TempDir.h"

namespace qelt_fuzz {

// Prints the broken invariant and aborts, so that the fuzzer keeps the input.
[[noreturn]] inline void Fail(const char* What) {
    std::fprintf(stderr, "invariant broken: %s\n", What);
    std::fflush(stderr);
    std::abort();
}

class ScratchFile {
public:
    ScratchFile() : Path_(Dir_.PathOf("Settings.ini")), Path16_(qelt_test::Utf16(Path_)) {}

    void Write(const std::uint8_t* Data, std::size_t Size) const {
        Dir_.Write("Settings.ini", std::string_view(reinterpret_cast<const char*>(Data), Size));
    }

    // The whole file as it is now.
    std::string Read() const { return qelt_test::FileBytes(Path_); }

    const std::u16string& Path16() const { return Path16_; }

private:
    qelt_test::TempDir Dir_;
    std::string Path_;
    std::u16string Path16_;
};

}  // namespace qelt_fuzz
