// The tube (Type 3): the circle of row 0 against what double arithmetic
// would give, the radii around the lobe, the height left by the sine of the
// extended pi, depths that reach the axis, and the nesting of grid sizes.
#include <array>
#include <optional>

#include "GridFixture.h"
#include "QeltGrid.h"

using namespace qelt_test;

namespace {

// Every test sets the generator's settings; the fixture restores them.
using Tube = RestoresSettings;

constexpr double TubeRadius = 0.03937007874015748;  // nearest 5/127
// Height of column 4*Step: TubeRadius times the x87 sine of the extended pi,
// which is exactly -2^-64.
constexpr double InnermostHeight = -2.1342562450502055e-21;
static_assert(InnermostHeight == -TubeRadius * 0x1p-64);

TEST_F(Tube, Row0AgainstDoubleArithmetic) {
    const Grid G{Settings{.Type = 3}};
    struct Case {
        int Col;
        double X, Z;
        // What evaluating in double throughout stores instead, where it differs.
        std::optional<double> DoubleX, DoubleZ;
    };
    const Case Cases[] = {
        {0, 1.0, 0.0, {}, {}},
        {1, 0.9992435149765051, 0.0076807213392176485, {}, 0.007680721339217648},
        {2, 0.9970031312012317, 0.015066276864767313, {}, {}},
        {4, 0.9884687709128562, 0.02783884965301368, 0.9884687709128561, {}},
        {8, 0.9606299212598425, 0.03937007874015748, {}, {}},
        {12, 0.9327910716068288, 0.02783884965301368, {}, 0.027838849653013684},
        {16, 0.9212598425196851, InnermostHeight, 0.921259842519685, 4.8214440911313115e-18},
        {20, 0.9327910716068288, -0.02783884965301368, {}, {}},
        {24, 0.9606299212598425, -0.03937007874015748, {}, {}},
        {28, 0.9884687709128562, -0.02783884965301368, 0.9884687709128561, -0.027838849653013687},
        {31, 0.9992435149765051, -0.0076807213392176485, {}, -0.007680721339217666},
        {32, 1.0, 0.0, {}, {}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << "column " << C.Col);
        const TDbl3D& V = G.At(0, C.Col);
        ExpectVertex(V, C.X, 0.0, C.Z);
        if (C.DoubleX) {
            EXPECT_NE(Bits(V.X), Bits(*C.DoubleX));
        }
        if (C.DoubleZ) {
            EXPECT_NE(Bits(V.Z), Bits(*C.DoubleZ));
        }
    }
    EXPECT_SAME_DOUBLE(G.At(0, 8).Z, TubeRadius);
    EXPECT_SAME_DOUBLE(G.At(0, 8).X, 122.0 / 127.0);
    EXPECT_SAME_DOUBLE(G.At(0, 16).X, 117.0 / 127.0);
}

// The radius the tube hands drzSet for the columns of one row of the default
// grid: the row's station from DefStart, then the row placed at angle 0,
// where X is the radius itself.
std::array<double, 32> RadiiOfRow(int Row) {
    auto Buffer = std::make_unique<TGridBuffer>();
    qelt::GenerationState S = DefaultState(Buffer.get());
    S.RowIndex = Row;
    qelt::DefStart(S);
    S.RowAngle = 0.0;
    qelt::TubeProfile.Prepare(S);
    qelt::TubeProfile.PlaceRow(S);
    std::array<double, 32> Radii;
    for (int Col = 0; Col < 32; ++Col) Radii[static_cast<std::size_t>(Col)] = Buffer->Grid[Row][Col].X;
    return Radii;
}

TEST_F(Tube, RadiiAroundTheLobe) {
    struct Case {
        int Row;
        double Col0, Col8, Col16;
    };
    const Case Cases[] = {
        {0, 1.0, 0.9606299212598425, 0.9212598425196851},
        {4, 0.9769375418257125, 0.9375674630855549, 0.8981973843453975},
        {8, 0.9212598425196851, 0.8818897637795275, 0.8425196850393701},
        {16, 0.8425196850393701, 0.8031496062992126, 0.7637795275590552},
    };
    const Grid G{Settings{.Type = 3}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << "row " << C.Row);
        const std::array<double, 32> Radii = RadiiOfRow(C.Row);
        EXPECT_SAME_DOUBLE(Radii[0], C.Col0);
        EXPECT_SAME_DOUBLE(Radii[8], C.Col8);
        EXPECT_SAME_DOUBLE(Radii[16], C.Col16);
        // The grid's own row carries the same radii and heights.
        for (int Col = 0; Col < 32; ++Col)
            EXPECT_SAME_DOUBLE(G.At(C.Row, Col).Z, G.At(0, Col).Z) << "column " << Col;
        if (C.Row == 16) {  // RowAngle the double nearest pi: X is minus the radius
            for (int Col = 0; Col < 32; ++Col) {
                EXPECT_SAME_DOUBLE(G.At(16, Col).X, -Radii[static_cast<std::size_t>(Col)]);
                EXPECT_GT(G.At(16, Col).Y, 0.0) << "column " << Col;
                EXPECT_LT(G.At(16, Col).Y, 1.3e-16) << "column " << Col;
            }
        }
    }
    ExpectVertex(G.At(4, 0), 0.6907991606206777, 0.6907991606206777, 0.0);
}

