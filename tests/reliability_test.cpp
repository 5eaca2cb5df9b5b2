// What the host can count on whatever it passes: buffers of exactly the
// grid's size, paths that end at the edge of readable memory, null
// pointers, paths that name no readable file, damaged settings files, and
// long runs of generations. Each call returns promptly, writes a complete
// grid, never touches memory it was not given and changes no file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count of live heap bytes (GCC installs no
// header that declares it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "GridInvariants.h"
#include "GuardedBytes.h"
#include "HostBuffer.h"
#include "Qelt.h"
#include "QeltExports.h"
#include "Registration.h"
#include "SettingsFixture.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

using qelt_test::FillPattern;
using qelt_test::GuardedBytes;
using qelt_test::Registration;
using qelt_test::Settings;
using qelt_test::TempDir;

// The tests that set the generator's settings; the fixture restores them.
using ExactBuffer = qelt_test::RestoresSettings;
using ExtremeSettings = qelt_test::RestoresSettings;
using NullArguments = qelt_test::RestoresSettings;
using DamagedSettingsFiles = qelt_test::RestoresSettings;

// The path as the host passes it; every byte of Text is one code unit.
std::u16string U16(const std::string& Text) { return {Text.begin(), Text.end()}; }

// A pattern-filled buffer of the largest grid's size after one generation
// on the file at Path (null for none).
Bytes Generate(const char16_t* Path) {
    Bytes B(GridBufferMaxBytes, FillPattern);
    const TSettingsFileRef Ref{Path};
    PluginExecKQ4(&Ref, reinterpret_cast<TGridBuffer*>(B.data()));
    return B;
}

// The same buffer written by the grid generator on the given settings.
Bytes Expected(const Settings& S) {
    Bytes B(GridBufferMaxBytes, FillPattern);
    qelt_test::Apply(S);
    qelt::Execute(reinterpret_cast<TGridBuffer*>(B.data()));
    return B;
}

const Bytes& DefaultGrid() {
    static const Bytes Grid = Generate(nullptr);
    return Grid;
}

// The offset of the first byte in which A and B differ, or -1.
long FirstDifference(const Bytes& A, const Bytes& B) {
    if (A.size() != B.size()) return 0;
    const auto M = std::mismatch(A.begin(), A.end(), B.begin());
    return M.first == A.end() ? -1 : static_cast<long>(M.first - A.begin());
}

std::string Faults(const Bytes& B) { return qelt_test::GridFaults(B.data(), B.size(), FillPattern); }

// Every name below the directory with its type, to see that nothing appeared.
std::map<std::string, fs::file_type> Listing(const TempDir& Dir) {
    std::map<std::string, fs::file_type> L;
    for (const auto& E : fs::recursive_directory_iterator(Dir.Path())) L[E.path().string()] = E.symlink_status().type();
    return L;
}

// ---------------------------------------------------------------------------
// The buffer and the path at the edge of the host's memory.

struct GridSizeCase {
    std::int32_t AspectRate;
    int Rows, Cols;
};
const GridSizeCase GridSizes[] = {{0, 33, 33}, {1, 65, 17}, {2, 129, 9}};

// Every profile writes only the used vertices of the grid it announces, up
// to the last byte of a buffer of exactly that size.
TEST_F(ExactBuffer, GeneratorStopsAtTheLastUsedVertex) {
    for (const GridSizeCase& C : GridSizes) {
        for (const std::int32_t Type : {0, 1, 2, 3, 9}) {
            const std::size_t Size = GridBufferBytes(C.Rows, C.Cols);
            const GuardedBytes B(Size);
            Settings S;
            S.Type = Type;
            S.AspectRate = C.AspectRate;
            S.Crystallized = false;
            const Bytes Want = Expected(S);  // leaves these settings in place
            qelt::Execute(reinterpret_cast<TGridBuffer*>(B.Data()));
            EXPECT_EQ(std::memcmp(B.Data(), Want.data(), Size), 0)
                << "Aspect rate " << C.AspectRate << ", Type " << Type;
        }
    }
}

