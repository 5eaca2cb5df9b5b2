// One vertex of the grid.
#pragma once

// Three little-endian IEEE 754 doubles; Z runs along the axis of the solid.
struct TDbl3D {
    double X;
    double Y;
    double Z;
};

static_assert(sizeof(TDbl3D) == 24, "a vertex is three packed doubles");
