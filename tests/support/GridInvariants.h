// What every generation leaves in the host's buffer, whatever the settings:
// a header of one of the three grid sizes, finite vertices, a closed turn,
// and every byte outside the header fields and the used vertices untouched.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "uCSType.h"

namespace qelt_test {

constexpr std::size_t RowBytes = sizeof(TDbl3D[GridRowSlots]);
constexpr std::size_t GridOffset = offsetof(TGridBuffer, Grid);

inline std::int32_t Int32At(const unsigned char* Buffer, std::size_t Offset) {
    std::int32_t V;
    std::memcpy(&V, Buffer + Offset, sizeof V);
    return V;
}

inline const unsigned char* VertexAt(const unsigned char* Buffer, int Row, int Col) {
    return Buffer + GridOffset + static_cast<std::size_t>(Row) * RowBytes +
           static_cast<std::size_t>(Col) * sizeof(TDbl3D);
}

inline bool AllPattern(const unsigned char* From, const unsigned char* To, unsigned char Pattern) {
    // Compared a block at a time: these ranges cover most of the buffer.
    unsigned char Block[4096];
    std::memset(Block, Pattern, sizeof Block);
    while (From < To) {
        const std::size_t N = std::min(sizeof Block, static_cast<std::size_t>(To - From));
        if (std::memcmp(From, Block, N) != 0) return false;
        From += N;
    }
    return true;
}

// An empty text when Buffer (Size bytes, filled with Pattern before the
// generation) holds a complete grid; otherwise what is wrong with it.
inline std::string GridFaults(const unsigned char* Buffer, std::size_t Size, unsigned char Pattern) {
    const unsigned char Kind = Buffer[offsetof(TGridBuffer, Kind)];
    const int Rows = Int32At(Buffer, offsetof(TGridBuffer, RowCount));
    const int Cols = Int32At(Buffer, offsetof(TGridBuffer, ColCount));
    if (!((Rows == 33 && Cols == 33) || (Rows == 65 && Cols == 17) || (Rows == 129 && Cols == 9)))
        return "the header names no grid size";
    if (Kind != 0 && Kind != 1 && Kind != Pattern) return "Kind is neither 0, 1 nor the host's";
    const std::size_t Used = GridBufferBytes(Rows, Cols);
    if (Used > Size) return "the grid is larger than the buffer";
    if (!AllPattern(Buffer + 1, Buffer + 4, Pattern)) return "bytes 1 to 3 were written";
    if (!AllPattern(Buffer + 12, Buffer + GridOffset, Pattern)) return "bytes 12 to 431 were written";

    const std::size_t UsedRowBytes = static_cast<std::size_t>(Cols) * sizeof(TDbl3D);
    for (int Row = 0; Row < Rows; ++Row) {
        const unsigned char* RowStart = VertexAt(Buffer, Row, 0);
        const unsigned char* RowEnd = Row + 1 < Rows ? RowStart + RowBytes : Buffer + Size;
        if (!AllPattern(RowStart + UsedRowBytes, RowEnd, Pattern))
            return "a slot beyond ColCount or a row beyond RowCount was written";
        for (int Col = 0; Col < Cols; ++Col) {
            double V[3];
            std::memcpy(V, VertexAt(Buffer, Row, Col), sizeof V);
            for (const double C : V)
                if (!std::isfinite(C))
                    return "vertex " + std::to_string(Row) + "," + std::to_string(Col) +
                           " is not finite";
        }
    }
    if (std::memcmp(VertexAt(Buffer, Rows - 1, 0), VertexAt(Buffer, 0, 0), UsedRowBytes) != 0)
        return "the last row differs from row 0";
    if (Kind == 1) {
        const int Last = Cols - 1;  // column 8*Step
        for (int Row = 0; Row < Rows; ++Row)
            if (std::memcmp(VertexAt(Buffer, Row, Last), VertexAt(Buffer, Row, 0), sizeof(TDbl3D)) != 0)
                return "the profile of row " + std::to_string(Row) + " does not close";
    }
    return {};
}

}  // namespace qelt_test
