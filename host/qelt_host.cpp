// A stand-in for the host application: loads libQelt, prints its name text
// and registration data, runs one generation into a buffer of its own and
// prints the header and every used vertex, optionally as a Wavefront OBJ.
//
//   qelt_host [--lib PATH] [--obj FILE] [--] [SETTINGS.ini]
//
// Without SETTINGS.ini the generation gets a null path: the default settings.
// Exit status 0 after a generation, 1 when the library cannot be loaded or
// the OBJ file cannot be written, 2 on a usage error.
#include <dlfcn.h>

#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DateUtils.h"
#include "QeltExports.h"
#include "Strings.h"
#include "TextFile.h"
#include "uCSType.h"

namespace {

constexpr const char* Usage = "usage: qelt_host [--lib PATH] [--obj FILE] [--] [SETTINGS.ini]\n";

struct Options {
    std::string Lib;                  // empty: libQelt.so beside the executable
    std::string Obj;                  // empty: no OBJ file
    std::optional<std::string> Settings;
    bool Help = false;
};

// UTF-16 form of a UTF-8 text; nothing when the bytes are not UTF-8 (the
// decoder replaces what it cannot decode, so the text no longer converts
// back to the same bytes).
std::optional<std::u16string> Utf8ToUtf16(std::string_view In) {
    std::u16string Out = rtl::DecodeUtf8(In);
    std::string Back;
    if (!rtl::Utf16ToUtf8(Out, Back) || Back != In) return std::nullopt;
    return Out;
}

// Whether Path names a regular file this process may read, as the library
// decides it: nothing else is opened, so a FIFO's waiting writer is not
// released.
bool IsReadableRegularFile(const std::string& Path) { return rtl::RegularFile(Path.c_str()).IsOpen(); }

std::string ToUtf8(const char16_t* Text) {
    std::string Out;
    rtl::PathString Units;
    rtl::StrPas(Text, Units);
    if (!rtl::Utf16ToUtf8(Units.View(), Out)) Out = "(not valid UTF-16)";
    return Out;
}

// Parses the command line; nothing (after a message) on a usage error.
// "--help" or "-h" asks for the usage; after "--" every argument is a
// settings path, also one that begins with "-".
std::optional<Options> ParseArgs(int Argc, char** Argv) {
    Options O;
    bool OptionsEnded = false;
    for (int i = 1; i < Argc; ++i) {
        const std::string_view A = Argv[i];
        const bool IsOption = !OptionsEnded && A.size() > 1 && A[0] == '-';
        if (!IsOption) {
            if (O.Settings) {
                std::fprintf(stderr, "qelt_host: only one settings file\n%s", Usage);
                return std::nullopt;
            }
            O.Settings = std::string(A);
        } else if (A == "--") {
            OptionsEnded = true;
        } else if (A == "--help" || A == "-h") {
            O.Help = true;
            return O;
        } else if (A == "--lib" || A == "--obj") {
            if (i + 1 >= Argc) {
                std::fprintf(stderr, "qelt_host: %s needs a value\n%s", Argv[i], Usage);
                return std::nullopt;
            }
            (A == "--lib" ? O.Lib : O.Obj) = Argv[++i];
        } else {
            std::fprintf(stderr, "qelt_host: unknown option %s\n%s", Argv[i], Usage);
            return std::nullopt;
        }
    }
    return O;
}

template <typename Fn>
Fn Lookup(void* Module, const char* Name) {
    return reinterpret_cast<Fn>(dlsym(Module, Name));
}

// Reads a value of type T at byte Offset of the buffer.
template <typename T>
T ReadAt(const std::vector<double>& Buffer, std::size_t Offset) {
    T Value;
    std::memcpy(&Value, reinterpret_cast<const unsigned char*>(Buffer.data()) + Offset, sizeof Value);
    return Value;
}

std::size_t VertexOffset(int Row, int Col) {
    return offsetof(TGridBuffer, Grid) + static_cast<std::size_t>(Row) * sizeof(TDbl3D[GridRowSlots]) +
           static_cast<std::size_t>(Col) * sizeof(TDbl3D);
}

// Closes an OBJ file on every way out of main.
struct FileCloser {
    void operator()(std::FILE* F) const { std::fclose(F); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The grid as a mesh: one vertex per grid point and a quad between each two
// neighbouring rows and columns. The seams (the last row, which repeats the
// first, and the closing column of a closed profile) keep vertices of their
// own, and where the profile repeats a point its quads have no area. Every
// profile runs counter-clockwise in its half-plane (outward at the bottom,
// upward on the outside) and the rows turn counter-clockwise about Z, so
// quads listed row, next row, next column wind counter-clockwise seen from
// outside: their normals point outward.
bool WriteObj(FilePtr F, const std::vector<double>& Buffer, int Rows, int Cols) {
    std::fprintf(F.get(),
                 "# Qelt grid, %d rows of %d columns: one vertex per grid point, a quad between "
                 "neighbouring rows and columns wound outward, seams not welded, zero-area quads "
                 "where the profile repeats a point\n",
                 Rows, Cols);
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) {
            const auto V = ReadAt<TDbl3D>(Buffer, VertexOffset(r, c));
            std::fprintf(F.get(), "v %.17g %.17g %.17g\n", V.X, V.Y, V.Z);
        }
    // OBJ counts vertices from 1.
    for (int r = 0; r + 1 < Rows; ++r)
        for (int c = 0; c + 1 < Cols; ++c) {
            const int A = r * Cols + c + 1, B = A + Cols;
            std::fprintf(F.get(), "f %d %d %d %d\n", A, B, B + 1, A + 1);
        }
    const bool Ok = std::ferror(F.get()) == 0;
    return std::fclose(F.release()) == 0 && Ok;
}

}  // namespace

int main(int Argc, char** Argv) {
    const std::optional<Options> O = ParseArgs(Argc, Argv);
    if (!O) return 2;
    if (O->Help) {
        std::fputs(Usage, stdout);
        return 0;
    }

    std::u16string SettingsPath;
    if (O->Settings) {
        const auto Path = Utf8ToUtf16(*O->Settings);
        if (!Path) {
            std::fprintf(stderr, "qelt_host: settings path is not UTF-8\n");
            return 2;
        }
        SettingsPath = *Path;
    }
    std::string Lib = O->Lib;
    // --lib names a file: a name without a slash is the one in the current
    // directory, not a library for dlopen to search for.
    if (!Lib.empty() && Lib.find('/') == std::string::npos) Lib = "./" + Lib;
    if (Lib.empty()) {
        std::error_code Ec;
        const auto Exe = std::filesystem::read_symlink("/proc/self/exe", Ec);
        if (Ec) {
            std::fprintf(stderr, "qelt_host: cannot find own directory: %s\n", Ec.message().c_str());
            return 1;
        }
        Lib = (Exe.parent_path() / "libQelt.so").string();
    }
    void* Module = dlopen(Lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (Module == nullptr) {
        std::fprintf(stderr, "qelt_host: %s\n", dlerror());
        return 1;
    }
    const auto Name = Lookup<PluginNameKQ4Fn>(Module, "PluginNameKQ4");
    const auto Rgst = Lookup<PluginRgstKQ4Fn>(Module, "PluginRgstKQ4");
    const auto Exec = Lookup<PluginExecKQ4Fn>(Module, "PluginExecKQ4");
    if (Name == nullptr || Rgst == nullptr || Exec == nullptr) {
        std::fprintf(stderr, "qelt_host: %s lacks an entry point\n", Lib.c_str());
        dlclose(Module);
        return 1;
    }

    // Opened before anything is printed, so that a path that cannot be
    // written fails the run before it starts; after the library is loaded,
    // so that a library that fails does not leave an emptied file.
    FilePtr ObjFile;
    if (!O->Obj.empty()) {
        ObjFile.reset(std::fopen(O->Obj.c_str(), "w"));
        if (ObjFile == nullptr) {
            std::fprintf(stderr, "qelt_host: cannot write %s: %s\n", O->Obj.c_str(), std::strerror(errno));
            dlclose(Module);
            return 1;
        }
    }

    std::printf("library: %s\n", Lib.c_str());
    std::printf("name: %s\n", ToUtf8(Name()).c_str());

    const char16_t* Texts[4] = {};
    std::int32_t Value = -1;
    double DateTime = 0;
    const std::uint32_t Result = Rgst(&Texts[0], &Texts[1], &Texts[2], &Texts[3], &Value, &DateTime);
    const rtl::DateTimeParts D = rtl::DecodeDateTime(DateTime);
    std::printf("registration: %s | %s | %s | %s\n", ToUtf8(Texts[0]).c_str(), ToUtf8(Texts[1]).c_str(),
                ToUtf8(Texts[2]).c_str(), ToUtf8(Texts[3]).c_str());
    std::printf("value: %" PRId32 "\nresult: %" PRIu32 "\n", Value, Result);
    std::printf("date: %04d-%02d-%02d %02d:%02d:%02d.%03d (%.17g, 0x%016" PRIX64 ")\n", D.Year, D.Month, D.Day,
                D.Hour, D.Minute, D.Second, D.MilliSecond, DateTime, std::bit_cast<std::uint64_t>(DateTime));

    // The buffer the largest grid needs, zeroed, in doubles for alignment.
    static_assert(GridBufferMaxBytes % sizeof(double) == 0);
    std::vector<double> Buffer(GridBufferMaxBytes / sizeof(double));
    const TSettingsFileRef FileRef{O->Settings ? SettingsPath.c_str() : nullptr};
    std::printf("settings: %s\n", O->Settings ? O->Settings->c_str() : "(none: default settings)");
    if (O->Settings && !IsReadableRegularFile(*O->Settings))
        std::fprintf(stderr, "qelt_host: warning: %s is not a readable regular file: the default settings apply\n",
                     O->Settings->c_str());
    Exec(&FileRef, reinterpret_cast<TGridBuffer*>(Buffer.data()));

    const auto Kind = ReadAt<std::uint8_t>(Buffer, offsetof(TGridBuffer, Kind));
    const auto Rows = ReadAt<std::int32_t>(Buffer, offsetof(TGridBuffer, RowCount));
    const auto Cols = ReadAt<std::int32_t>(Buffer, offsetof(TGridBuffer, ColCount));
    std::printf("header: Kind %u RowCount %" PRId32 " ColCount %" PRId32 "\n", static_cast<unsigned>(Kind), Rows, Cols);
    if (Rows < 1 || Rows > GridMaxRows || Cols < 1 || Cols > GridRowSlots ||
        GridBufferBytes(Rows, Cols) > GridBufferMaxBytes) {
        std::fprintf(stderr, "qelt_host: the header names a grid larger than the buffer\n");
        dlclose(Module);
        return 1;
    }
    std::printf("row col X Y Z\n");
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) {
            const auto V = ReadAt<TDbl3D>(Buffer, VertexOffset(r, c));
            std::printf("%d %d %.17g %.17g %.17g\n", r, c, V.X, V.Y, V.Z);
        }

    int Status = 0;
    if (ObjFile != nullptr) {
        if (WriteObj(std::move(ObjFile), Buffer, Rows, Cols)) {
            std::printf("obj: %s\n", O->Obj.c_str());
        } else {
            std::fprintf(stderr, "qelt_host: cannot write %s: %s\n", O->Obj.c_str(), std::strerror(errno));
            Status = 1;
        }
    }
    dlclose(Module);
    return Status;
}
