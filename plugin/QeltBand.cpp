// The band: a rectangular cross-section whose inner wall lies WallThickness
// inside the lobed outline, along the radius of each row.
#include "QeltGrid.h"

namespace qelt {

namespace {

void PlaceBandRow(GenerationState& S) {
    S.InnerWallRadius =
        static_cast<double>(static_cast<long double>(S.OuterRadius) - WallThickness);
    const std::int32_t K = S.Step;
    drzSet(S, 0 * K, S.RowAngle, S.InnerWallRadius, BottomHeight);
    drzSet(S, 1 * K, S.RowAngle, S.InnerWallRadius, BottomHeight);
    drzSet(S, 2 * K, S.RowAngle, S.OuterRadius, BottomHeight);
    drzSet(S, 3 * K, S.RowAngle, S.OuterRadius, BottomHeight);
    drzSet(S, 4 * K, S.RowAngle, S.OuterRadius, TopHeight);
    drzSet(S, 5 * K, S.RowAngle, S.OuterRadius, TopHeight);
    drzSet(S, 6 * K, S.RowAngle, S.InnerWallRadius, TopHeight);
    drzSet(S, 7 * K, S.RowAngle, S.InnerWallRadius, TopHeight);
}

}  // namespace

const Profile BandProfile = {nullptr, PlaceBandRow, true, true};

}  // namespace qelt
