// The stand-in host run as a user runs it: its printed report, its OBJ file
// and its exit codes.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QeltExports.h"
#include "uCSType.h"

namespace {

struct HostRun {
    int Status = -1;
    std::string Out;
};

// Runs the host with Args through the shell; Redirect is appended as given.
HostRun RunHost(const std::string& Args, const std::string& Redirect = "") {
    HostRun R;
    const std::string Cmd = "'" QELT_HOST_PATH "' " + Args + " " + Redirect;
    std::FILE* P = popen(Cmd.c_str(), "r");
    if (P == nullptr) return R;
    char Chunk[4096];
    std::size_t N;
    while ((N = std::fread(Chunk, 1, sizeof Chunk, P)) > 0) R.Out.append(Chunk, N);
    const int W = pclose(P);
    R.Status = WIFEXITED(W) ? WEXITSTATUS(W) : -1;
    return R;
}

std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> L;
    std::istringstream In(Text);
    for (std::string Line; std::getline(In, Line);) L.push_back(Line);
    return L;
}

std::vector<std::string> Lines(const std::filesystem::path& File) {
    std::ifstream In(File);
    std::ostringstream S;
    S << In.rdbuf();
    return Lines(S.str());
}

class TempDir {
public:
    TempDir() {
        std::string T = (std::filesystem::temp_directory_path() / "qelt-host-XXXXXX").string();
        if (mkdtemp(T.data()) != nullptr) Path_ = T;
    }
    ~TempDir() {
        std::error_code Ec;
        if (!Path_.empty()) std::filesystem::remove_all(Path_, Ec);
    }
    const std::filesystem::path& Path() const { return Path_; }

private:
    std::filesystem::path Path_;
};

// The grid the entry point itself writes for a settings file (empty: none).
std::unique_ptr<TGridBuffer> Generate(const std::string& Settings) {
    auto B = std::make_unique<TGridBuffer>();
    std::memset(B.get(), 0, sizeof(TGridBuffer));
    const std::u16string Path(Settings.begin(), Settings.end());  // ASCII paths only
    const TSettingsFileRef Ref{Settings.empty() ? nullptr : Path.c_str()};
    PluginExecKQ4(&Ref, B.get());
    return B;
}

TEST(Host, PrintsTheRegistrationAndEveryVertexAndWritesTheMesh) {
    struct Case {
        std::string Settings;  // under examples/, or none
        const char* Header;
    };
    const Case Cases[] = {
        {"", "header: Kind 0 RowCount 33 ColCount 33"},
        {"tube.ini", "header: Kind 1 RowCount 65 ColCount 17"},
        {"band.ini", "header: Kind 1 RowCount 129 ColCount 9"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Settings.empty() ? "default settings" : C.Settings);
        const TempDir Dir;
        ASSERT_FALSE(Dir.Path().empty());
        const auto Obj = Dir.Path() / "grid.obj";
        const std::string Settings =
            C.Settings.empty() ? "" : std::string(QELT_SOURCE_DIR "/examples/") + C.Settings;
        const HostRun R = RunHost("--obj '" + Obj.string() + "' " + (Settings.empty() ? "" : "'" + Settings + "'"));
        ASSERT_EQ(R.Status, 0) << R.Out;
        const auto Out = Lines(R.Out);

        // The report before the grid, then one line per vertex.
        const std::vector<std::string> Head = {
            "name: Qelt,5",
            "registration: WN4 | -QELT | Qelt solid generator | VJ_Qel",
            "value: 0",
            "result: 0",
            "date: 2010-12-13 01:23:56.000 (40525.058287037034, 0x40E3C9A1DD7CC6BB)",
            "settings: " + (Settings.empty() ? std::string("(none: default settings)") : Settings),
            C.Header,
            "row col X Y Z",
        };
        ASSERT_GT(Out.size(), Head.size() + 1);
        for (std::size_t i = 0; i < Head.size(); ++i) EXPECT_EQ(Out[i + 1], Head[i]);

        const auto Expected = Generate(Settings);
        const int Rows = Expected->RowCount, Cols = Expected->ColCount;
        ASSERT_EQ(Out.size(), 1 + Head.size() + static_cast<std::size_t>(Rows * Cols) + 1);
        EXPECT_EQ(Out.back(), "obj: " + Obj.string());

        // Every vertex in row-major order, each double recovered exactly, and
        // the same numbers as the OBJ's vertex lines.
        const auto Mesh = Lines(Obj);
        std::size_t V = 0, F = 0;
        for (const auto& L : Mesh) {
            if (L.rfind("v ", 0) == 0) {
                const std::string& P = Out[1 + Head.size() + V];
                const int r = static_cast<int>(V) / Cols, c = static_cast<int>(V) % Cols;
                const std::string Prefix = std::to_string(r) + " " + std::to_string(c) + " ";
                ASSERT_EQ(P.rfind(Prefix, 0), 0u) << P;
                EXPECT_EQ(P.substr(Prefix.size()), L.substr(2)) << P;
                const char* S = L.c_str() + 2;
                char* End;
                for (const double Want : {Expected->Grid[r][c].X, Expected->Grid[r][c].Y, Expected->Grid[r][c].Z}) {
                    const double Got = std::strtod(S, &End);
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(Got), std::bit_cast<std::uint64_t>(Want)) << P;
                    S = End;
                }
                ++V;
            } else if (L.rfind("f ", 0) == 0) {
                int I[4];
                char Extra;
                ASSERT_EQ(std::sscanf(L.c_str(), "f %d %d %d %d %c", &I[0], &I[1], &I[2], &I[3], &Extra), 4) << L;
                for (const int Index : I) EXPECT_TRUE(Index >= 1 && Index <= Rows * Cols) << L;
                ++F;
            }
        }
        EXPECT_EQ(V, static_cast<std::size_t>(Rows * Cols));
        EXPECT_EQ(F, static_cast<std::size_t>((Rows - 1) * (Cols - 1)));
    }
}

TEST(Host, ExitCodes) {
    struct Case {
        std::string Args;
        int Status;
    };
    const Case Cases[] = {
        {"--bogus", 2},
        {"--lib", 2},
        {"--obj", 2},
        {"a.ini b.ini", 2},
        {"$(printf '\\377').ini", 2},
        {"--lib /nonexistent/libQelt.so", 1},
        {"--lib libm.so.6", 1},
        {"--obj /nonexistent/dir/grid.obj", 1},
    };
    for (const Case& C : Cases) {
        const HostRun R = RunHost(C.Args, "2>&1 >/dev/null");
        EXPECT_EQ(R.Status, C.Status) << C.Args;
        EXPECT_EQ(R.Out.rfind("qelt_host: ", 0), 0u) << C.Args << ": " << R.Out;
    }
}

}  // namespace
