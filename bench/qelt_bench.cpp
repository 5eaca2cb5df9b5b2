// What one generation costs next to the work no generation can avoid.
//
// For each profile type (0 to 3) and grid size ("Aspect rate" 0, 1, 2), with
// "Count" 3 and "Crystallized" 0, it times one whole PluginExecKQ4 on a
// settings file, and the parts of that generation's floor:
//   file   read the same settings file as safely as the library must:
//          stat, open, fstat, one read of the size reported, close;
//   trig   the x87 cosine of each distinct LobeAngle that is not also a
//          RowAngle, and cosine and sine of each distinct RowAngle, SnapAngle
//          (ring) and TubeAngle (tube);
//   write  the grid's used bytes, row by row.
// Beside them it times the settings loader alone (path string and RegLoad)
// and the generator alone (Execute on settings set directly), and counts
// the heap allocations of one generation. After the run a table gives each
// generation as a ratio to its floor, the sum of the three parts; the
// fastest repetition of each benchmark counts (the median where only
// aggregates are reported).
//
//   build/native/bench/qelt_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include "Strings.h"
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "HostBuffer.h"
#include "Qelt.h"
#include "QeltExports.h"
#include "QeltGrid.h"
#include "Settings.h"
#include "TempDir.h"
#include "X87.h"
#include "uCSType.h"

// Every allocation of the process, counted so that a generation's own can
// be told: the replaced global operator new.
std::size_t Allocations = 0;

void* operator new(std::size_t Size) {
    ++Allocations;
    if (void* P = std::malloc(Size == 0 ? 1 : Size)) return P;
    throw std::bad_alloc();
}
void operator delete(void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }

