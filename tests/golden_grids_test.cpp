// Pins every byte that many combinations of settings write, against digests
// made once and checked in, so that both builds and every later change must
// give the very same grids.
//
// The x87 cosine and sine can differ between processor vendors in rare last
// bits of the extended result, which a grid now and then keeps after
// rounding to double. tests/golden/grids.txt holds the digests every vendor
// tested gives; grids-<vendor>.txt holds, for the combinations missing from
// it, what that vendor's processors give. On a vendor without such a file
// those few combinations go unchecked, and the test says which.
//
// QELT_WRITE_GOLDEN=FILE writes every digest instead of checking them.
#include <cpuid.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "GridFixture.h"

using namespace qelt_test;

namespace {

// Every test sets the generator's settings; the fixture restores them.
using GoldenGrids = RestoresSettings;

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

// The settings as a line of a digest file begins.
std::string Key(const Settings& S) {
    char Text[128];
    std::snprintf(Text, sizeof Text, "%d %d %d %a %d", S.Type, S.AspectRate, S.Count, S.Depth,
                  S.Crystallized ? 1 : 0);
    return Text;
}

std::string Hex(std::uint64_t Hash) {
    char Text[17];
    std::snprintf(Text, sizeof Text, "%016" PRIx64, Hash);
    return Text;
}

// The processor's vendor text, as the cpuid instruction names it.
std::string CpuVendor() {
    unsigned Eax, Ebx, Ecx, Edx;
    if (__get_cpuid(0, &Eax, &Ebx, &Ecx, &Edx) == 0) return "unknown";
    char Name[13] = {};
    std::memcpy(Name, &Ebx, 4);
    std::memcpy(Name + 4, &Edx, 4);
    std::memcpy(Name + 8, &Ecx, 4);
    return Name;
}

// Adds the digests of a file ("settings digest" lines) to Pinned; false if
// there is no such file.
bool ReadDigests(const std::string& Path, std::map<std::string, std::string>& Pinned) {
    std::ifstream File(Path);
    if (!File) return false;
    for (std::string L; std::getline(File, L);) {
        const auto Space = L.rfind(' ');
        Pinned[L.substr(0, Space)] = L.substr(Space + 1);
    }
    return true;
}

TEST_F(GoldenGrids, EveryCombinationWritesThePinnedBytes) {
    const std::vector<Settings> All = Combinations();
    if (const char* Out = std::getenv("QELT_WRITE_GOLDEN")) {
        std::ofstream File(Out);
        for (const Settings& S : All) File << Key(S) << ' ' << Hex(Digest(Grid{S})) << '\n';
        GTEST_SKIP() << "wrote " << All.size() << " digests to " << Out;
    }
    std::map<std::string, std::string> Pinned;
    ASSERT_TRUE(ReadDigests(QELT_SOURCE_DIR "/tests/golden/grids.txt", Pinned))
        << "missing tests/golden/grids.txt";
    // The combinations some vendor pins apart: the only ones that may go
    // unchecked here.
    std::map<std::string, std::string> VendorDependent;
    for (const auto& Entry : std::filesystem::directory_iterator(QELT_SOURCE_DIR "/tests/golden"))
        if (Entry.path().filename().string().starts_with("grids-"))
            ReadDigests(Entry.path().string(), VendorDependent);
    const std::string Vendor = CpuVendor();
    const bool VendorKnown =
        ReadDigests(QELT_SOURCE_DIR "/tests/golden/grids-" + Vendor + ".txt", Pinned);
    std::size_t Unchecked = 0;
    for (const Settings& S : All) {
        const auto P = Pinned.find(Key(S));
        if (P == Pinned.end()) {
            EXPECT_FALSE(VendorKnown) << "no digest pinned for " << Key(S);
            EXPECT_TRUE(VendorDependent.contains(Key(S))) << "no digest pinned for " << Key(S);
            ++Unchecked;
            continue;
        }
        EXPECT_EQ(Hex(Digest(Grid{S})), P->second) << Key(S);
    }
    if (Unchecked > 0)
        std::printf("%zu combinations unchecked: no digests pinned for %s processors\n", Unchecked,
                    Vendor.c_str());
}

}  // namespace
