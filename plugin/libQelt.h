/* libQelt: what a host needs to load the plug-in and call it.
 *
 * The host loads libQelt.so by path (dlopen), looks the three entry points
 * up by their plain names (dlsym) and calls them through the pointer types
 * below. Valid C11 and C++17 or later.
 *
 * - Texts the library hands out are zero-terminated UTF-16 constants in
 *   the library: the host neither writes nor frees them, and copies them
 *   if it needs them after unloading the library.
 * - The settings path is zero-terminated UTF-16. The library reads the
 *   path and the TSettingsFileRef only during the call; the host may free
 *   both as soon as PluginExecKQ4 returns.
 * - The output buffer belongs to the host. The library writes Kind,
 *   RowCount, ColCount and the used vertices, nothing else, and keeps no
 *   pointer to it.
 * - Generations must not overlap, from one thread or several.
 *   PluginNameKQ4 and PluginRgstKQ4 may be called at any time, from any
 *   thread.
 * - Call with the x87 unit in its default state (64-bit precision, round
 *   to nearest), as every Linux thread starts: the grid's bits depend on it.
 * - A generation uses at most 4 KiB of the calling thread's stack. On
 *   32-bit x86 the stack need only be 4-byte aligned at the call.
 * - On 32-bit x86 the entry points use stdcall (the callee removes its
 *   arguments); elsewhere the platform's one convention.
 */
#ifndef LIBQELT_H
#define LIBQELT_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h> /* char16_t, a 16-bit code unit; a keyword in C++ */
#endif

#if defined(__i386__)
#define QELT_STDCALL __attribute__((stdcall))
#else
#define QELT_STDCALL
#endif

/* The library is built with hidden visibility; these are its exports. */
#if defined(__GNUC__)
#define QELT_API __attribute__((visibility("default")))
#else
#define QELT_API
#endif

#ifdef __cplusplus
#define QELT_NOEXCEPT noexcept
#define QELT_STATIC_ASSERT(Condition, Text) static_assert(Condition, Text)
#else
#define QELT_NOEXCEPT
#define QELT_STATIC_ASSERT(Condition, Text) _Static_assert(Condition, Text)
#endif

/* Vertex slots in every row of the grid, whatever ColCount is. */
#define QELT_GRID_ROW_SLOTS 257
/* The most rows any grid has. */
#define QELT_GRID_MAX_ROWS 129

/* Bytes of the buffer each grid size reaches, up to and including its last
 * used vertex: the least buffer the settings' "Aspect rate" needs. */
#define QELT_GRID_BYTES_33X33 198600u /* "Aspect rate" other than 1 and 2 */
#define QELT_GRID_BYTES_65X17 395592u /* "Aspect rate" 1 */
#define QELT_GRID_BYTES_129X9 790152u /* "Aspect rate" 2 */
/* Enough for every setting, and what a host passes: a smaller buffer is
 * safe only while nothing can change the settings file between the host's
 * own reading of it and the call. */
#define QELT_GRID_BYTES_MAX QELT_GRID_BYTES_129X9

