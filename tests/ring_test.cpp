// The ring (Type 1): its worked rows, the snapped angle of its inner points,
// the groups of rows that share them, and what Count and Depth move.
#include <cmath>
#include <numbers>
#include <vector>

#include "GridFixture.h"
#include "QeltGrid.h"

using namespace qelt_test;

namespace {

// Every test sets the generator's settings; the fixture restores them.
using Ring = RestoresSettings;

constexpr double Bottom = -0.9921875;
constexpr double Inner = 0.84251968503937;  // InnerRadius at Depth 20, nearest 107/127
constexpr double HalfInner = Inner / 2;     // an exact halving

// The values of row 1 are known to 15 significant digits: the stored double
// must round to them, that is lie within half a unit of the 15th digit.
void ExpectDigits15(double Actual, double Expected) {
    const double Unit = std::pow(10.0, std::floor(std::log10(std::fabs(Expected))) - 14);
    EXPECT_NEAR(Actual, Expected, 0.5 * Unit);
}

// Columns whose points lie at the snapped angle, at half the inner radius.
std::vector<int> InnerColumns(int Step) { return {0, 6 * Step, 7 * Step, 8 * Step}; }

TEST_F(Ring, Row0) {
    const Grid G{Settings{.Type = 1}};
    struct Key {
        int Col;
        double X, Z;
        bool Snapped;  // at SnapAngle, one full turn: Y is the sine residue
    };
    const Key Keys[] = {
        {0, HalfInner, Bottom, true}, {4, 1.0, Bottom, false}, {8, 1.0, Bottom, false},
        {12, 1.0, 1.0, false},        {16, 1.0, 1.0, false},   {20, Inner, 1.0, false},
        {24, HalfInner, 1.0, true},   {28, HalfInner, 1.0, true}, {32, HalfInner, Bottom, true},
    };
    for (const Key& K : Keys) {
        SCOPED_TRACE(testing::Message() << "column " << K.Col);
        const TDbl3D& V = G.At(0, K.Col);
        EXPECT_SAME_DOUBLE(V.X, K.X);
        EXPECT_SAME_DOUBLE(V.Z, K.Z);
        if (K.Snapped)
            EXPECT_NEAR(V.Y, -1.032e-16, 0.0005e-16);
        else
            EXPECT_SAME_DOUBLE(V.Y, 0.0);
    }
    // The copying fill: columns 1 to 3 repeat column 0, 29 to 31 column 28.
    for (int Col : {1, 2, 3}) EXPECT_SAME_VERTEX(G.At(0, Col), G.At(0, 0)) << "column " << Col;
    for (int Col : {29, 30, 31}) EXPECT_SAME_VERTEX(G.At(0, Col), G.At(0, 28)) << "column " << Col;
}

TEST_F(Ring, Row1) {
    const Grid G{Settings{.Type = 1}};
    constexpr double InX = 0.389193346372865, InY = 0.161209162453010;
    constexpr double OutX = 0.979301381651452, OutY = 0.194795156202460;
    const double Keys[9][3] = {
        {InX, InY, Bottom},  {OutX, OutY, Bottom}, {OutX, OutY, Bottom},
        {OutX, OutY, 1.0},   {OutX, OutY, 1.0},    {0.826330905536580, 0.164367436659258, 1.0},
        {InX, InY, 1.0},     {InX, InY, 1.0},      {InX, InY, Bottom},
    };
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(testing::Message() << "column " << 4 * k);
        const TDbl3D& V = G.At(1, 4 * k);
        ExpectDigits15(V.X, Keys[k][0]);
        ExpectDigits15(V.Y, Keys[k][1]);
        EXPECT_SAME_DOUBLE(V.Z, Keys[k][2]);
    }
    // Repeated key points are the same vertex, so their stored bits agree.
    EXPECT_SAME_VERTEX(G.At(1, 4), G.At(1, 8));
    for (int Col : {24, 28}) {
        EXPECT_SAME_DOUBLE(G.At(1, Col).X, G.At(1, 0).X);
        EXPECT_SAME_DOUBLE(G.At(1, Col).Y, G.At(1, 0).Y);
    }
}

