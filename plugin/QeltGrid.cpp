// Execute: header, grid size, depth-derived quantities, the row loop shared
// by every profile, the row station, vertex placement and the last-row copy.
//
// All arithmetic runs in the x87 extended format; a value is rounded to
// double exactly where it is stored into a double of the state or the grid.
#include "QeltGrid.h"

#include <bit>
#include <cstring>

#include "Qelt.h"
#include "X87.h"

namespace qelt {

namespace {

struct GridSize {
    std::int32_t RowCount, ColCount, Step;
};

GridSize GridSizeFor(std::int32_t AspectRate) {
    switch (AspectRate) {
    case 1: return {65, 17, 2};
    case 2: return {129, 9, 1};
    default: return {33, 33, 4};
    }
}

const Profile& ProfileFor(std::int32_t Type) {
    switch (Type) {
    case 1: return RingProfile;
    case 2: return BandProfile;
    case 3: return TubeProfile;
    default: return SolidBodyProfile;
    }
}

void CopyVertex(TDbl3D& To, const TDbl3D& From) { std::memcpy(&To, &From, sizeof(TDbl3D)); }

// The solid body: from the axis at the bottom out to the outer wall, up it,
// and back in to the axis at the top.
void PlaceSolidBodyRow(GenerationState& S) {
    const std::int32_t K = S.Step;
    drzSet(S, 0 * K, S.RowAngle, 0.0, BottomHeight);
    drzSet(S, 1 * K, S.RowAngle, S.InnerRadius, BottomHeight);
    drzSet(S, 2 * K, S.RowAngle, S.OuterRadius, BottomHeight);
    drzSet(S, 3 * K, S.RowAngle, S.OuterRadius, BottomHeight);
    drzSet(S, 4 * K, S.RowAngle, S.OuterRadius, TopHeight);
    drzSet(S, 5 * K, S.RowAngle, S.OuterRadius, TopHeight);
    drzSet(S, 6 * K, S.RowAngle, S.InnerRadius, TopHeight);
    drzSet(S, 7 * K, S.RowAngle, S.InnerRadius, TopHeight);
    drzSet(S, 8 * K, S.RowAngle, 0.0, TopHeight);
}

}  // namespace

const Profile SolidBodyProfile = {nullptr, PlaceSolidBodyRow, false, true};

namespace {

// The share of a full turn at which row Row stands: exact, since the row
// count less one is 32, 64 or 128.
long double TurnsOf(const GenerationState& S, std::int32_t Row) {
    return static_cast<long double>(Row) / static_cast<long double>(S.RowCount - 1);
}

double RowAngleOf(const GenerationState& S, std::int32_t Row) {
    return static_cast<double>(TurnsOf(S, Row) * Two * Pi);
}

// The cosine of LobeAngle; where it is the RowAngle of a computed row, the
// one kept for that row.
long double LobeCos(GenerationState& S) {
    const std::int64_t Row = std::int64_t{S.RowIndex} * SetupCount;
    if (Row >= 0 && Row <= S.RowCount - 2) {
        const double Angle = RowAngleOf(S, static_cast<std::int32_t>(Row));
        if (std::bit_cast<std::uint64_t>(Angle) == std::bit_cast<std::uint64_t>(S.LobeAngle))
            return RowCosSin(S.Angles, static_cast<std::int32_t>(Row), Angle).Cos;
    }
    return rtl::Cos(S.LobeAngle);
}

}  // namespace

void DefStart(GenerationState& S) {
    S.LobeAngle = static_cast<double>(TurnsOf(S, S.RowIndex) * SetupCount * Two * Pi);
    S.OuterRadius = static_cast<double>(LobeCos(S) * S.HalfDepth + S.MeanRadius);
    S.RowAngle = RowAngleOf(S, S.RowIndex);
    S.Angles.Row = &RowCosSin(S.Angles, S.RowIndex, S.RowAngle);
    S.Angles.RowBits = std::bit_cast<std::uint64_t>(S.RowAngle);
}

namespace {

// The state of the current generation. Static, like the path string and the
// reader's buffers: generations never overlap, and a host thread's stack
// need not hold its 5.5 KiB. Set at compile time: nothing runs for it when
// the library is loaded.
constinit GenerationState State{};

}  // namespace

void Execute(TGridBuffer* Buffer) noexcept {
    GenerationState& S = State;
    // Each generation sets every member before it reads it, but for the kept
    // cosines and sines: those of the generation before are forgotten.
    Forget(S.Angles);
    S.Buffer = Buffer;

    // Kind is the host's for a Type outside 0 to 3.
    if (SetupType == 0)
        Buffer->Kind = 0;
    else if (SetupType >= 1 && SetupType <= 3)
        Buffer->Kind = 1;

    const GridSize Size = GridSizeFor(SetupAspectRate);
    Buffer->RowCount = Size.RowCount;
    Buffer->ColCount = Size.ColCount;
    S.Step = Size.Step;
    S.RowCount = Buffer->RowCount;
    S.ColCount = Buffer->ColCount;

    const long double Depth = SetupDepth;
    S.HalfDepth = static_cast<double>(Depth / DepthScale / Two);
    S.MeanRadius = static_cast<double>(One - static_cast<long double>(S.HalfDepth));
    // The quotient is formed afresh and stays extended up to the subtraction.
    S.InnerRadius = static_cast<double>(One - Depth / DepthScale);

    const Profile& P = ProfileFor(SetupType);
    if (P.Prepare != nullptr) P.Prepare(S);
    for (S.RowIndex = 0; S.RowIndex <= S.RowCount - 2; ++S.RowIndex) {
        DefStart(S);
        P.PlaceRow(S);
        if (P.Closed) CopyVertex(Buffer->Grid[S.RowIndex][8 * S.Step], Buffer->Grid[S.RowIndex][0]);
        if (P.Filled) DefEnd(S);
    }

    // The turn closes on row 0, filled columns included.
    for (std::int32_t Col = 0; Col < S.ColCount; ++Col)
        CopyVertex(Buffer->Grid[S.RowCount - 1][Col], Buffer->Grid[0][Col]);
}

}  // namespace qelt
