// Runs Execute on given settings into a buffer pre-filled with a pattern,
// and compares doubles bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "GridInvariants.h"
#include "HostBuffer.h"
#include "QeltGrid.h"
#include "SettingsFixture.h"
#include "uCSType.h"

namespace qelt_test {

inline std::uint64_t Bits(double Value) { return std::bit_cast<std::uint64_t>(Value); }

// Equal as stored doubles: the same 64 bits, so -0.0 differs from +0.0.
#define EXPECT_SAME_DOUBLE(Actual, Expected) \
    EXPECT_EQ(::qelt_test::Bits(Actual), ::qelt_test::Bits(Expected)) \
        << #Actual " = " << (Actual) << ", expected " << (Expected)

#define EXPECT_SAME_VERTEX(Actual, Expected) \
    EXPECT_EQ(std::memcmp(&(Actual), &(Expected), sizeof(TDbl3D)), 0)

class Grid {
public:
    explicit Grid(const Settings& S) : Buffer_(FilledBuffer()) {
        Apply(S);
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

// What is wrong with the grid as a host would see it: the header, finite
// vertices, the closed turn, the closed profile of Kind 1, and nothing
// written outside the header fields and the used vertices. Empty if nothing.
inline std::string Faults(const Grid& G) {
    return GridFaults(reinterpret_cast<const unsigned char*>(&G.Buffer()),
                                 sizeof(TGridBuffer), FillPattern);
}

// Every closed profile (Types 1 to 3) over all grid sizes, both fill modes
// and outlines beyond the axis and bulging beyond 1: Kind 1 and no fault,
// so column 8*Step copies column 0 in every row.
inline void ExpectClosedGrids(std::int32_t Type) {
    const Settings Cases[] = {
        {.Type = Type},
        {.Type = Type, .Crystallized = false},
        {.Type = Type, .AspectRate = 1},
        {.Type = Type, .AspectRate = 1, .Crystallized = false},
        {.Type = Type, .AspectRate = 2},
        {.Type = Type, .Count = 3, .Depth = 200.0},
        {.Type = Type, .AspectRate = 2, .Count = -2, .Depth = -20.0},
    };
    for (const Settings& S : Cases) {
        const Grid G{S};
        EXPECT_EQ(G.Buffer().Kind, 1);
        EXPECT_EQ(Faults(G), "") << "Aspect rate " << S.AspectRate << ", Count " << S.Count
                                 << ", Depth " << S.Depth << ", Crystallized " << S.Crystallized;
    }
}

// The generation state of the default settings (33 x 33 grid, Count 1,
// Depth 20) as Execute sets it up before the first row, writing into Buffer.
inline qelt::GenerationState DefaultState(TGridBuffer* Buffer) {
    qelt::SetupCount = 1;
    qelt::GenerationState S{};
    S.Buffer = Buffer;
    S.RowCount = 33;
    S.ColCount = 33;
    S.Step = 4;
    S.HalfDepth = std::bit_cast<double>(0x3FB42850A142850Aull);    // nearest 10/127
    S.MeanRadius = std::bit_cast<double>(0x3FED7AF5EBD7AF5Full);   // nearest 117/127
    S.InnerRadius = std::bit_cast<double>(0x3FEAF5EBD7AF5EBDull);  // nearest 107/127
    return S;
}

}  // namespace qelt_test
