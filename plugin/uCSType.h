// The memory the host shares with the library: its reference to the
// settings file and its output buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "uDbl3D.h"

// The host's location whose first field points to the settings file's path,
// zero-terminated UTF-16; the pointer may be null. Only that field is read.
struct TSettingsFileRef {
    const char16_t* SettingsPath;
};

// Vertex slots in every row of the grid, whatever the column count.
constexpr int GridRowSlots = 257;
// The most rows any grid size has.
constexpr int GridMaxRows = 129;

// The host's output buffer. Only Kind, RowCount, ColCount and the used
// vertices are ever written; the reserved bytes belong to the host.
struct TGridBuffer {
    std::uint8_t Kind;             // 0: solid body; 1: closed profile
    std::uint8_t HostReserved1[3];
    std::int32_t RowCount;
    std::int32_t ColCount;
    std::uint8_t HostReserved2[420];
    TDbl3D Grid[GridMaxRows][GridRowSlots];
};

static_assert(offsetof(TGridBuffer, Kind) == 0);
static_assert(offsetof(TGridBuffer, RowCount) == 4);
static_assert(offsetof(TGridBuffer, ColCount) == 8);
static_assert(offsetof(TGridBuffer, Grid) == 432);
static_assert(sizeof(TDbl3D[GridRowSlots]) == 6168);

// Bytes of the buffer that a grid of RowCount rows and ColCount columns
// reaches: up to and including its last used vertex.
constexpr std::size_t GridBufferBytes(int RowCount, int ColCount) {
    return offsetof(TGridBuffer, Grid) +
           static_cast<std::size_t>(RowCount - 1) * sizeof(TDbl3D[GridRowSlots]) +
           static_cast<std::size_t>(ColCount) * sizeof(TDbl3D);
}

static_assert(GridBufferBytes(33, 33) == 198'600);
static_assert(GridBufferBytes(65, 17) == 395'592);
static_assert(GridBufferBytes(129, 9) == 790'152);

// The largest buffer any settings need.
constexpr std::size_t GridBufferMaxBytes = GridBufferBytes(129, 9);