// No value of any setting, however extreme, gives a vertex that is not
// finite or a write outside the grid.
TEST_F(ExtremeSettings, EveryGridIsComplete) {
    constexpr double Max = std::numeric_limits<double>::max();
    constexpr double Tiny = std::numeric_limits<double>::denorm_min();
    for (const std::int32_t Type : {0, 1, 2, 3, std::numeric_limits<std::int32_t>::min()})
        for (const std::int32_t AspectRate : {0, 1, 2})
            for (const std::int32_t Count : {std::numeric_limits<std::int32_t>::min(), 0,
                                             std::numeric_limits<std::int32_t>::max()})
                for (const double Depth : {Max, -Max, Tiny, 127.0, 254.0})
                    for (const bool Crystallized : {false, true}) {
                        const Bytes B = Expected({Type, AspectRate, Count, Depth, Crystallized});
                        EXPECT_EQ(Faults(B), "") << "Type " << Type << ", Aspect rate " << AspectRate
                                                 << ", Count " << Count << ", Depth " << Depth
                                                 << ", Crystallized " << Crystallized;
                    }
}

TEST_F(ExactBuffer, EntryPointStopsAtTheLastUsedVertex) {
    const TempDir Dir;
    for (const GridSizeCase& C : GridSizes) {
        const std::string File = Dir.Write("Settings.ini", "[Setup]\nType=3\nAspect rate=" + std::to_string(C.AspectRate) + "\n");
        const std::u16string Path = U16(File);
        const std::size_t Size = GridBufferBytes(C.Rows, C.Cols);
        const GuardedBytes B(Size);
        const TSettingsFileRef Ref{Path.c_str()};
        PluginExecKQ4(&Ref, reinterpret_cast<TGridBuffer*>(B.Data()));
        const auto* Header = reinterpret_cast<const TGridBuffer*>(B.Data());
        EXPECT_EQ(Header->RowCount, C.Rows);
        EXPECT_EQ(Header->ColCount, C.Cols);
        Settings S;
        S.Type = 3;
        S.AspectRate = C.AspectRate;
        EXPECT_EQ(std::memcmp(B.Data(), Expected(S).data(), Size), 0) << "Aspect rate " << C.AspectRate;
    }
}

// The path's zero is the last code unit before an inaccessible page, and
// the reference to it is the last field before another: the call reads up
// to the zero and the one field, and no further.
TEST(PathAtTheEdge, NothingAfterTheZeroIsRead) {
    const TempDir Dir;
    const std::string File = Dir.Write("Settings.ini", "[Setup]\nType=1\nAspect rate=2\n");
    for (const std::u16string& Path : {U16(File), std::u16string()}) {
        const Bytes Want = Generate(Path.c_str());
        const std::size_t TextBytes = (Path.size() + 1) * sizeof(char16_t);
        const GuardedBytes Text(TextBytes);
        std::memcpy(Text.Data(), Path.c_str(), TextBytes);
        const GuardedBytes RefBytes(sizeof(TSettingsFileRef));
        auto* Ref = reinterpret_cast<TSettingsFileRef*>(RefBytes.Data());
        Ref->SettingsPath = reinterpret_cast<const char16_t*>(Text.Data());

        Bytes Got(GridBufferMaxBytes, FillPattern);
        PluginExecKQ4(Ref, reinterpret_cast<TGridBuffer*>(Got.data()));
        EXPECT_EQ(FirstDifference(Got, Want), -1) << "path of " << Path.size() << " code units";
        EXPECT_EQ(std::memcmp(Text.Data(), Path.c_str(), TextBytes), 0);
        EXPECT_EQ(Ref->SettingsPath, reinterpret_cast<const char16_t*>(Text.Data()));
    }
}

// ---------------------------------------------------------------------------
// Null pointers.

