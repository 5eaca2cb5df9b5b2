// DefEnd: the columns strictly between neighbouring key columns of a row.
#include "QeltGrid.h"

#include <cstring>

#include "Qelt.h"

namespace qelt {

void DefEnd(GenerationState& S) {
    const std::int32_t K = S.Step;
    if (K <= 1) return;  // every column is a key column
    TDbl3D* Row = S.Buffer->Grid[S.RowIndex];
    for (std::int32_t Segment = 0; Segment < 8; ++Segment) {
        const TDbl3D& A = Row[Segment * K];
        const TDbl3D& B = Row[(Segment + 1) * K];
        for (std::int32_t j = 1; j < K; ++j) {
            TDbl3D& V = Row[Segment * K + j];
            if (SetupCrystallized) {
                std::memcpy(&V, &A, sizeof(TDbl3D));
                continue;
            }
            // Products, sum and quotient stay extended; one rounding at the store.
            const long double WeightA = K - j;
            const long double WeightB = j;
            const long double Divisor = K;
            V.X = static_cast<double>((WeightA * A.X + WeightB * B.X) / Divisor);
            V.Y = static_cast<double>((WeightA * A.Y + WeightB * B.Y) / Divisor);
            V.Z = static_cast<double>((WeightA * A.Z + WeightB * B.Z) / Divisor);
        }
    }
}

}  // namespace qelt
