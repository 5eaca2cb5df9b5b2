// The solid body (Type 0) on the default settings, bit for bit.
#include "GridFixture.h"
#include "QeltGrid.h"

#include <cmath>

using namespace qelt_test;

namespace {

// Every test sets the generator's settings; the fixture restores them.
using SolidBody = RestoresSettings;

constexpr double Inner = 0.84251968503937;  // nearest 107/127
constexpr double Bottom = -0.9921875;

TEST_F(SolidBody, HeaderAndDepthQuantities) {
    const Grid G{Settings{}};
    EXPECT_EQ(G.Buffer().Kind, 0);
    EXPECT_EQ(G.Rows(), 33);
    EXPECT_EQ(G.Cols(), 33);
    EXPECT_EQ(Bits(G.At(0, 4).X), 0x3FEAF5EBD7AF5EBDu);  // InnerRadius
    EXPECT_EQ(Bits(G.At(8, 8).Y), 0x3FED7AF5EBD7AF5Fu);  // MeanRadius at a quarter turn
}

TEST_F(SolidBody, RowStations) {
    struct Case {
        int Row;
        std::uint64_t RowAngle, OuterRadius;
    };
    const Case Cases[] = {
        {0, 0x0000000000000000, 0x3FF0000000000000},
        {4, 0x3FE921FB54442D18, 0x3FEF4312850C08BE},
        {8, 0x3FF921FB54442D18, 0x3FED7AF5EBD7AF5F},
        {16, 0x400921FB54442D18, 0x3FEAF5EBD7AF5EBE},
        {31, 0x401858EB79A20BB0, 0x3FEFF39B12641B75},
    };
    auto Buffer = std::make_unique<TGridBuffer>();
    qelt::GenerationState S = DefaultState(Buffer.get());
    for (const Case& C : Cases) {
        S.RowIndex = C.Row;
        qelt::DefStart(S);
        EXPECT_EQ(Bits(S.RowAngle), C.RowAngle) << "row " << C.Row;
        EXPECT_EQ(Bits(S.OuterRadius), C.OuterRadius) << "row " << C.Row;
        EXPECT_EQ(Bits(S.LobeAngle), C.RowAngle) << "row " << C.Row;
    }
}

TEST_F(SolidBody, KeyVerticesOfRows0And4) {
    const Grid G{Settings{}};
    const double Row0[9][3] = {{0, 0, Bottom}, {Inner, 0, Bottom}, {1, 0, Bottom},
                               {1, 0, Bottom}, {1, 0, 1},          {1, 0, 1},
                               {Inner, 0, 1},  {Inner, 0, 1},      {0, 0, 1}};
    constexpr double M = 0.5957513825744928, O = 0.6907991606206777;
    const double Row4[9][3] = {{0, 0, Bottom}, {M, M, Bottom}, {O, O, Bottom},
                               {O, O, Bottom}, {O, O, 1},      {O, O, 1},
                               {M, M, 1},      {M, M, 1},      {0, 0, 1}};
    for (int k = 0; k < 9; ++k) {
        ExpectVertex(G.At(0, 4 * k), Row0[k][0], Row0[k][1], Row0[k][2]);
        ExpectVertex(G.At(4, 4 * k), Row4[k][0], Row4[k][1], Row4[k][2]);
    }
}

TEST_F(SolidBody, KeyVerticesOfRow16CarryTheSineResidue) {
    const Grid G{Settings{}};
    constexpr double Outer16 = 0.8425196850393701;
    const double X[9] = {-0.0, -Inner, -Outer16, -Outer16, -Outer16, -Outer16, -Inner, -Inner, -0.0};
    const double Z[9] = {Bottom, Bottom, Bottom, Bottom, 1, 1, 1, 1, 1};
    for (int k = 0; k < 9; ++k) {
        const TDbl3D& V = G.At(16, 4 * k);
        EXPECT_SAME_DOUBLE(V.X, X[k]);
        EXPECT_SAME_DOUBLE(V.Z, Z[k]);
        if (k == 0 || k == 8) {
            EXPECT_SAME_DOUBLE(V.Y, 0.0);
        } else {  // the sine of the stored pi times the radius
            EXPECT_GT(V.Y, 1.03e-16);
            EXPECT_LT(V.Y, 1.04e-16);
        }
    }
}

}  // namespace

namespace {

TEST_F(SolidBody, KindIsWrittenOnlyForTypes0To3) {
    const struct {
        std::int32_t Type;
        unsigned Kind;
    } Cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {-1, FillPattern}, {4, FillPattern}, {1000, FillPattern}};
    const Grid Body{Settings{}};
    for (const auto& C : Cases) {
        Settings S;
        S.Type = C.Type;
        const Grid G{S};
        EXPECT_EQ(G.Buffer().Kind, C.Kind) << "Type " << C.Type;
        if (C.Type < 0 || C.Type > 3) {  // the solid body's geometry
            EXPECT_EQ(std::memcmp(G.Buffer().Grid, Body.Buffer().Grid, sizeof(TGridBuffer::Grid)), 0);
        }
    }
}

