// Runs Execute on given settings into a buffer pre-filled with a pattern,
// and compares doubles bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Qelt.h"
#include "uCSType.h"

namespace qelt_test {

constexpr unsigned char FillPattern = 0xA5;

struct Settings {
    std::int32_t Type = 0;
    std::int32_t AspectRate = 0;
    std::int32_t Count = 1;
    double Depth = 20.0;
    bool Crystallized = true;
};

inline std::uint64_t Bits(double Value) { return std::bit_cast<std::uint64_t>(Value); }

// Equal as stored doubles: the same 64 bits, so -0.0 differs from +0.0.
#define EXPECT_SAME_DOUBLE(Actual, Expected) \
    EXPECT_EQ(::qelt_test::Bits(Actual), ::qelt_test::Bits(Expected)) \
        << #Actual " = " << (Actual) << ", expected " << (Expected)

#define EXPECT_SAME_VERTEX(Actual, Expected) \
    EXPECT_EQ(std::memcmp(&(Actual), &(Expected), sizeof(TDbl3D)), 0)

class Grid {
public:
    explicit Grid(const Settings& S) : Buffer_(new TGridBuffer) {
        std::memset(Buffer_.get(), FillPattern, sizeof(TGridBuffer));
        qelt::SetupType = S.Type;
        qelt::SetupAspectRate = S.AspectRate;
        qelt::SetupCount = S.Count;
        qelt::SetupDepth = S.Depth;
        qelt::SetupCrystallized = S.Crystallized;
        qelt::Execute(Buffer_.get());
    }

    const TGridBuffer& Buffer() const { return *Buffer_; }
    int Rows() const { return Buffer_->RowCount; }
    int Cols() const { return Buffer_->ColCount; }
    int Step() const { return (Cols() - 1) / 8; }
    const TDbl3D& At(int Row, int Col) const { return Buffer_->Grid[Row][Col]; }

private:
    std::unique_ptr<TGridBuffer> Buffer_;
};

inline void ExpectVertex(const TDbl3D& V, double X, double Y, double Z) {
    EXPECT_SAME_DOUBLE(V.X, X);
    EXPECT_SAME_DOUBLE(V.Y, Y);
    EXPECT_SAME_DOUBLE(V.Z, Z);
}

// True when all Bytes from Begin still hold the fill pattern.
inline bool Untouched(const void* Begin, std::size_t Bytes) {
    const auto* P = static_cast<const unsigned char*>(Begin);
    return std::all_of(P, P + Bytes, [](unsigned char B) { return B == FillPattern; });
}

// What every closed profile (Types 1 to 3) guarantees: Kind 1, column 8*Step
// a copy of column 0 in every row, the last row a copy of row 0, and nothing
// written outside the used columns and rows nor into the host's header bytes.
inline void ExpectClosedGrid(const Grid& G) {
    const TGridBuffer& B = G.Buffer();
    EXPECT_EQ(B.Kind, 1);
    const int Last = 8 * G.Step();
    ASSERT_EQ(Last, G.Cols() - 1);
    for (int Row = 0; Row < G.Rows(); ++Row)
        EXPECT_SAME_VERTEX(G.At(Row, Last), G.At(Row, 0)) << "row " << Row;
    EXPECT_EQ(std::memcmp(B.Grid[G.Rows() - 1], B.Grid[0],
                          static_cast<std::size_t>(G.Cols()) * sizeof(TDbl3D)),
              0)
        << "the last row differs from row 0";
    for (int Row = 0; Row < GridMaxRows; ++Row) {
        const int FirstUnused = Row < G.Rows() ? G.Cols() : 0;
        EXPECT_TRUE(Untouched(&B.Grid[Row][FirstUnused],
                              static_cast<std::size_t>(GridRowSlots - FirstUnused) * sizeof(TDbl3D)))
            << "row slot " << Row << " written from column " << FirstUnused << " on";
    }
    EXPECT_TRUE(Untouched(B.HostReserved1, sizeof B.HostReserved1));
    EXPECT_TRUE(Untouched(B.HostReserved2, sizeof B.HostReserved2));
}

}  // namespace qelt_test
