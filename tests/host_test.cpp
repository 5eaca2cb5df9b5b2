// The stand-in host run as a user runs it: its printed report, its OBJ file
// and its exit codes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
#include "TempDir.h"
#include "uCSType.h"

namespace {

using qelt_test::TempDir;

struct HostRun {
    int Status = -1;
    std::string Out;  // stdout
    std::string Err;  // stderr
};

// Runs the host with Args in the directory Cwd (empty: this process's own).
HostRun RunHost(const std::vector<std::string>& Args, const std::string& Cwd = "") {
    const TempDir Capture;
    const std::string OutPath = Capture.PathOf("stdout"), ErrPath = Capture.PathOf("stderr");
    std::vector<char*> Argv = {const_cast<char*>(QELT_HOST_PATH)};
    for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);

    HostRun R;
    const pid_t Child = fork();
    if (Child == 0) {
        const int Out = open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int Err = open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (Out < 0 || Err < 0 || dup2(Out, STDOUT_FILENO) < 0 || dup2(Err, STDERR_FILENO) < 0 ||
            (!Cwd.empty() && chdir(Cwd.c_str()) != 0))
            _exit(127);
        execv(QELT_HOST_PATH, Argv.data());
        _exit(127);
    }
    int W = 0;
    if (Child < 0 || waitpid(Child, &W, 0) != Child) return R;
    R.Status = WIFEXITED(W) ? WEXITSTATUS(W) : -1;
    R.Out = qelt_test::FileBytes(OutPath);
    R.Err = qelt_test::FileBytes(ErrPath);
    return R;
}

std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> L;
    std::istringstream In(Text);
    for (std::string Line; std::getline(In, Line);) L.push_back(Line);
    return L;
}

std::vector<std::string> Lines(const std::filesystem::path& File) { return Lines(qelt_test::FileBytes(File.string())); }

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
        const auto Obj = Dir.Path() / "grid.obj";
        const std::string Settings =
            C.Settings.empty() ? "" : std::string(QELT_SOURCE_DIR "/examples/") + C.Settings;
        std::vector<std::string> Args = {"--obj", Obj.string()};
        if (!Settings.empty()) Args.push_back(Settings);
        const HostRun R = RunHost(Args);
        ASSERT_EQ(R.Status, 0) << R.Err;
        EXPECT_EQ(R.Err, "");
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

// The exit status, what reaches stdout (a line it holds, or nothing) and
// what reaches stderr (how many lines and how they begin) for each way of
// calling the host. Runs in a directory holding the files the cases name.
TEST(Host, ExitCodes) {
    const TempDir Dir;
    Dir.Write("-x.ini", "[Setup]\nType=1\nAspect rate=1\n");
    Dir.Write("Qelt \xC3\xA9 \xF0\x9F\x98\x80.ini", "[Setup]\nType=3\nAspect rate=2\n");
    std::filesystem::create_directory(Dir.Path() / "directory.ini");
    ASSERT_EQ(mkfifo(Dir.PathOf("fifo.ini").c_str(), 0600), 0);
    std::filesystem::copy_file(QELT_MODULE_PATH, Dir.Path() / "copy.so");

    const std::string Usage = "usage: qelt_host [--lib PATH] [--obj FILE] [--] [SETTINGS.ini]";
    const std::string Defaults = "header: Kind 0 RowCount 33 ColCount 33";
    struct Case {
        std::vector<std::string> Args;
        int Status;
        std::string OutLine;  // empty: nothing on stdout
        int ErrLines;         // each run that writes to stderr begins with "qelt_host: "
    };
    const Case Cases[] = {
        {{"--help"}, 0, Usage, 0},
        {{"-h"}, 0, Usage, 0},
        {{"--obj", "grid.obj", "-h"}, 0, Usage, 0},
        {{"--bogus"}, 2, "", 2},
        {{"--lib"}, 2, "", 2},
        {{"--obj"}, 2, "", 2},
        {{"a.ini", "b.ini"}, 2, "", 2},
        {{"-x.ini"}, 2, "", 2},
        {{"--", "-x.ini"}, 0, "header: Kind 1 RowCount 65 ColCount 17", 0},
        {{"--", "-x.ini", "--"}, 2, "", 2},
        {{"Qelt \xC3\xA9 \xF0\x9F\x98\x80.ini"}, 0, "header: Kind 1 RowCount 129 ColCount 9", 0},
        {{"\xFF.ini"}, 2, "", 1},
        {{"\xED\xA0\x80.ini"}, 2, "", 1},  // a surrogate's own code
        {{"\xC0\xAF.ini"}, 2, "", 1},      // an overlong "/"
        {{"Qelt \xC3.ini"}, 2, "", 1},     // a truncated sequence
        {{"missing.ini"}, 0, Defaults, 1},
        {{"--", "--help"}, 0, Defaults, 1},
        {{"directory.ini"}, 0, Defaults, 1},
        {{"fifo.ini"}, 0, Defaults, 1},
        {{"--lib", "/nonexistent/libQelt.so"}, 1, "", 1},
        {{"--lib", "libm.so.6"}, 1, "", 1},  // not the system's: there is none here
        {{"--lib", "copy.so"}, 0, Defaults, 0},
        {{"--obj", "/nonexistent/dir/grid.obj"}, 1, "", 1},
        {{"--obj", "directory.ini"}, 1, "", 1},
        {{"--obj", "/nonexistent/dir/grid.obj", "missing.ini"}, 1, "", 1},
        {{"--obj", "/dev/full"}, 1, Defaults, 1},  // opens, then fails to write
    };
    for (const Case& C : Cases) {
        std::string What;
        for (const std::string& A : C.Args) What += "'" + A + "' ";
        SCOPED_TRACE(What);
        const HostRun R = RunHost(C.Args, Dir.PathOf(""));
        EXPECT_EQ(R.Status, C.Status) << R.Err;
        const auto Out = Lines(R.Out), Err = Lines(R.Err);
        if (C.OutLine.empty()) {
            EXPECT_EQ(R.Out, "");
        } else {
            EXPECT_NE(std::find(Out.begin(), Out.end(), C.OutLine), Out.end()) << R.Out.substr(0, 500);
        }
        EXPECT_EQ(Err.size(), static_cast<std::size_t>(C.ErrLines)) << R.Err;
        if (C.ErrLines > 0) {
            EXPECT_EQ(R.Err.rfind("qelt_host: ", 0), 0u) << R.Err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "grid.obj")) << "written after --help";
}

