// A fresh directory for the files a test writes, removed with its content.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Strings.h"
#include "TextFile.h"

namespace qelt_test {

class TempDir {
public:
    TempDir() {
        std::string Template = (std::filesystem::temp_directory_path() / "qelt-XXXXXX").string();
        if (::mkdtemp(Template.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        Path_ = Template;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code Ignored;
        std::filesystem::remove_all(Path_, Ignored);
    }

    const std::filesystem::path& Path() const { return Path_; }

    // The path of Name in the directory; nothing is created.
    std::string PathOf(std::string_view Name) const { return (Path_ / Name).string(); }

    // Writes Bytes as the file Name, replacing it, and returns its path.
    std::string Write(std::string_view Name, std::string_view Bytes) const {
        const std::string Path = PathOf(Name);
        std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
        Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
        if (!Out.flush()) throw std::runtime_error("cannot write " + Path);
        return Path;
    }

private:
    std::filesystem::path Path_;
};

// A UTF-8 path or text as the UTF-16 string the library takes.
inline rtl::UnicodeString Utf16(std::string_view Utf8) { return rtl::DecodeUtf8(Utf8); }

// The bytes of a file, or "<missing>" when there is none.
inline std::string FileBytes(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(In), {});
}

}  // namespace qelt_test
