// DefEnd: the columns strictly between neighbouring key columns of a row.
#include "QeltGrid.h"

#include <cstring>

#include "Qelt.h"

namespace qelt {

void DefEnd(GenerationState& S) {
    const std::int32_t K = S.Step;
    if (K <= 1) return;  // every column is a key column
    TDbl3D* Row = S.Buffer->Grid[S.RowIndex];
    // Step is 2 or 4 here, so dividing by it only scales the exponent, and
    // scaling commutes with rounding: ((K - j) * a + j * b) / K is, bit for
    // bit, (K - j) / K * a + j / K * b. The weights 1/4, 1/2 and 3/4 are
    // exact and so are their products with a double, as those with the
    // integer weights are; the sum is rounded once either way. This spares
    // the x87 divide and a multiplication in each coordinate.
    const long double Reciprocal = 1.0L / K;
    // Between two equal key vertices the interpolation gives the start
    // itself, bit for bit: (K - j) * a + j * a is exactly K * a, and K * a / K
    // exactly a, signs of zeros included. Such segments are copied.
    bool Copy[8];
    for (std::int32_t Segment = 0; Segment < 8; ++Segment)
        Copy[Segment] = SetupCrystallized ||
                        std::memcmp(&Row[Segment * K], &Row[(Segment + 1) * K], sizeof(TDbl3D)) == 0;
    // No inner column is the source of another, so the columns can be
    // written in any order: by offset j first, so that each pair of weights
    // is formed once.
    for (std::int32_t j = 1; j < K; ++j) {
        const long double WeightA = (K - j) * Reciprocal;
        const long double WeightB = j * Reciprocal;
        for (std::int32_t Segment = 0; Segment < 8; ++Segment) {
            const TDbl3D& A = Row[Segment * K];
            const TDbl3D& B = Row[(Segment + 1) * K];
            TDbl3D& V = Row[Segment * K + j];
            if (Copy[Segment]) {
                std::memcpy(&V, &A, sizeof(TDbl3D));
                continue;
            }
            // Products and sum stay extended; one rounding at the store.
            V.X = static_cast<double>(WeightA * A.X + WeightB * B.X);
            V.Y = static_cast<double>(WeightA * A.Y + WeightB * B.Y);
            V.Z = static_cast<double>(WeightA * A.Z + WeightB * B.Z);
        }
    }
}

}  // namespace qelt
