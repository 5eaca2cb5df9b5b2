// The generation state of one Execute call and the procedures that work on
// it: the row station, vertex placement, the fill and the four profiles.
#pragma once

#include <bit>
#include <cstdint>

#include "X87.h"
#include "uCSType.h"

namespace qelt {

// Extended-precision constants, bit for bit.
constexpr long double Pi = 0xC.90FDAA22168C235p-2L;             // 4000 C90FDAA22168C235
constexpr long double TwoPi = 0xC.90FDAA22168C235p-1L;          // 4001 C90FDAA22168C235
constexpr long double WallThickness = 0xA.142850A142850A1p-7L;  // 3FFB A142850A142850A1

// Single-precision constants of the depth and angle formulas; they enter the
// extended arithmetic exactly.
constexpr float DepthScale = 127.0f;  // 42FE0000
constexpr float Two = 2.0f;           // 40000000
constexpr float One = 1.0f;           // 3F800000

constexpr double BottomHeight = -0x1.FCp-1;          // -127/128, BFEFC00000000000
constexpr double TopHeight = 0x1p+0;                 // 1.0, 3FF0000000000000
constexpr double TubeRadius = 0x1.42850A142850Ap-5;  // nearest 5/127, 3FA42850A142850A

// Cosine and sine of one angle, as the x87 instructions give them.
struct CosSin {
    long double Cos;
    long double Sin;
};

// Cosines and sines that several vertices or rows share, kept with the bits
// of their angle; the x87 instructions give the same result for the same
// argument, so a kept value is that angle's.
// - Each row's RowAngle, for all the row's vertices, and also for the lobe
//   cosine of an earlier row whose LobeAngle is that same angle (with
//   several lobes, row i's LobeAngle is row Count*i's RowAngle while that
//   row lies within the turn).
// - The last other angle a vertex was placed at: the ring's SnapAngle,
//   which a group of rows shares.
struct AngleCache {
    CosSin RowTrig[GridMaxRows];
    bool RowTrigKnown[GridMaxRows] = {};
    const CosSin* Row = nullptr;  // the current row's entry
    std::uint64_t RowBits = 0;    // and its angle
    CosSin Other = {};
    std::uint64_t OtherBits = 0;
    bool OtherKnown = false;
};

// Forgets every kept cosine and sine. The table is indexed by row, and the
// rows of another grid size stand at other angles, so a generation starts
// with none known.
inline void Forget(AngleCache& Cache) {
    for (bool& Known : Cache.RowTrigKnown) Known = false;
    Cache.Row = nullptr;
    Cache.RowBits = 0;
    Cache.OtherBits = 0;
    Cache.OtherKnown = false;
}

// Cosine and sine of Angle, the RowAngle of row Row.
inline const CosSin& RowCosSin(AngleCache& Cache, std::int32_t Row, double Angle) {
    if (!Cache.RowTrigKnown[Row]) {
        Cache.RowTrig[Row] = {rtl::Cos(Angle), rtl::Sin(Angle)};
        Cache.RowTrigKnown[Row] = true;
    }
    return Cache.RowTrig[Row];
}

// Cosine and sine of Angle: the kept ones when it is an angle kept.
inline const CosSin& CosSinOf(AngleCache& Cache, double Angle) {
    const auto Bits = std::bit_cast<std::uint64_t>(Angle);
    if (Cache.Row != nullptr && Cache.RowBits == Bits) return *Cache.Row;
    if (!Cache.OtherKnown || Cache.OtherBits != Bits) {
        Cache.OtherBits = Bits;
        Cache.Other = {rtl::Cos(Angle), rtl::Sin(Angle)};
        Cache.OtherKnown = true;
    }
    return Cache.Other;
}

// The tube's points per row in the largest grid size: 8 * Step for Step 4.
constexpr int MaxTubePoints = 32;

// A point of the tube's circle relative to its centre, the same in every
// row: the cosine of its TubeAngle times TubeRadius, kept extended for the
// sum with the row's centre, and the sine times TubeRadius as the double
// height.
struct TubePoint {
    long double Radial;
    double Height;
};

// The working state of one generation.
struct GenerationState {
    TGridBuffer* Buffer;
    std::int32_t RowIndex;  // row being computed
    std::int32_t RowCount;
    std::int32_t ColCount;
    std::int32_t Step;      // columns between key columns: 4, 2 or 1
    double HalfDepth;       // amplitude of the lobes
    double MeanRadius;      // midway between 1 and InnerRadius
    double InnerRadius;     // smallest outer radius
    double LobeAngle;       // argument of the lobe cosine of the current row
    double OuterRadius;     // outer radius of the current row
    double RowAngle;        // angle of the current row around the axis
    // Ring profile.
    double HalfInnerRadius;
    std::int32_t SnapRows;  // consecutive rows sharing one SnapAngle
    double SnapAngle;       // angle of the current row's inner points
    // Band profile.
    double InnerWallRadius;
    // Tube profile: the circle's points, one for each of 8 * Step columns.
    TubePoint TubeCircle[MaxTubePoints];
    // Cosines and sines shared by several vertices or rows.
    AngleCache Angles;
};

// Sets LobeAngle, OuterRadius and RowAngle for RowIndex.
void DefStart(GenerationState& S);

// Writes vertex (RowIndex, Col): Radius at the angle whose cosine and sine
// Trig holds, around the axis, at Height.
inline void drzSet(GenerationState& S, std::int32_t Col, const CosSin& Trig, double Radius,
                   double Height) {
    TDbl3D& V = S.Buffer->Grid[S.RowIndex][Col];
    V.X = static_cast<double>(Trig.Cos * Radius);
    V.Y = static_cast<double>(Trig.Sin * Radius);
    V.Z = Height;
}

// Writes vertex (RowIndex, Col): Radius at Angle around the axis, at Height.
// Inline, like the cache lookup, so that a profile placing a row keeps the
// cosine and sine at hand instead of calling out for every vertex.
inline void drzSet(GenerationState& S, std::int32_t Col, double Angle, double Radius,
                   double Height) {
    drzSet(S, Col, CosSinOf(S.Angles, Angle), Radius, Height);
}

// Sets the columns between the key columns of the current row.
void DefEnd(GenerationState& S);

// A profile's part of the row loop: what it computes once per generation
// and the vertices it places in each row.
struct Profile {
    void (*Prepare)(GenerationState&);   // before the first row, or null
    void (*PlaceRow)(GenerationState&);  // after DefStart, in column order
    bool Closed;                         // column 8*Step copies column 0
    bool Filled;                         // DefEnd completes the row
};

extern const Profile SolidBodyProfile;  // Type 0 and every value outside 1 to 3
extern const Profile RingProfile;       // Type 1
extern const Profile BandProfile;       // Type 2
extern const Profile TubeProfile;       // Type 3

}  // namespace qelt