namespace {

constexpr int ProfileTypes = 4;
constexpr int GridSizes = 3;
constexpr std::int32_t LobeCount = 3;

// One profile type on one grid size: its settings file and the angles its
// generation needs the cosine (and sine) of.
struct Case {
    int Type = 0;
    int AspectRate = 0;
    std::int32_t RowCount = 0;
    std::int32_t ColCount = 0;
    std::string Path;
    std::u16string Path16;
    std::vector<double> CosOnly;       // LobeAngles that are no RowAngle
    std::vector<double> CosAndSin;     // RowAngles and SnapAngles
    std::vector<long double> Tube;     // TubeAngles, never stored as doubles
};

std::string Name(const char* What, const Case& C) {
    return std::string(What) + "/type:" + std::to_string(C.Type) +
           "/aspect:" + std::to_string(C.AspectRate);
}

std::vector<double> Distinct(std::vector<double> Angles) {
    std::sort(Angles.begin(), Angles.end(), [](double A, double B) {
        return std::bit_cast<std::uint64_t>(A) < std::bit_cast<std::uint64_t>(B);
    });
    Angles.erase(std::unique(Angles.begin(), Angles.end(),
                             [](double A, double B) {
                                 return std::bit_cast<std::uint64_t>(A) ==
                                        std::bit_cast<std::uint64_t>(B);
                             }),
                 Angles.end());
    return Angles;
}

bool Contains(const std::vector<double>& Sorted, double Angle) {
    return std::binary_search(Sorted.begin(), Sorted.end(), Angle, [](double A, double B) {
        return std::bit_cast<std::uint64_t>(A) < std::bit_cast<std::uint64_t>(B);
    });
}

// The angles of one generation, formed as the generator forms them: row
// stations through DefStart itself, the ring's SnapAngle and the tube's
// TubeAngle by their formulas.
void CollectAngles(Case& C) {
    const std::int32_t Step = (C.ColCount - 1) / 8;
    qelt::SetupCount = LobeCount;
    qelt::GenerationState S{};
    S.RowCount = C.RowCount;
    std::vector<double> Rows, Lobes, Snaps;
    for (S.RowIndex = 0; S.RowIndex <= S.RowCount - 2; ++S.RowIndex) {
        qelt::DefStart(S);
        Rows.push_back(S.RowAngle);
        Lobes.push_back(S.LobeAngle);
    }
    if (C.Type == 1) {
        const std::int32_t Quotient = 4 / Step;
        const std::int32_t SnapRows = 2 * (Quotient == 4 ? 2 : Quotient);
        for (std::int32_t i = 0; i <= C.RowCount - 2; ++i) {
            const std::int32_t n = SnapRows * ((i + C.RowCount - 1 - SnapRows / 2) / SnapRows + 1);
            Snaps.push_back(static_cast<double>(static_cast<long double>(n) /
                                                static_cast<long double>(C.RowCount - 1) *
                                                qelt::Two * qelt::Pi));
        }
    }
    if (C.Type == 3) {
        for (std::int32_t j = 0; j < 8 * Step; ++j)  // increasing, so distinct
            C.Tube.push_back(qelt::TwoPi / (8 * Step) * j);
    }
    const std::vector<double> DistinctRows = Distinct(Rows);
    for (double Lobe : Distinct(Lobes))
        if (!Contains(DistinctRows, Lobe)) C.CosOnly.push_back(Lobe);
    std::vector<double> Both = DistinctRows;
    Both.insert(Both.end(), Snaps.begin(), Snaps.end());
    C.CosAndSin = Distinct(Both);
}

void WriteSettings(const Case& C) {
    FILE* F = std::fopen(C.Path.c_str(), "w");
    if (F == nullptr) {
        std::perror(C.Path.c_str());
        std::exit(1);
    }
    std::fprintf(F, "[Setup]\nType=%d\nAspect rate=%d\nCount=%d\nDepth=20\nCrystallized=0\n",
                 C.Type, C.AspectRate, LobeCount);
    std::fclose(F);
}

void Generate(benchmark::State& State, const Case& C) {
    auto B = qelt_test::FilledBuffer();
    const TSettingsFileRef Ref{C.Path16.c_str()};
    PluginExecKQ4(&Ref, B.get());
    // A reader that ignored the file would time the default grid instead.
    if (B->RowCount != C.RowCount || B->Kind != (C.Type == 0 ? 0 : 1)) {
        State.SkipWithError("the generation did not follow the settings file");
        return;
    }
    const std::size_t Before = Allocations;
    PluginExecKQ4(&Ref, B.get());
    State.counters["allocs"] = static_cast<double>(Allocations - Before);
    for (auto _ : State) {
        PluginExecKQ4(&Ref, B.get());
        benchmark::ClobberMemory();
    }
}

// What PluginExecKQ4 does before the generator: the path string and RegLoad.
void Load(benchmark::State& State, const Case& C) {
    static rtl::PathString Path;  // as the entry point keeps its own
    for (auto _ : State) {
        rtl::StrPas(C.Path16.c_str(), Path);
        qelt::RegLoad(Path.View());
        benchmark::ClobberMemory();
    }
}

// The generator alone, on the settings of the file set directly.
void ExecuteOnly(benchmark::State& State, const Case& C) {
    auto B = qelt_test::FilledBuffer();
    qelt_test::Apply({C.Type, C.AspectRate, LobeCount, 20.0, false});
    const std::size_t Before = Allocations;
    qelt::Execute(B.get());
    State.counters["allocs"] = static_cast<double>(Allocations - Before);
    for (auto _ : State) {
        qelt::Execute(B.get());
        benchmark::ClobberMemory();
    }
}

// What any reader of the settings file must do that opens nothing but a
// regular file and trusts a reported size: learn the type, open, check the
// type again, read the reported size and no further, close.
void FloorFile(benchmark::State& State, const Case& C) {
    char Bytes[4096];
    for (auto _ : State) {
        struct stat Before, After;
        const int Fd = ::stat(C.Path.c_str(), &Before) == 0 && S_ISREG(Before.st_mode)
                           ? ::open(C.Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)
                           : -1;
        if (Fd < 0 || ::fstat(Fd, &After) != 0 || !S_ISREG(After.st_mode) ||
            After.st_size > static_cast<off_t>(sizeof Bytes)) {
            if (Fd >= 0) ::close(Fd);
            State.SkipWithError("cannot open the settings file");
            break;
        }
        if (::read(Fd, Bytes, static_cast<std::size_t>(After.st_size)) != After.st_size) {
            ::close(Fd);
            State.SkipWithError("cannot read the settings file");
            break;
        }
        ::close(Fd);
        benchmark::DoNotOptimize(Bytes);
    }
}

void FloorTrig(benchmark::State& State, const Case& C) {
    for (auto _ : State) {
        for (double A : C.CosOnly) benchmark::DoNotOptimize(rtl::Cos(A));
        for (double A : C.CosAndSin) {
            benchmark::DoNotOptimize(rtl::Cos(A));
            benchmark::DoNotOptimize(rtl::Sin(A));
        }
        for (long double A : C.Tube) {
            benchmark::DoNotOptimize(rtl::Cos(A));
            benchmark::DoNotOptimize(rtl::Sin(A));
        }
    }
}

void FloorWrite(benchmark::State& State, const Case& C) {
    auto B = qelt_test::FilledBuffer();
    std::vector<TDbl3D> Row(GridRowSlots, TDbl3D{0.5, 0.25, 0.125});
    const std::size_t RowBytes = static_cast<std::size_t>(C.ColCount) * sizeof(TDbl3D);
    for (auto _ : State) {
        for (std::int32_t r = 0; r < C.RowCount; ++r) std::memcpy(B->Grid[r], Row.data(), RowBytes);
        benchmark::ClobberMemory();
    }
}

// The console output as usual, then the table of ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(const std::vector<Case>& Cases) : Cases_(Cases) {}