TEST_F(SolidBody, GridSizeFollowsAspectRate) {
    const struct {
        std::int32_t AspectRate;
        int Rows, Cols;
    } Cases[] = {{0, 33, 33}, {3, 33, 33}, {-7, 33, 33}, {1, 65, 17}, {2, 129, 9}};
    for (const auto& C : Cases) {
        Settings S;
        S.AspectRate = C.AspectRate;
        const Grid G{S};
        EXPECT_EQ(G.Rows(), C.Rows) << "Aspect rate " << C.AspectRate;
        EXPECT_EQ(G.Cols(), C.Cols) << "Aspect rate " << C.AspectRate;
        // Key points on the axis at the bottom and the top in every row.
        for (int Row = 0; Row < G.Rows(); ++Row) {
            EXPECT_EQ(std::fabs(G.At(Row, 0).X), 0.0);
            EXPECT_SAME_DOUBLE(G.At(Row, 0).Z, Bottom);
            EXPECT_SAME_DOUBLE(G.At(Row, G.Cols() - 1).Z, 1.0);
        }
    }
}

// Nothing outside the header fields and the used vertices is written, and
// the last row repeats row 0 byte for byte.
TEST_F(SolidBody, WritesOnlyTheUsedVerticesAndClosesTheTurn) {
    for (std::int32_t AspectRate : {0, 1, 2}) {
        Settings S;
        S.AspectRate = AspectRate;
        EXPECT_EQ(Faults(Grid{S}), "") << "Aspect rate " << AspectRate;
    }
}

// On the axis the sign of zero follows the cosine and sine of the row angle.
TEST_F(SolidBody, SignsOfZeroOnTheAxis) {
    const Grid G{Settings{}};
    for (int Row = 0; Row < 32; ++Row) {
        for (int Col : {0, 32}) {
            EXPECT_EQ(std::signbit(G.At(Row, Col).X), Row >= 9 && Row <= 24) << "row " << Row;
            EXPECT_EQ(std::signbit(G.At(Row, Col).Y), Row >= 17) << "row " << Row;
            EXPECT_EQ(G.At(Row, Col).X, 0.0);
        }
    }
    // At a quarter turn Y is the radius itself and X a tiny positive residue.
    EXPECT_SAME_DOUBLE(G.At(8, 8).Y, 0.9212598425196851);
    EXPECT_GT(G.At(8, 8).X, 5.6e-17);
    EXPECT_LT(G.At(8, 8).X, 5.7e-17);
}

// The outer radius of a row, read where the row angle is 0 or its cosine
// is exact: X of column 2*Step in row 0 and row 16 (cosine -1).
TEST_F(SolidBody, CountAndDepthShapeTheOutline) {
    const auto OuterRadius = [](const Grid& G, int Row) {
        return std::fabs(G.At(Row, 2 * G.Step()).X);
    };
    struct Case {
        std::int32_t Count;
        double Depth;
        int Row;
        double Outer;
    };
    const Case Cases[] = {
        {0, 20, 16, 1.0},  // no lobes
        {-1, 20, 16, 0.8425196850393701},
        {1, 20, 16, 0.8425196850393701},
        {2, 20, 16, 1.0},
        {1, 0, 16, 1.0},   // a cylinder
        {1, 127, 16, 0.0},
        {1, -20, 16, 1.15748031496063},
    };
    for (const Case& C : Cases) {
        Settings S;
        S.Count = C.Count;
        S.Depth = C.Depth;
        const Grid G{S};
        EXPECT_SAME_DOUBLE(OuterRadius(G, C.Row), C.Outer) << "Count " << C.Count << " Depth " << C.Depth;
    }
    Settings Two;
    Two.Count = 2;
    const Grid G2{Two};
    EXPECT_SAME_DOUBLE(G2.At(8, 8).Y, 0.8425196850393701);   // rows 8 and 24: deepest points
    EXPECT_SAME_DOUBLE(-G2.At(24, 8).Y, 0.8425196850393701);

    Settings Flat;
    Flat.Depth = 0;
    EXPECT_SAME_DOUBLE(Grid{Flat}.At(0, 4).X, 1.0);  // InnerRadius 1
    Settings Deep;
    Deep.Depth = 127;
    EXPECT_SAME_DOUBLE(Grid{Deep}.At(0, 4).X, 0.0);  // InnerRadius 0: on the axis
    Settings Beyond;
    Beyond.Depth = 200;
    EXPECT_LT(Grid{Beyond}.At(0, 4).X, 0.0);  // beyond the axis, not clamped
}

}  // namespace
