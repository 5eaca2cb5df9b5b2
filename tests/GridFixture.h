// Runs Execute on given settings into a buffer pre-filled with a pattern,
// and compares doubles bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <bit>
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

}  // namespace qelt_test