// Before the first row: half the inner radius and the rows per snap group.
// In each row: SnapAngle in units of the row step 2*pi/32 is n, one full turn
// plus the nearest even row.
TEST_F(Ring, SnapAngleOn33Rows) {
    const int N[32] = {32, 34, 34, 36, 36, 38, 38, 40, 40, 42, 42, 44, 44, 46, 46, 48,
                       48, 50, 50, 52, 52, 54, 54, 56, 56, 58, 58, 60, 60, 62, 62, 64};
    auto Buffer = std::make_unique<TGridBuffer>();
    qelt::GenerationState S = DefaultState(Buffer.get());
    qelt::RingProfile.Prepare(S);
    EXPECT_SAME_DOUBLE(S.HalfInnerRadius, HalfInner);
    EXPECT_EQ(S.SnapRows, 2);
    const double RowStep = std::numbers::pi / 16;
    for (int Row = 0; Row < 32; ++Row) {
        S.RowIndex = Row;
        qelt::RingProfile.PlaceRow(S);
        EXPECT_EQ(std::lround(S.SnapAngle / RowStep), N[Row]) << "row " << Row;
        if (Row == 0) ExpectDigits15(S.SnapAngle, 6.28318530717959);
        if (Row == 1) ExpectDigits15(S.SnapAngle, 6.67588438887831);
    }
}

TEST_F(Ring, SnapRowsPerGridSize) {
    struct Case {
        int Step, SnapRows;
    };
    for (const Case C : {Case{4, 2}, Case{2, 4}, Case{1, 4}}) {
        qelt::GenerationState S{};
        S.Step = C.Step;
        S.InnerRadius = Inner;
        qelt::RingProfile.Prepare(S);
        EXPECT_EQ(S.SnapRows, C.SnapRows) << "Step " << C.Step;
    }
}

// Rows whose index rounds to the same multiple r of SnapRows (a tie going
// upward) share their inner points bit for bit; the first and the last rows
// form the groups r = 0 and r = RowCount - 1, one turn apart.
TEST_F(Ring, GroupsOfSharedInnerPoints) {
    struct Case {
        int AspectRate, SnapRows;
    };
    for (const Case C : {Case{0, 2}, Case{1, 4}, Case{2, 4}}) {
        SCOPED_TRACE(testing::Message() << "Aspect rate " << C.AspectRate);
        const Grid G{Settings{.Type = 1, .AspectRate = C.AspectRate}};
        const int Turn = G.Rows() - 1;
        const int Step = G.Step();
        int GroupStart = 0;
        std::vector<int> Representatives;  // first row of each group
        for (int Row = 0; Row < Turn; ++Row) {
            const int R = C.SnapRows * ((Row + C.SnapRows / 2) / C.SnapRows);
            if (Row == 0 || R != C.SnapRows * ((Row - 1 + C.SnapRows / 2) / C.SnapRows)) {
                GroupStart = Row;
                Representatives.push_back(Row);
            }
            for (int Col : InnerColumns(Step)) {
                EXPECT_SAME_VERTEX(G.At(Row, Col), G.At(GroupStart, Col))
                    << "row " << Row << " column " << Col << " vs row " << GroupStart;
                EXPECT_SAME_DOUBLE(G.At(Row, Col).X, G.At(Row, 0).X);
                EXPECT_SAME_DOUBLE(G.At(Row, Col).Y, G.At(Row, 0).Y);
            }
            // The inner points lie at the angle of row r.
            const double Angle = 2 * std::numbers::pi * R / Turn;
            EXPECT_NEAR(G.At(Row, 0).X, HalfInner * std::cos(Angle), 1e-15) << "row " << Row;
            EXPECT_NEAR(G.At(Row, 0).Y, HalfInner * std::sin(Angle), 1e-15) << "row " << Row;
            // Where r is the row itself, column 5*Step lies on the same ray at
            // twice the distance.
            if (R == Row) {
                EXPECT_NEAR(G.At(Row, 5 * Step).X, 2 * G.At(Row, 0).X, 1e-15) << "row " << Row;
                EXPECT_NEAR(G.At(Row, 5 * Step).Y, 2 * G.At(Row, 0).Y, 1e-15) << "row " << Row;
            }
        }
        EXPECT_EQ(Representatives.size(), static_cast<std::size_t>(Turn / C.SnapRows + 1));
        for (std::size_t a = 0; a < Representatives.size(); ++a)
            for (std::size_t b = a + 1; b < Representatives.size(); ++b)
                EXPECT_NE(std::memcmp(&G.At(Representatives[a], 0), &G.At(Representatives[b], 0),
                                      sizeof(TDbl3D)),
                          0)
                    << "rows " << Representatives[a] << " and " << Representatives[b];
    }
}