// The help is the usage alone.
TEST(Host, HelpIsTheUsageOnStdout) {
    const HostRun R = RunHost({"--help"});
    EXPECT_EQ(R.Out, "usage: qelt_host [--lib PATH] [--obj FILE] [--] [SETTINGS.ini]\n");
}

// The OBJ mesh's faces wind counter-clockwise seen from outside, for every
// profile: the volume they enclose is positive, and on the default solid,
// which is star-shaped about the middle of its axis, every face of nonzero
// area faces away from that point.
TEST(Host, MeshFacesWindOutward) {
    struct Point {
        double X, Y, Z;
    };
    const auto Minus = [](Point A, Point B) { return Point{A.X - B.X, A.Y - B.Y, A.Z - B.Z}; };
    const auto Cross = [](Point A, Point B) {
        return Point{A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
    };
    const auto Dot = [](Point A, Point B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; };
    for (const std::string Example : {"", "solid.ini", "ring.ini", "band.ini", "tube.ini"}) {
        SCOPED_TRACE(Example.empty() ? "default settings" : Example);
        const TempDir Dir;
        const std::string Obj = Dir.PathOf("grid.obj");
        std::vector<std::string> Args = {"--obj", Obj};
        if (!Example.empty()) Args.push_back(QELT_SOURCE_DIR "/examples/" + Example);
        ASSERT_EQ(RunHost(Args).Status, 0);

        std::vector<Point> V;
        std::vector<std::array<std::size_t, 4>> F;
        for (const std::string& L : Lines(qelt_test::FileBytes(Obj))) {
            Point P;
            std::array<std::size_t, 4> I;
            if (std::sscanf(L.c_str(), "v %lf %lf %lf", &P.X, &P.Y, &P.Z) == 3) V.push_back(P);
            if (std::sscanf(L.c_str(), "f %zu %zu %zu %zu", &I[0], &I[1], &I[2], &I[3]) == 4) F.push_back(I);
        }
        ASSERT_FALSE(F.empty());

        // The center of the default solid's axis, between heights -127/128 and 1.
        const Point Center{0, 0, (1.0 - 127.0 / 128.0) / 2};
        double Volume = 0;  // six times the enclosed volume
        int Faced = 0;
        for (const auto& I : F) {
            const Point A = V.at(I[0] - 1), B = V.at(I[1] - 1), C = V.at(I[2] - 1), D = V.at(I[3] - 1);
            Volume += Dot(A, Cross(B, C)) + Dot(A, Cross(C, D));
            if (!Example.empty()) continue;
            const Point N = Cross(Minus(C, A), Minus(D, B));  // twice the quad's area vector
            if (Dot(N, N) < 1e-24) continue;                 // a quad without area
            const Point Mid{(A.X + B.X + C.X + D.X) / 4, (A.Y + B.Y + C.Y + D.Y) / 4, (A.Z + B.Z + C.Z + D.Z) / 4};
            EXPECT_GT(Dot(N, Minus(Mid, Center)), 0) << "f " << I[0] << " " << I[1] << " " << I[2] << " " << I[3];
            ++Faced;
        }
        EXPECT_GT(Volume, 0);
        if (Example.empty()) {
            EXPECT_GT(Faced, 32 * 3);  // at least the bottom, the wall and the top all round
        }
    }
}

}  // namespace
