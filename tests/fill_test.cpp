// The fill between key columns, in copying and interpolating mode.
#include <cmath>

#include "GridFixture.h"

using namespace qelt_test;

namespace {

// Every test sets the generator's settings; the fixture restores them.
using Fill = RestoresSettings;

constexpr double M = 0.84251968503937;  // InnerRadius at Depth 20
constexpr double B = -0.9921875;        // BottomHeight

// Row 0 of the default solid body: X and Z of every column (Y is +0.0).
struct Column {
    double CopyX, CopyZ, LerpX, LerpZ;
};
const Column Row0[33] = {
    {0, B, 0, B},
    {0, B, 0.2106299212598425, B},
    {0, B, 0.421259842519685, B},
    {0, B, 0.6318897637795275, B},
    {M, B, M, B},
    {M, B, 0.8818897637795275, B},
    {M, B, 0.921259842519685, B},
    {M, B, 0.9606299212598425, B},
    {1, B, 1, B},
    {1, B, 1, B},
    {1, B, 1, B},
    {1, B, 1, B},
    {1, B, 1, B},
    {1, B, 1, -0.494140625},
    {1, B, 1, 0.00390625},
    {1, B, 1, 0.501953125},
    {1, 1, 1, 1},
    {1, 1, 1, 1},
    {1, 1, 1, 1},
    {1, 1, 1, 1},
    {1, 1, 1, 1},
    {1, 1, 0.9606299212598425, 1},
    {1, 1, 0.921259842519685, 1},
    {1, 1, 0.8818897637795275, 1},
    {M, 1, M, 1},
    {M, 1, M, 1},
    {M, 1, M, 1},
    {M, 1, M, 1},
    {M, 1, M, 1},
    {M, 1, 0.6318897637795275, 1},
    {M, 1, 0.421259842519685, 1},
    {M, 1, 0.2106299212598425, 1},
    {0, 1, 0, 1},
};

TEST_F(Fill, Row0OfTheSolidBodyInBothModes) {
    Settings Copying;
    Settings Interpolating;
    Interpolating.Crystallized = false;
    const Grid C{Copying};
    const Grid L{Interpolating};
    for (int Col = 0; Col < 33; ++Col) {
        SCOPED_TRACE(Col);
        ExpectVertex(C.At(0, Col), Row0[Col].CopyX, 0.0, Row0[Col].CopyZ);
        ExpectVertex(L.At(0, Col), Row0[Col].LerpX, 0.0, Row0[Col].LerpZ);
        // The last row is row 0 after the fill.
        EXPECT_SAME_VERTEX(C.At(32, Col), C.At(0, Col));
        EXPECT_SAME_VERTEX(L.At(32, Col), L.At(0, Col));
    }
}

// The weighted sum stays extended until the store: in double arithmetic
// column 5 would come out one unit in the last place higher.
TEST_F(Fill, InterpolationRoundsOnceAtTheStore) {
    Settings S;
    S.Depth = 109;
    S.Crystallized = false;
    const Grid G{S};
    EXPECT_SAME_DOUBLE(G.At(0, 4).X, 0.14173228346456693);
    EXPECT_SAME_DOUBLE(G.At(0, 8).X, 1.0);
    EXPECT_SAME_DOUBLE(G.At(0, 5).X, 0.3562992125984252);
    EXPECT_SAME_DOUBLE(G.At(0, 23).X, 0.3562992125984252);
}

// Every inner column of a segment lies on its chord: in copying mode it
// repeats the segment's start, in interpolating mode it is the weighted mean
// of start and end; between equal ends both give the end bit for bit.
TEST_F(Fill, InnerColumnsOfEveryRowAndGridSize) {
    for (std::int32_t AspectRate : {0, 1, 2}) {
        for (bool Crystallized : {true, false}) {
            Settings S;
            S.AspectRate = AspectRate;
            S.Crystallized = Crystallized;
            S.Count = 3;
            const Grid G{S};
            const int K = G.Step();
            for (int Row = 0; Row < G.Rows(); ++Row) {
                for (int Segment = 0; Segment < 8; ++Segment) {
                    const TDbl3D& A = G.At(Row, Segment * K);
                    const TDbl3D& E = G.At(Row, (Segment + 1) * K);
                    for (int j = 1; j < K; ++j) {
                        const TDbl3D& V = G.At(Row, Segment * K + j);
                        if (Crystallized || std::memcmp(&A, &E, sizeof(TDbl3D)) == 0) {
                            ASSERT_EQ(std::memcmp(&V, &A, sizeof(TDbl3D)), 0)
                                << "row " << Row << " column " << Segment * K + j;
                        } else {
                            const double t = double(j) / K;
                            EXPECT_NEAR(V.X, A.X + t * (E.X - A.X), 1e-15);
                            EXPECT_NEAR(V.Z, A.Z + t * (E.Z - A.Z), 1e-15);
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
