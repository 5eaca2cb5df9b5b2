// The band (Type 2): row 0 in both fill modes, the inner wall at the deepest
// point of the lobe for several depths, and the doubled corners.
#include <vector>

#include "GridFixture.h"

using namespace qelt_test;

namespace {

// Every test sets the generator's settings; the fixture restores them.
using Band = RestoresSettings;

constexpr double Bottom = -0.9921875;
constexpr double InnerWall0 = 0.9212598425196851;  // row 0: 1 - WallThickness, nearest 117/127

TEST_F(Band, Row0KeyVertices) {
    const Grid G{Settings{.Type = 2}};
    EXPECT_EQ(Bits(InnerWall0), 0x3FED7AF5EBD7AF5Fu);
    const double Keys[9][2] = {{InnerWall0, Bottom}, {InnerWall0, Bottom}, {1.0, Bottom},
                               {1.0, Bottom},        {1.0, 1.0},           {1.0, 1.0},
                               {InnerWall0, 1.0},    {InnerWall0, 1.0},    {InnerWall0, Bottom}};
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(testing::Message() << "column " << 4 * k);
        ExpectVertex(G.At(0, 4 * k), Keys[k][0], 0.0, Keys[k][1]);
    }
}

// Row 0 column by column: the copying fill repeats each corner, the
// interpolating fill spaces points evenly along the faces and walls. The
// middle of each wall is at 1/256, halfway between -127/128 and 1.
TEST_F(Band, Row0InBothFillModes) {
    constexpr double I = InnerWall0, A = 0.9409448818897638, M = 0.9606299212598426,
                     C = 0.9803149606299213, B = Bottom;
    constexpr double L = -0.494140625, H = 0.00390625, U = 0.501953125;
    struct Mode {
        bool Crystallized;
        double X[33], Z[33];
    };
    const Mode Modes[] = {
        {true,
         {I, I, I, I, I, I, I, I, 1, 1, 1, 1, 1, 1, 1, 1, 1,
          1, 1, 1, 1, 1, 1, 1, I, I, I, I, I, I, I, I, I},
         {B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, 1,
          1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, B}},
        {false,
         {I, I, I, I, I, A, M, C, 1, 1, 1, 1, 1, 1, 1, 1, 1,
          1, 1, 1, 1, C, M, A, I, I, I, I, I, I, I, I, I},
         {B, B, B, B, B, B, B, B, B, B, B, B, B, L, H, U, 1,
          1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, U, H, L, B}},
    };
    for (const Mode& Mo : Modes) {
        const Grid G{Settings{.Type = 2, .Crystallized = Mo.Crystallized}};
        for (int Col = 0; Col < 33; ++Col) {
            SCOPED_TRACE(testing::Message()
                         << "Crystallized " << Mo.Crystallized << ", column " << Col);
            ExpectVertex(G.At(0, Col), Mo.X[Col], 0.0, Mo.Z[Col]);
        }
    }
}

// Row 16 is the deepest point of the single lobe; RowAngle there is the
// double nearest pi, whose cosine is -1 in extended precision, so X is minus
// the radius and Y the radius times the small sine residue.
TEST_F(Band, DeepestRowForSeveralDepths) {
    struct Case {
        double Depth, OuterRadius, InnerWallRadius;
    };
    const Case Cases[] = {
        {20.0, 0.8425196850393701, 0.7637795275590552},
        // Nearly cancelling: the extended 10/127 leaves a hair beyond the axis.
        {117.0, 0.07874015748031488, -8.435770528295028e-17},
        {127.0, 0.0, -0.07874015748031496},
        {-20.0, 1.15748031496063, 1.078740157480315},
    };
    for (const Case& C : Cases) {
        const Grid G{Settings{.Type = 2, .Depth = C.Depth}};
        for (int k = 0; k < 9; ++k) {
            SCOPED_TRACE(testing::Message() << "Depth " << C.Depth << ", column " << 4 * k);
            const bool Outer = k >= 2 && k <= 5;
            const double Radius = Outer ? C.OuterRadius : C.InnerWallRadius;
            const TDbl3D& V = G.At(16, 4 * k);
            EXPECT_SAME_DOUBLE(V.X, -Radius);
            if (Radius == 0.0) {
                EXPECT_SAME_DOUBLE(V.Y, 0.0);
            } else {
                EXPECT_NEAR(V.Y / Radius, 1.2246e-16, 0.0001e-16);
            }
        }
    }
    // The double nearest 10/127 as the wall thickness would leave this instead.
    const Grid G117{Settings{.Type = 2, .Depth = 117.0}};
    EXPECT_NE(Bits(G117.At(16, 0).X), Bits(8.326672684688674e-17));
}

// Each corner is given by two key columns, and the fill between them holds
// the same vertex in both modes.
TEST_F(Band, DoubledCornersOnTheSmallerGrids) {
    struct Case {
        int AspectRate;
        std::vector<std::vector<int>> SameVertex;
    };
    const Case Cases[] = {
        {2, {{0, 1, 8}, {2, 3}, {4, 5}, {6, 7}}},
        {1, {{0, 1, 2, 16}, {4, 5, 6}, {8, 9, 10}, {12, 13, 14}}},
    };
    for (const Case& C : Cases)
        for (bool Crystallized : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "Aspect rate " << C.AspectRate << ", Crystallized " << Crystallized);
            const Grid G{Settings{.Type = 2, .AspectRate = C.AspectRate,
                                  .Crystallized = Crystallized}};
            for (int Row = 0; Row < G.Rows(); ++Row)
                for (const std::vector<int>& Cols : C.SameVertex)
                    for (int Col : Cols)
                        EXPECT_SAME_VERTEX(G.At(Row, Col), G.At(Row, Cols[0]))
                            << "row " << Row << " column " << Col;
            // The distinct corners of row 0.
            for (std::size_t a = 0; a < C.SameVertex.size(); ++a)
                for (std::size_t b = a + 1; b < C.SameVertex.size(); ++b)
                    EXPECT_NE(std::memcmp(&G.At(0, C.SameVertex[a][0]),
                                          &G.At(0, C.SameVertex[b][0]), sizeof(TDbl3D)),
                              0);
        }
}

TEST_F(Band, ClosedGrid) { ExpectClosedGrids(2); }

}  // namespace
