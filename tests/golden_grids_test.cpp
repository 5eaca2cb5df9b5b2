// Pins every byte that many combinations of settings write, against digests
// made once and checked in, so that both builds and every later change must
// give the very same grids.
//
// QELT_WRITE_GOLDEN=FILE writes the digests instead of checking them.
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "GridFixture.h"

using namespace qelt_test;

namespace {

// FNV-1a over the buffer from its first byte to the last used vertex.
std::uint64_t Digest(const Grid& G) {
    const auto* Bytes = reinterpret_cast<const unsigned char*>(&G.Buffer());
    std::uint64_t H = 0xCBF29CE484222325u;
    for (std::size_t i = 0; i < GridBufferBytes(G.Rows(), G.Cols()); ++i) {
        H ^= Bytes[i];
        H *= 0x100000001B3u;
    }
    return H;
}

std::vector<Settings> Combinations() {
    std::vector<Settings> All;
    for (std::int32_t Type : {-1, 0, 1, 2, 3})
        for (std::int32_t AspectRate : {0, 1, 2})
            for (std::int32_t Count : {0, 1, 3, -2})
                for (double Depth : {0.0, 20.0, 109.0, 117.0, 127.0, 200.0, -20.0})
                    for (bool Crystallized : {false, true})
                        All.push_back({Type, AspectRate, Count, Depth, Crystallized});
    for (std::int32_t Type : {-1, 0, 1, 2, 3}) {
        All.push_back({Type, 0, INT_MAX, 20.0, false});
        All.push_back({Type, 0, INT_MIN, 20.0, false});
        All.push_back({Type, 1, 5, 1e300, false});
        All.push_back({Type, 2, 5, -1e300, false});
        All.push_back({Type, 0, 5, 5e-324, false});
    }
    return All;
}

std::string Line(const Settings& S, std::uint64_t Hash) {
    char Text[160];
    std::snprintf(Text, sizeof Text, "%d %d %d %a %d %016" PRIx64, S.Type, S.AspectRate,
                  S.Count, S.Depth, S.Crystallized ? 1 : 0, Hash);
    return Text;
}

TEST(GoldenGrids, EveryCombinationWritesThePinnedBytes) {
    std::vector<std::string> Lines;
    for (const Settings& S : Combinations()) Lines.push_back(Line(S, Digest(Grid{S})));

    if (const char* Out = std::getenv("QELT_WRITE_GOLDEN")) {
        std::ofstream File(Out);
        for (const std::string& L : Lines) File << L << '\n';
        GTEST_SKIP() << "wrote " << Lines.size() << " digests to " << Out;
    }
    std::ifstream File(QELT_SOURCE_DIR "/tests/golden/grids.txt");
    ASSERT_TRUE(File) << "missing tests/golden/grids.txt";
    std::vector<std::string> Pinned;
    for (std::string L; std::getline(File, L);) Pinned.push_back(L);
    ASSERT_EQ(Pinned.size(), Lines.size());
    for (std::size_t i = 0; i < Lines.size(); ++i) EXPECT_EQ(Lines[i], Pinned[i]);
}

}  // namespace
