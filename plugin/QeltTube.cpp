// The tube: in each row a circle of radius TubeRadius centred at height 0,
// its outermost point on the lobed outline. Every column is placed here.
#include "QeltGrid.h"

#include "X87.h"

namespace qelt {

namespace {

// The circle's points lie at the same TubeAngle in every row: their cosine
// and sine are taken in the first row and kept for the others.
void SetTubeCosSin(GenerationState& S, std::int32_t Points) {
    for (std::int32_t j = 0; j < Points; ++j) {
        const long double TubeAngle = TwoPi / Points * j;  // extended, never stored
        S.TubeCosSin[j] = {rtl::Cos(TubeAngle), rtl::Sin(TubeAngle)};
    }
    S.TubePoints = Points;
}

void PlaceTubeRow(GenerationState& S) {
    const std::int32_t Points = 8 * S.Step;
    if (S.TubePoints != Points) SetTubeCosSin(S, Points);
    const long double Centre = static_cast<long double>(S.OuterRadius) - TubeRadius;
    for (std::int32_t j = 0; j < Points; ++j) {
        const CosSin& Tube = S.TubeCosSin[j];
        // Grouped so that column 0's radius is OuterRadius itself.
        const double Radius = static_cast<double>(Tube.Cos * TubeRadius + Centre);
        const double Height = static_cast<double>(Tube.Sin * TubeRadius);
        drzSet(S, j, S.RowAngle, Radius, Height);
    }
}

}  // namespace

const Profile TubeProfile = {nullptr, PlaceTubeRow, true, false};

}  // namespace qelt
