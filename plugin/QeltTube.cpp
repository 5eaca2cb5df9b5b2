// The tube: in each row a circle of radius TubeRadius centred at height 0,
// its outermost point on the lobed outline. Every column is placed here.
#include "QeltGrid.h"

#include "X87.h"

namespace qelt {

namespace {

// The circle's points lie at the same TubeAngle in every row, and only
// the centre moves: each point's offset from the centre is formed once per
// generation.
void PrepareTube(GenerationState& S) {
    const std::int32_t Points = 8 * S.Step;
    for (std::int32_t j = 0; j < Points; ++j) {
        const long double TubeAngle = TwoPi / Points * j;  // extended, never stored
        S.TubeCircle[j] = {rtl::Cos(TubeAngle) * TubeRadius,
                           static_cast<double>(rtl::Sin(TubeAngle) * TubeRadius)};
    }
}

void PlaceTubeRow(GenerationState& S) {
    const std::int32_t Points = 8 * S.Step;
    const long double Centre = static_cast<long double>(S.OuterRadius) - TubeRadius;
    // Every point of the row lies at RowAngle: its cosine and sine are
    // looked up once and stay in registers for the whole circle.
    const CosSin Row = CosSinOf(S.Angles, S.RowAngle);
    for (std::int32_t j = 0; j < Points; ++j) {
        const TubePoint& Point = S.TubeCircle[j];
        // Grouped so that column 0's radius is OuterRadius itself.
        const double Radius = static_cast<double>(Point.Radial + Centre);
        drzSet(S, j, Row, Radius, Point.Height);
    }
}

}  // namespace

const Profile TubeProfile = {PrepareTube, PlaceTubeRow, true, false};

}  // namespace qelt
