// The ring: an outer face on the lobed outline, an inner face at half the
// smallest outer radius. The inner points of a group of rows share the angle
// of the row nearest them whose index is a multiple of SnapRows.
#include "QeltGrid.h"

namespace qelt {

namespace {

void PrepareRing(GenerationState& S) {
    S.HalfInnerRadius = static_cast<double>(static_cast<long double>(S.InnerRadius) / Two);
    const std::int32_t Quotient = 4 / S.Step;
    S.SnapRows = 2 * (Quotient == 4 ? 2 : Quotient);
}

// The angle is one full turn plus the angle of the snapped row; the turn is
// part of the value rounded and passed to the cosine and sine, so the inner
// vertices carry its last bits.
void SetSnapAngle(GenerationState& S) {
    const std::int32_t Group = (S.RowIndex + S.RowCount - 1 - S.SnapRows / 2) / S.SnapRows;
    const std::int32_t SnapRow = S.SnapRows * (Group + 1);
    S.SnapAngle = static_cast<double>(static_cast<long double>(SnapRow) /
                                      static_cast<long double>(S.RowCount - 1) * Two * Pi);
}

void PlaceRingRow(GenerationState& S) {
    SetSnapAngle(S);
    const std::int32_t K = S.Step;
    drzSet(S, 0 * K, S.SnapAngle, S.HalfInnerRadius, BottomHeight);
    drzSet(S, 1 * K, S.RowAngle, S.OuterRadius, BottomHeight);
    drzSet(S, 2 * K, S.RowAngle, S.OuterRadius, BottomHeight);
    drzSet(S, 3 * K, S.RowAngle, S.OuterRadius, TopHeight);
    drzSet(S, 4 * K, S.RowAngle, S.OuterRadius, TopHeight);
    drzSet(S, 5 * K, S.RowAngle, S.InnerRadius, TopHeight);
    drzSet(S, 6 * K, S.SnapAngle, S.HalfInnerRadius, TopHeight);
    drzSet(S, 7 * K, S.SnapAngle, S.HalfInnerRadius, TopHeight);
}

}  // namespace

const Profile RingProfile = {PrepareRing, PlaceRingRow, true, true};

}  // namespace qelt