TEST_F(NullArguments, NoFileGivesTheDefaultGrid) {
    EXPECT_EQ(FirstDifference(DefaultGrid(), Expected(Settings{})), -1);
    EXPECT_EQ(Faults(DefaultGrid()), "");

    Bytes ViaNullRef(GridBufferMaxBytes, FillPattern);
    PluginExecKQ4(nullptr, reinterpret_cast<TGridBuffer*>(ViaNullRef.data()));
    EXPECT_EQ(FirstDifference(ViaNullRef, DefaultGrid()), -1);
    EXPECT_EQ(FirstDifference(Generate(u""), DefaultGrid()), -1);
}

TEST_F(NullArguments, NullBufferWritesNothing) {
    const TempDir Dir;
    const std::string File = Dir.Write("Settings.ini", "[Setup]\nType=2\n");
    const std::u16string Path = U16(File);
    const TSettingsFileRef Ref{Path.c_str()};
    PluginExecKQ4(&Ref, nullptr);
    PluginExecKQ4(nullptr, nullptr);
    EXPECT_EQ(qelt_test::FileBytes(File), "[Setup]\nType=2\n");
}

// ---------------------------------------------------------------------------
// Paths that name no readable regular file. Each call runs in a child
// process, so that one that blocks is stopped and reported, not waited for.

struct ChildRun {
    bool Finished = false;  // exited normally within the limit
    double Seconds = 0;
    long GrowthKiB = 0;     // the child's peak resident memory, less its start
};

