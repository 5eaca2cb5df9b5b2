// The tube: in each row a circle of radius TubeRadius centred at height 0,
// its outermost point on the lobed outline. Every column is placed here.
#include "QeltGrid.h"

#include "X87.h"

namespace qelt {

namespace {

void PlaceTubeRow(GenerationState& S) {
    const std::int32_t Points = 8 * S.Step;
    const long double Centre = static_cast<long double>(S.OuterRadius) - TubeRadius;
    for (std::int32_t j = 0; j < Points; ++j) {
        const long double TubeAngle = TwoPi / Points * j;
        // Grouped so that column 0's radius is OuterRadius itself.
        const double Radius = static_cast<double>(rtl::Cos(TubeAngle) * TubeRadius + Centre);
        const double Height = static_cast<double>(rtl::Sin(TubeAngle) * TubeRadius);
        drzSet(S, j, S.RowAngle, Radius, Height);
    }
}

}  // namespace

const Profile TubeProfile = {nullptr, PlaceTubeRow, true, false};

}  // namespace qelt