    void ReportRuns(const std::vector<Run>& Runs) override {
        ConsoleReporter::ReportRuns(Runs);
        for (const Run& R : Runs) {
            if (R.error_occurred) continue;
            const std::string& Key = R.run_name.function_name;
            const double Ns =
                R.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(R.time_unit);
            if (R.run_type == Run::RT_Iteration) {
                const auto [It, New] = Best_.emplace(Key, Ns);
                if (!New) It->second = std::min(It->second, Ns);
            } else if (R.aggregate_name == "median") {
                Median_[Key] = Ns;  // all there is with --benchmark_report_aggregates_only
            } else {
                continue;  // the other aggregates' counters are no counts
            }
            const auto Allocs = R.counters.find("allocs");
            if (Allocs != R.counters.end()) Allocs_[Key] = Allocs->second;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& Out = GetOutputStream();
        char Line[256];
        Out << "\nTimes in microseconds. generate: one PluginExecKQ4, of it load (path and\n"
               "RegLoad) and execute (the generator); floor = file + trig + write.\n";
        std::snprintf(Line, sizeof Line,
                      "%-4s %-6s %8s %7s %7s %6s | %6s %6s %6s %6s | %5s\n", "type", "aspect",
                      "generate", "load", "execute", "allocs", "file", "trig", "write", "floor",
                      "ratio");
        Out << Line;
        for (const Case& C : Cases_) {
            const double Gen = Get(Name("Generate", C)), Exe = Get(Name("Execute", C));
            const double Load = Get(Name("Load", C));
            const double File = Get(Name("FloorFile", C)), Trig = Get(Name("FloorTrig", C));
            const double Write = Get(Name("FloorWrite", C));
            const double Floor = File + Trig + Write;
            if (std::isnan(Gen) && std::isnan(Floor)) continue;  // filtered out
            const auto Allocs = Allocs_.find(Name("Generate", C));
            std::snprintf(Line, sizeof Line,
                          "%-4d %-6d %8.2f %7.2f %7.2f %6.0f | %6.2f %6.2f %6.2f %6.2f | %5.2f\n",
                          C.Type, C.AspectRate, Gen / 1e3, Load / 1e3, Exe / 1e3,
                          Allocs == Allocs_.end() ? -1.0 : Allocs->second, File / 1e3,
                          Trig / 1e3, Write / 1e3, Floor / 1e3, Gen / Floor);
            Out << Line;
        }
    }

private:
    double Get(const std::string& Key) const {
        if (const auto It = Best_.find(Key); It != Best_.end()) return It->second;
        if (const auto It = Median_.find(Key); It != Median_.end()) return It->second;
        return std::numeric_limits<double>::quiet_NaN();
    }

    const std::vector<Case>& Cases_;
    std::map<std::string, double> Best_;    // fastest repetition
    std::map<std::string, double> Median_;  // when only aggregates are reported
    std::map<std::string, double> Allocs_;
};

}  // namespace

int main(int Argc, char** Argv) {
    const qelt_test::TempDir Dir;

    std::vector<Case> Cases;
    for (int Type = 0; Type < ProfileTypes; ++Type) {
        for (int AspectRate = 0; AspectRate < GridSizes; ++AspectRate) {
            Case C;
            C.Type = Type;
            C.AspectRate = AspectRate;
            C.RowCount = AspectRate == 1 ? 65 : AspectRate == 2 ? 129 : 33;
            C.ColCount = AspectRate == 1 ? 17 : AspectRate == 2 ? 9 : 33;
            C.Path = Dir.PathOf("type" + std::to_string(Type) + "-aspect" + std::to_string(AspectRate) + ".ini");
            C.Path16.assign(C.Path.begin(), C.Path.end());  // the path is ASCII
            WriteSettings(C);
            CollectAngles(C);
            Cases.push_back(std::move(C));
        }
    }
    for (const Case& C : Cases) {
        benchmark::RegisterBenchmark(Name("Generate", C).c_str(), Generate, C);
        benchmark::RegisterBenchmark(Name("Load", C).c_str(), Load, C);
        benchmark::RegisterBenchmark(Name("Execute", C).c_str(), ExecuteOnly, C);
        benchmark::RegisterBenchmark(Name("FloorFile", C).c_str(), FloorFile, C);
        benchmark::RegisterBenchmark(Name("FloorTrig", C).c_str(), FloorTrig, C);
        benchmark::RegisterBenchmark(Name("FloorWrite", C).c_str(), FloorWrite, C);
    }

    benchmark::Initialize(&Argc, Argv);
    if (benchmark::ReportUnrecognizedArguments(Argc, Argv)) return 1;
    RatioReporter Reporter(Cases);
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
