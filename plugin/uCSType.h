// The memory the host shares with the library, TSettingsFileRef and
// TGridBuffer, as libQelt.h lays it out, and the library's own constant
// expressions over that layout.
#pragma once

#include <cstddef>

#include "libQelt.h"
#include "uDbl3D.h"

// Vertex slots in every row of the grid, whatever the column count.
constexpr int GridRowSlots = QELT_GRID_ROW_SLOTS;
// The most rows any grid size has.
constexpr int GridMaxRows = QELT_GRID_MAX_ROWS;

// Bytes of the buffer that a grid of RowCount rows and ColCount columns
// reaches: up to and including its last used vertex.
constexpr std::size_t GridBufferBytes(int RowCount, int ColCount) {
    return offsetof(TGridBuffer, Grid) +
           static_cast<std::size_t>(RowCount - 1) * sizeof(TDbl3D[GridRowSlots]) +
           static_cast<std::size_t>(ColCount) * sizeof(TDbl3D);
}

static_assert(GridBufferBytes(33, 33) == QELT_GRID_BYTES_33X33);
static_assert(GridBufferBytes(65, 17) == QELT_GRID_BYTES_65X17);
static_assert(GridBufferBytes(129, 9) == QELT_GRID_BYTES_129X9);

// The largest buffer any settings need.
constexpr std::size_t GridBufferMaxBytes = QELT_GRID_BYTES_MAX;
