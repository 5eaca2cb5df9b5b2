// The solid body (Type 0) on the default settings, bit for bit.
#include "GridFixture.h"
#include "QeltGrid.h"

using namespace qelt_test;

namespace {

constexpr double Inner = 0.84251968503937;  // nearest 107/127
constexpr double Bottom = -0.9921875;

TEST(SolidBody, HeaderAndDepthQuantities) {
    const Grid G{Settings{}};
    EXPECT_EQ(G.Buffer().Kind, 0);
    EXPECT_EQ(G.Rows(), 33);
    EXPECT_EQ(G.Cols(), 33);
    EXPECT_EQ(Bits(G.At(0, 4).X), 0x3FEAF5EBD7AF5EBDu);  // InnerRadius
    EXPECT_EQ(Bits(G.At(8, 8).Y), 0x3FED7AF5EBD7AF5Fu);  // MeanRadius at a quarter turn
}

TEST(SolidBody, RowStations) {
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
    qelt::GenerationState S{};
    S.RowCount = 33;
    S.HalfDepth = std::bit_cast<double>(0x3FB42850A142850Aull);
    S.MeanRadius = std::bit_cast<double>(0x3FED7AF5EBD7AF5Full);
    qelt::SetupCount = 1;
    for (const Case& C : Cases) {
        S.RowIndex = C.Row;
        qelt::DefStart(S);
        EXPECT_EQ(Bits(S.RowAngle), C.RowAngle) << "row " << C.Row;
        EXPECT_EQ(Bits(S.OuterRadius), C.OuterRadius) << "row " << C.Row;
        EXPECT_EQ(Bits(S.LobeAngle), C.RowAngle) << "row " << C.Row;
    }
}

TEST(SolidBody, KeyVerticesOfRows0And4) {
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

TEST(SolidBody, KeyVerticesOfRow16CarryTheSineResidue) {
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