// One and two full turns are part of the snapped angle, so the inner points
// of row 0 and row 31 carry different sine residues.
TEST_F(Ring, FullTurnsLeaveTheirResidue) {
    const Grid G{Settings{.Type = 1}};
    EXPECT_SAME_DOUBLE(G.At(31, 0).X, HalfInner);
    EXPECT_NEAR(G.At(31, 0).Y, -2.06e-16, 0.005e-16);
    EXPECT_SAME_DOUBLE(G.At(32, 0).Y, G.At(0, 0).Y);
}

// Count shapes only the outer face: key columns Step to 4*Step and, in the
// copying fill, the columns after them up to 5*Step - 1.
TEST_F(Ring, CountMovesOnlyTheOuterFace) {
    const Grid Base{Settings{.Type = 1}};
    for (int Count : {0, 2, 5, -3}) {
        SCOPED_TRACE(testing::Message() << "Count " << Count);
        const Grid G{Settings{.Type = 1, .Count = Count}};
        for (int Row = 0; Row < G.Rows(); ++Row)
            for (int Col = 0; Col < G.Cols(); ++Col) {
                if (Col >= 4 && Col < 20) continue;
                EXPECT_SAME_VERTEX(G.At(Row, Col), Base.At(Row, Col))
                    << "row " << Row << " column " << Col;
            }
        // Row 4 has an outer radius of its own for each of these counts.
        for (int Col = 4; Col <= 16; Col += 4)
            EXPECT_NE(std::memcmp(&G.At(4, Col), &Base.At(4, Col), sizeof(TDbl3D)), 0)
                << "column " << Col;
    }
}

// Depth 127 puts the inner radius on the axis, deeper depths beyond it.
TEST_F(Ring, DepthMovesTheInnerFaceThroughTheAxis) {
    const Grid OnAxis{Settings{.Type = 1, .Depth = 127.0}};
    for (int Row = 0; Row < OnAxis.Rows(); ++Row)
        for (int Col : {0, 20, 24, 28, 32}) {
            EXPECT_EQ(OnAxis.At(Row, Col).X, 0.0) << "row " << Row << " column " << Col;
            EXPECT_EQ(OnAxis.At(Row, Col).Y, 0.0) << "row " << Row << " column " << Col;
        }
    // Depth 254: InnerRadius -1, so row 0 has its points at the opposite angle.
    const Grid Beyond{Settings{.Type = 1, .Depth = 254.0}};
    EXPECT_SAME_DOUBLE(Beyond.At(0, 0).X, -0.5);
    EXPECT_GT(Beyond.At(0, 0).Y, 0.0);
    EXPECT_SAME_DOUBLE(Beyond.At(0, 20).X, -1.0);
}

TEST_F(Ring, ClosedGrid) { ExpectClosedGrids(1); }

}  // namespace