ChildRun GenerateInChild(const std::u16string& Path, Bytes& Result) {
    constexpr double LimitSeconds = 10;
    // The buffer, and after it the child's peak memory as it starts: what
    // the child shares with this process at the fork.
    constexpr std::size_t MapBytes = GridBufferMaxBytes + sizeof(long);
    void* Map = mmap(nullptr, MapBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (Map == MAP_FAILED) std::abort();
    auto* Shared = static_cast<unsigned char*>(Map);
    std::memset(Shared, FillPattern, GridBufferMaxBytes);
    long StartKiB = 0;
    std::memcpy(Shared + GridBufferMaxBytes, &StartKiB, sizeof StartKiB);

    const auto Start = Clock::now();
    const pid_t Child = fork();
    if (Child == 0) {
        rusage Own{};
        getrusage(RUSAGE_SELF, &Own);
        std::memcpy(Shared + GridBufferMaxBytes, &Own.ru_maxrss, sizeof Own.ru_maxrss);
        const TSettingsFileRef Ref{Path.c_str()};
        PluginExecKQ4(&Ref, reinterpret_cast<TGridBuffer*>(Shared));
        _exit(0);
    }
    ChildRun Run;
    int Status = 0;
    rusage Usage{};
    for (;;) {
        const pid_t Done = wait4(Child, &Status, WNOHANG, &Usage);
        Run.Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
        if (Done == Child) {
            Run.Finished = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
            std::memcpy(&StartKiB, Shared + GridBufferMaxBytes, sizeof StartKiB);
            Run.GrowthKiB = Usage.ru_maxrss - StartKiB;
            break;
        }
        if (Done < 0 || Run.Seconds > LimitSeconds) {
            kill(Child, SIGKILL);
            waitpid(Child, &Status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Result.assign(Shared, Shared + GridBufferMaxBytes);
    munmap(Map, MapBytes);
    return Run;
}

// A listening unix socket at a path, closed with the object.
class UnixSocket {
public:
    explicit UnixSocket(const std::string& Path) : Fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        if (Fd_ < 0 || Path.size() >= sizeof Address.sun_path) std::abort();
        std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
        if (bind(Fd_, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) != 0 ||
            listen(Fd_, 1) != 0)
            std::abort();
    }
    ~UnixSocket() { close(Fd_); }
    UnixSocket(const UnixSocket&) = delete;
    UnixSocket& operator=(const UnixSocket&) = delete;

private:
    int Fd_;
};

TEST(UnreadablePaths, ReturnPromptlyWithTheDefaultGrid) {
    const TempDir Dir;
    // Files whose names a lossy conversion of a lone surrogate would reach:
    // the replacement character, and the surrogate's own three-byte form.
    const std::string Decoy = "[Setup]\nType=1\n";
    Dir.Write("a\xEF\xBF\xBD.ini", Decoy);
    Dir.Write("a\xED\xA0\x80.ini", Decoy);
    Dir.Write("b\xEF\xBF\xBD.ini", Decoy);
    Dir.Write("b\xED\xB0\x80.ini", Decoy);
    fs::create_directory(Dir.PathOf("directory"));
    ASSERT_EQ(mkfifo(Dir.PathOf("fifo").c_str(), 0600), 0);
    const UnixSocket Socket(Dir.PathOf("socket"));
    fs::create_symlink(Dir.PathOf("missing.ini"), Dir.PathOf("dangling"));

    std::u16string LongPath = U16(Dir.PathOf(""));
    LongPath.resize(100'000, u'a');

    struct Case {
        const char* What;
        std::u16string Path;
    };
    const Case Cases[] = {
        {"a directory", U16(Dir.PathOf("directory"))},
        {"a FIFO without a writer", U16(Dir.PathOf("fifo"))},
        {"/dev/zero", u"/dev/zero"},
        {"/dev/urandom", u"/dev/urandom"},
        {"a unix socket", U16(Dir.PathOf("socket"))},
        {"a file that cannot be read", u"/proc/self/mem"},
        {"a dangling symbolic link", U16(Dir.PathOf("dangling"))},
        {"a lone high surrogate", U16(Dir.PathOf("a")) + u'\xD800' + u".ini"},
        {"a lone low surrogate", U16(Dir.PathOf("b")) + u'\xDC00' + u".ini"},
        {"100,000 code units", LongPath},
        {"a file that does not exist", U16(Dir.PathOf("missing.ini"))},
    };
    const auto Before = Listing(Dir);
    for (const Case& C : Cases) {
        Bytes Got;
        const ChildRun Run = GenerateInChild(C.Path, Got);
        EXPECT_TRUE(Run.Finished) << C.What << ": no return after " << Run.Seconds << " s";
        EXPECT_LT(Run.Seconds, 5.0) << C.What;
        EXPECT_EQ(FirstDifference(Got, DefaultGrid()), -1) << C.What;
    }
    EXPECT_EQ(Listing(Dir), Before) << "a file was created or removed";
}

// Files that are huge, endless or still being written: each is read no
// further than the settings are settled, and at most its first 16 MiB, in
// memory that does not grow with the file.
TEST(HostileFiles, BoundedMemoryAndTime) {
    const TempDir Dir;
    constexpr off_t Limit = 16 << 20;
    constexpr off_t TwoGiB = off_t{2} << 30;
    const std::string Text = "[Setup]\nType=1\nCount=3\n";
    Settings Wanted;
    Wanted.Type = 1;
    Wanted.Count = 3;
    // A sparse file of Size bytes, Text written at offset At.
    const auto Sparse = [&Dir](const std::string& Name, off_t Size, off_t At, const std::string& Content) {
        const std::string Path = Dir.PathOf(Name);
        const int Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (Fd < 0 || ftruncate(Fd, Size) != 0 ||
            pwrite(Fd, Content.data(), Content.size(), At) != static_cast<ssize_t>(Content.size()))
            std::abort();
        close(Fd);
        return Path;
    };
    std::string Comments;
    while (Comments.size() < (10u << 20)) Comments += "; a comment of the kind a person writes\n";
    Dir.Write("small.ini", Text);
    Dir.Write("comments.ini", Comments + Text);
    // A file that another process keeps appending to while it is read.
    Dir.Write("growing.ini", Text);
    const pid_t Writer = fork();
    if (Writer == 0) {
        const int Fd = open(Dir.PathOf("growing.ini").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        const std::string More(4096, ';');
        for (;;)
            if (Fd < 0 || write(Fd, More.data(), More.size()) < 0) _exit(1);
    }

    struct Case {
        const char* What;
        std::string Path;
        Settings Want;
    };
    const Case Cases[] = {
        {"a small file", Dir.PathOf("small.ini"), Wanted},
        {"2 GiB, the settings first", Sparse("first.ini", TwoGiB, 0, Text), Wanted},
        {"2 GiB, the settings after its first 16 MiB",
         Sparse("late.ini", TwoGiB, Limit, "\n" + Text), Settings{}},
        {"10 MiB of comments, then the settings", Dir.PathOf("comments.ini"), Wanted},
        {"/proc/self/pagemap (size 0, 256 GiB of content)", "/proc/self/pagemap", Settings{}},
        {"a file that grows while it is read", Dir.PathOf("growing.ini"), Wanted},
    };
    long SmallGrowth = -1;
    for (const Case& C : Cases) {
        Bytes Got;
        const ChildRun Run = GenerateInChild(U16(C.Path), Got);
        EXPECT_TRUE(Run.Finished) << C.What << ": no return after " << Run.Seconds << " s";
        EXPECT_LT(Run.Seconds, 1.0) << C.What;
        EXPECT_EQ(FirstDifference(Got, Expected(C.Want)), -1) << C.What;
        if (SmallGrowth < 0) SmallGrowth = Run.GrowthKiB;
        EXPECT_LT(Run.GrowthKiB - SmallGrowth, 4096) << C.What << ": peak memory grew with the file";
    }
    kill(Writer, SIGKILL);
    waitpid(Writer, nullptr, 0);
}

TEST(HostileFiles, FifoWhoseWriterWaitsIsNotOpened) {
    const TempDir Dir;
    const std::string Fifo = Dir.PathOf("fifo");
    ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
    // The writer blocks in open until a reader opens the FIFO, then leaves.
    const pid_t Writer = fork();
    if (Writer == 0) {
        const int Fd = open(Fifo.c_str(), O_WRONLY | O_CLOEXEC);
        _exit(Fd >= 0 ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Bytes Got;
    const ChildRun Run = GenerateInChild(U16(Fifo), Got);
    EXPECT_TRUE(Run.Finished);
    EXPECT_EQ(FirstDifference(Got, DefaultGrid()), -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(waitpid(Writer, nullptr, WNOHANG), 0) << "the writer's open returned: the FIFO was opened";
    kill(Writer, SIGKILL);
    waitpid(Writer, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Settings files that are damaged, odd or large.

std::string Utf16Le(const std::string& Ascii) {
    std::string Out = "\xFF\xFE";
    for (const char C : Ascii) {
        Out += C;
        Out += '\0';
    }
    return Out;
}

std::string ManySections(int Count, const std::string& Line) {
    std::string Out;
    Out.reserve(static_cast<std::size_t>(Count) * 24);
    for (int i = 0; i < Count; ++i) Out += "[Section" + std::to_string(i) + "]\n" + Line + "\n";
    return Out;
}

TEST_F(DamagedSettingsFiles, EachGivesACompleteGrid) {
    const std::string MiB(1 << 20, 'x');
    Settings Type1, Type2, Type3;
    Type1.Type = 1;
    Type2.Type = 2;
    Type3.Type = 3;
    struct Case {
        const char* What;
        std::string Content;
        std::optional<Settings> Want;  // none where the reader may go either way
    };
    const Case Cases[] = {
        {"an empty file", "", Settings{}},
        {"a line of 1 MiB", MiB, Settings{}},
        {"a comment of 1 MiB before the section", ";" + MiB + "\n[Setup]\nType=3\n", Type3},
        {"a value of 1 MiB", "[Setup]\nType=2\nCount=" + std::string(1 << 20, '1') + "\n", Type2},
        {"NUL bytes only", std::string(65536, '\0'), Settings{}},
        {"invalid UTF-8", "[Setup]\nType=\xC3\x28\n\xFF\xFE\x80=1\nCount=\xED\xA0\x80\n", std::nullopt},
        {"UTF-16 of odd length", Utf16Le("[Setup]\r\nType=1\r\n") + "1", std::nullopt},
        {"a UTF-8 byte-order mark alone", "\xEF\xBB\xBF", Settings{}},
        {"a UTF-16 LE byte-order mark alone", "\xFF\xFE", Settings{}},
        {"a UTF-16 BE byte-order mark alone", "\xFE\xFF", Settings{}},
        {"100,000 sections after Setup", "[Setup]\nType=1\n" + ManySections(100'000, "Type=3"), Type1},
        {"100,000 sections before Setup", ManySections(100'000, "Type=3") + "[Setup]\nType=2\n", Type2},
    };
    const TempDir Dir;
    const std::string File = Dir.PathOf("Settings.ini");
    const std::u16string Path = U16(File);
    for (const Case& C : Cases) {
        Dir.Write("Settings.ini", C.Content);
        const auto Start = Clock::now();
        const Bytes Got = Generate(Path.c_str());
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - Start).count(), 5.0) << C.What;
        EXPECT_EQ(Faults(Got), "") << C.What;
        if (C.Want) {
            EXPECT_EQ(FirstDifference(Got, Expected(*C.Want)), -1) << C.What;
        }
        EXPECT_TRUE(qelt_test::FileBytes(File) == C.Content) << C.What << ": the file changed";
    }
}

// ---------------------------------------------------------------------------
// The settings file and its directory after a generation.

TEST(SettingsFileUntouched, SameBytesAndTimesAfterAGeneration) {
    const TempDir Dir;
    const std::string Content =
        "\xEF\xBB\xBF; kept as it is\r\n\r\n[Other]\r\nType=2\r\n[Setup]\r\nType=1\r\n"
        "Count=3 ; a comment that spoils the value\r\nDepth=40\r\n";
    const std::string File = Dir.Write("Settings.ini", Content);
    // A time in the past, so that any write would show.
    const timespec Old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, File.c_str(), Old, 0), 0);
    struct stat Before {};
    ASSERT_EQ(stat(File.c_str(), &Before), 0);
    const auto Names = Listing(Dir);

    const std::u16string Path = U16(File);
    (void)Generate(Path.c_str());

    struct stat After {};
    ASSERT_EQ(stat(File.c_str(), &After), 0);
    EXPECT_TRUE(qelt_test::FileBytes(File) == Content);
    EXPECT_EQ(After.st_ino, Before.st_ino);
    EXPECT_EQ(After.st_size, Before.st_size);
    EXPECT_EQ(After.st_mode, Before.st_mode);
    EXPECT_EQ(After.st_atim.tv_sec, Before.st_atim.tv_sec) << "the access time changed";
    EXPECT_EQ(After.st_mtim.tv_sec, Before.st_mtim.tv_sec);
    EXPECT_EQ(After.st_mtim.tv_nsec, Before.st_mtim.tv_nsec);
    EXPECT_EQ(After.st_ctim.tv_sec, Before.st_ctim.tv_sec);
    EXPECT_EQ(After.st_ctim.tv_nsec, Before.st_ctim.tv_nsec);
    EXPECT_EQ(Listing(Dir), Names);
}

// ---------------------------------------------------------------------------
// Long runs and other threads.

int OpenDescriptors() {
    int N = 0;
    for ([[maybe_unused]] const auto& E : fs::directory_iterator("/proc/self/fd")) ++N;
    return N;
}

long ResidentKiB() {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind("VmRSS:", 0) == 0) return std::stol(Line.substr(6));
    return -1;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif

// Bytes the allocator has handed out and not yet had back.
std::size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

TEST(ManyGenerations, NoGrowthOfMemoryOrDescriptors) {
    const TempDir Dir;
    const std::string File = Dir.Write("Settings.ini", "[Setup]\nType=1\n");
    const std::u16string Path = U16(File);
    const TSettingsFileRef Ref{Path.c_str()};
    const Bytes First = Generate(Path.c_str());
    Bytes B(GridBufferMaxBytes, FillPattern);
    auto* Buffer = reinterpret_cast<TGridBuffer*>(B.data());
    for (int i = 0; i < 200; ++i) PluginExecKQ4(&Ref, Buffer);  // warm-up

    const int Descriptors = OpenDescriptors();
    const long Resident = ResidentKiB();
    const std::size_t Allocated = AllocatedBytes();
    // As many as fit in about ten seconds, at most 100,000.
    const auto Deadline = Clock::now() + std::chrono::seconds(10);
    int Runs = 0;
    int Mismatches = 0;
    while (Runs < 100'000 && (Runs % 256 != 0 || Clock::now() < Deadline)) {
        PluginExecKQ4(&Ref, Buffer);
        if (++Runs % 97 == 0 && B != First) ++Mismatches;
    }
    const std::size_t AllocatedAfter = AllocatedBytes();
    const long ResidentAfter = ResidentKiB();
    EXPECT_EQ(Mismatches, 0);
    EXPECT_EQ(AllocatedAfter, Allocated) << "after " << Runs << " generations";
    EXPECT_EQ(OpenDescriptors(), Descriptors);
    if (!UnderAddressSanitizer) {  // whose quarantine holds on to freed memory
        EXPECT_LT(ResidentAfter - Resident, 2048) << "KiB more resident after " << Runs << " generations";
    }
    EXPECT_GE(Runs, 2000);
    std::printf("%d generations\n", Runs);
}

TEST(OtherThreads, NameAndRegistrationDuringAGeneration) {
    const TempDir Dir;
    const std::string File = Dir.Write("Settings.ini", "[Setup]\nType=2\nAspect rate=1\nCrystallized=0\n");
    const std::u16string Path = U16(File);
    const Bytes Want = Generate(Path.c_str());
    const char16_t* const Name = PluginNameKQ4();
    const Registration Reg;
    ASSERT_EQ(std::u16string(Name), u"Qelt,5");
    ASSERT_EQ(std::u16string(Reg.Text[0]), u"WN4");
    ASSERT_EQ(std::u16string(Reg.Text[1]), u"-QELT");
    ASSERT_EQ(std::u16string(Reg.Text[3]), u"VJ_Qel");
    ASSERT_EQ(Reg.Value32(), 0);
    ASSERT_EQ(Reg.Result, 0u);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(Reg.Date()), std::bit_cast<std::uint64_t>(40525.058287037034));

    std::atomic<bool> Stop{false};
    std::atomic<int> Wrong{0};
    std::atomic<long> Calls{0};
    std::vector<std::thread> Readers;
    for (int t = 0; t < 4; ++t)
        Readers.emplace_back([&] {
            while (!Stop.load()) {
                if (PluginNameKQ4() != Name || std::u16string(PluginNameKQ4()) != u"Qelt,5") ++Wrong;
                if (!(Registration() == Reg)) ++Wrong;
                ++Calls;
            }
        });
    int Generations = 0;
    int Mismatches = 0;
    const auto Deadline = Clock::now() + std::chrono::seconds(2);
    while (Generations < 20 || Clock::now() < Deadline) {
        if (Generate(Path.c_str()) != Want) ++Mismatches;
        ++Generations;
    }
    Stop = true;
    for (std::thread& T : Readers) T.join();
    EXPECT_EQ(Mismatches, 0) << "of " << Generations << " generations";
    EXPECT_EQ(Wrong.load(), 0) << "of " << Calls.load() << " calls";
    EXPECT_GT(Calls.load(), 0);
}

}  // namespace