#ifdef __cplusplus
extern "C" {
#endif

/* One vertex: little-endian IEEE 754 doubles; Z runs along the solid's axis. */
typedef struct TDbl3D {
    double X;
    double Y;
    double Z;
} TDbl3D;

/* The host's location whose first field points to the settings file's
 * path; a null path gives the default settings. Only that field is read. */
typedef struct TSettingsFileRef {
    const char16_t* SettingsPath;
} TSettingsFileRef;

/* The host's output buffer, aligned for doubles. It need only be as large
 * as the grid the settings select (QELT_GRID_BYTES_*), not sizeof. */
typedef struct TGridBuffer {
    /* 0 for "Type" 0, 1 for Types 1 to 3; left as the host had it for any
     * other Type, whose geometry is that of Type 0. */
    uint8_t Kind;
    uint8_t HostReserved1[3]; /* the host's, never written */
    int32_t RowCount;         /* 33, 65 or 129 */
    int32_t ColCount;         /* 33, 17 or 9 */
    uint8_t HostReserved2[420]; /* the host's, never written */
    /* Vertex (row, col) for row < RowCount, col < ColCount; the last row
     * repeats the first. The slots beyond ColCount are never written. */
    TDbl3D Grid[QELT_GRID_MAX_ROWS][QELT_GRID_ROW_SLOTS];
} TGridBuffer;

QELT_STATIC_ASSERT(sizeof(TDbl3D) == 24, "a vertex is three packed doubles");
QELT_STATIC_ASSERT(offsetof(TDbl3D, X) == 0, "X at 0");
QELT_STATIC_ASSERT(offsetof(TDbl3D, Y) == 8, "Y at 8");
QELT_STATIC_ASSERT(offsetof(TDbl3D, Z) == 16, "Z at 16");
#if defined(__i386__)
QELT_STATIC_ASSERT(sizeof(TSettingsFileRef) == 4, "a 32-bit pointer");
#endif
QELT_STATIC_ASSERT(sizeof(TSettingsFileRef) == sizeof(void*), "one pointer");
QELT_STATIC_ASSERT(offsetof(TGridBuffer, Kind) == 0, "Kind at 0");
QELT_STATIC_ASSERT(offsetof(TGridBuffer, RowCount) == 4, "RowCount at 4");
QELT_STATIC_ASSERT(offsetof(TGridBuffer, ColCount) == 8, "ColCount at 8");
QELT_STATIC_ASSERT(offsetof(TGridBuffer, Grid) == 432, "Grid at 432");
QELT_STATIC_ASSERT(sizeof(TDbl3D[QELT_GRID_ROW_SLOTS]) == 6168, "rows 6168 bytes apart");
QELT_STATIC_ASSERT(sizeof(TGridBuffer) == 432 + QELT_GRID_MAX_ROWS * 6168, "129 whole rows");
/* Up to the last used vertex: the header, RowCount - 1 whole rows, ColCount vertices. */
#define QELT_GRID_BYTES_CHECK(Rows, Cols)                                  \
    (offsetof(TGridBuffer, Grid) + ((Rows) - 1) * sizeof(TDbl3D[QELT_GRID_ROW_SLOTS]) + \
     (Cols) * sizeof(TDbl3D))
QELT_STATIC_ASSERT(QELT_GRID_BYTES_CHECK(33, 33) == QELT_GRID_BYTES_33X33, "33 rows of 33");
QELT_STATIC_ASSERT(QELT_GRID_BYTES_CHECK(65, 17) == QELT_GRID_BYTES_65X17, "65 rows of 17");
QELT_STATIC_ASSERT(QELT_GRID_BYTES_CHECK(129, 9) == QELT_GRID_BYTES_129X9, "129 rows of 9");
#undef QELT_GRID_BYTES_CHECK

/* The name text "Qelt,5"; the same address on every call. */
QELT_API const char16_t* QELT_STDCALL PluginNameKQ4(void) QELT_NOEXCEPT;

/* Stores, in this order, the texts "WN4", "-QELT", a third fixed text and
 * the group "VJ_Qel", the 32-bit value 0 and the date-time 2010-12-13
 * 01:23:56.000 (days since 1899-12-30); returns 0. The host passes six
 * writable locations; none of them is read. */
QELT_API uint32_t QELT_STDCALL PluginRgstKQ4(const char16_t** Text1, const char16_t** Text2,
                                             const char16_t** Text3, const char16_t** GroupText,
                                             int32_t* Value, double* DateTime) QELT_NOEXCEPT;

/* One generation: reads section [Setup] of the settings file FileRef names
 * (a missing file, key or value keeps that setting's default) and writes
 * the header and the grid into Buffer. A null Buffer: nothing happens. */
QELT_API void QELT_STDCALL PluginExecKQ4(const TSettingsFileRef* FileRef,
                                         TGridBuffer* Buffer) QELT_NOEXCEPT;

/* The entry points' types, for the pointers dlsym gives. */
typedef const char16_t*(QELT_STDCALL* PluginNameKQ4Fn)(void);
typedef uint32_t(QELT_STDCALL* PluginRgstKQ4Fn)(const char16_t**, const char16_t**,
                                                const char16_t**, const char16_t**, int32_t*,
                                                double*);
typedef void(QELT_STDCALL* PluginExecKQ4Fn)(const TSettingsFileRef*, TGridBuffer*);

#ifdef __cplusplus
} /* extern "C" */
#endif

#undef QELT_STATIC_ASSERT

#endif /* LIBQELT_H */