TEST_F(Tube, InnermostHeightInEveryRow) {
    for (int AspectRate : {0, 1, 2}) {
        const Grid G{Settings{.Type = 3, .AspectRate = AspectRate}};
        for (int Row = 0; Row < G.Rows(); ++Row)
            EXPECT_SAME_DOUBLE(G.At(Row, 4 * G.Step()).Z, InnermostHeight)
                << "Aspect rate " << AspectRate << ", row " << Row;
    }
}

// From Depth 117 on the innermost points of the deepest row pass the axis.
TEST_F(Tube, DepthsReachingTheAxis) {
    struct Case {
        double Depth, Col0Radius, Col16Radius;
    };
    const Case Cases[] = {
        {117.0, 0.07874015748031488, -8.326672684688674e-17},
        {127.0, 0.0, -0.07874015748031496},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << "Depth " << C.Depth);
        const Grid G{Settings{.Type = 3, .Depth = C.Depth}};
        // Row 16 is at the double nearest pi: X is minus the radius.
        EXPECT_SAME_DOUBLE(G.At(16, 0).X, -C.Col0Radius);
        EXPECT_SAME_DOUBLE(G.At(16, 16).X, -C.Col16Radius);
        EXPECT_SAME_DOUBLE(G.At(16, 0).Z, 0.0);
        EXPECT_SAME_DOUBLE(G.At(16, 16).Z, InnermostHeight);
    }
    const Grid Deepest{Settings{.Type = 3, .Depth = 127.0}};
    EXPECT_EQ(Deepest.At(16, 0).Y, 0.0);  // on the axis
}

// Aspect rate 2: eight points around the circle.
TEST_F(Tube, OctagonOfTheSmallestGrid) {
    const Grid G{Settings{.Type = 3, .AspectRate = 2}};
    const double Points[8][2] = {
        {1.0, 0.0},
        {0.9884687709128562, 0.02783884965301368},
        {0.9606299212598425, 0.03937007874015748},
        {0.9327910716068288, 0.02783884965301368},
        {0.9212598425196851, InnermostHeight},
        {0.9327910716068288, -0.02783884965301368},
        {0.9606299212598425, -0.03937007874015748},
        {0.9884687709128562, -0.02783884965301368},
    };
    for (int Col = 0; Col < 8; ++Col) {
        SCOPED_TRACE(testing::Message() << "column " << Col);
        ExpectVertex(G.At(0, Col), Points[Col][0], 0.0, Points[Col][1]);
    }
}

// Row stations and tube angles of the three sizes coincide exactly, so the
// smaller grids are samples of the 33-row grid, bit for bit.
TEST_F(Tube, GridSizesNest) {
    struct Case {
        int Count;
        double Depth;
    };
    for (const Case C : {Case{1, 20.0}, Case{3, 117.0}, Case{-2, -20.0}}) {
        SCOPED_TRACE(testing::Message() << "Count " << C.Count << ", Depth " << C.Depth);
        const Grid G33{Settings{.Type = 3, .Count = C.Count, .Depth = C.Depth}};
        const Grid G65{Settings{.Type = 3, .AspectRate = 1, .Count = C.Count, .Depth = C.Depth}};
        const Grid G129{Settings{.Type = 3, .AspectRate = 2, .Count = C.Count, .Depth = C.Depth}};
        for (int k = 0; k < 33; ++k) {
            for (int j = 0; j < 17; ++j)
                EXPECT_SAME_VERTEX(G65.At(2 * k, j), G33.At(k, 2 * j)) << "row " << k << " column " << 2 * j;
            for (int j = 0; j < 9; ++j)
                EXPECT_SAME_VERTEX(G129.At(4 * k, j), G33.At(k, 4 * j)) << "row " << k << " column " << 4 * j;
        }
    }
}

TEST_F(Tube, CrystallizedHasNoEffect) {
    for (int AspectRate : {0, 1, 2}) {
        const Grid Copying{Settings{.Type = 3, .AspectRate = AspectRate}};
        const Grid Interpolating{Settings{.Type = 3, .AspectRate = AspectRate, .Crystallized = false}};
        EXPECT_EQ(std::memcmp(&Copying.Buffer(), &Interpolating.Buffer(), sizeof(TGridBuffer)), 0)
            << "Aspect rate " << AspectRate;
    }
}

TEST_F(Tube, ClosedGrid) { ExpectClosedGrids(3); }

}  // namespace
