/* A host written in C that links only libc: it sees the plug-in through
 * libQelt.h alone, loads it with dlopen and calls it through the header's
 * pointer types.
 *
 *   c_host LIBRARY DIGEST
 *     Checks the name text and the registration data, then generates from
 *     a settings file it writes and compares the buffer with DIGEST, the
 *     FNV-1a of its bytes up to the last used vertex (tests/golden).
 *
 *   c_host --failing-malloc LIBRARY
 *     Generates from the same settings file twice: once as usual, once in
 *     a fresh thread in which every allocation fails for the whole process
 *     (this file's malloc and its kin replace glibc's, also for libQelt and
 *     the C++ run-time). The two buffers must be the same bytes.
 *
 * Exit status 0 when every check holds, 1 otherwise.
 */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "libQelt.h"

/* --- An allocator that fails on request ---------------------------------- */

#if defined(QELT_C_HOST_FAILING_MALLOC)

/* glibc's own allocator, under the names it exports for this purpose. */
extern void* __libc_malloc(size_t Size);
extern void* __libc_calloc(size_t Count, size_t Size);
extern void* __libc_realloc(void* Block, size_t Size);
extern void __libc_free(void* Block);
extern void* __libc_memalign(size_t Alignment, size_t Size);

/* Set only by the thread whose allocations are to fail, and only while it
 * runs the generation; every other thread allocates as usual. */
static _Thread_local int AllocationsFail;
/* Allocations refused; touched by the failing thread only, read after it
 * has been joined. */
static unsigned long Refused;

static int Refuse(void) {
    if (!AllocationsFail) return 0;
    ++Refused;
    errno = ENOMEM;
    return 1;
}

void* malloc(size_t Size) { return Refuse() ? NULL : __libc_malloc(Size); }

void* calloc(size_t Count, size_t Size) { return Refuse() ? NULL : __libc_calloc(Count, Size); }

void* realloc(void* Block, size_t Size) { return Refuse() ? NULL : __libc_realloc(Block, Size); }

void free(void* Block) { __libc_free(Block); }

void* memalign(size_t Alignment, size_t Size) {
    return Refuse() ? NULL : __libc_memalign(Alignment, Size);
}

void* aligned_alloc(size_t Alignment, size_t Size) { return memalign(Alignment, Size); }

int posix_memalign(void** Block, size_t Alignment, size_t Size) {
    if (Alignment == 0 || Alignment % sizeof(void*) != 0 || (Alignment & (Alignment - 1)) != 0)
        return EINVAL;
    void* P = memalign(Alignment, Size);
    if (P == NULL) return ENOMEM;
    *Block = P;
    return 0;
}

#endif

/* --- The plug-in ---------------------------------------------------------- */

static int Failures;

static void Check(int Holds, const char* What) {
    if (Holds) return;
    fprintf(stderr, "c_host: %s\n", What);
    ++Failures;
}

typedef struct Plugin {
    void* Handle;
    PluginNameKQ4Fn Name;
    PluginRgstKQ4Fn Rgst;
    PluginExecKQ4Fn Exec;
} Plugin;

/* ISO C has no conversion from dlsym's object pointer to a function
 * pointer; POSIX guarantees the representation is the same. */
static int Lookup(void* Handle, const char* Symbol, void* Fn, size_t FnSize) {
    void* Address = dlsym(Handle, Symbol);
    if (Address == NULL || FnSize != sizeof Address) return 0;
    memcpy(Fn, &Address, sizeof Address);
    return 1;
}

static int Load(const char* Path, Plugin* P) {
    memset(P, 0, sizeof *P);
    P->Handle = dlopen(Path, RTLD_NOW | RTLD_LOCAL);
    if (P->Handle == NULL) {
        fprintf(stderr, "c_host: dlopen: %s\n", dlerror());
        return 0;
    }
    return Lookup(P->Handle, "PluginNameKQ4", &P->Name, sizeof P->Name) &&
           Lookup(P->Handle, "PluginRgstKQ4", &P->Rgst, sizeof P->Rgst) &&
           Lookup(P->Handle, "PluginExecKQ4", &P->Exec, sizeof P->Exec);
}

/* Equal code units up to and including Expected's zero. */
static int SameText(const char16_t* Text, const char16_t* Expected, size_t ExpectedBytes) {
    return Text != NULL && memcmp(Text, Expected, ExpectedBytes) == 0;
}

static void CheckNameAndRegistration(const Plugin* P) {
    const char16_t* Name = P->Name();
    Check(SameText(Name, u"Qelt,5", sizeof u"Qelt,5"), "name text is not Qelt,5");
    Check(P->Name() == Name, "name text moved between calls");

    const char16_t* Text[4] = {NULL, NULL, NULL, NULL};
    int32_t Value = -1;
    double DateTime = 0.0;
    const uint32_t Result = P->Rgst(&Text[0], &Text[1], &Text[2], &Text[3], &Value, &DateTime);
    Check(Result == 0, "registration result is not 0");
    Check(SameText(Text[0], u"WN4", sizeof u"WN4"), "first text is not WN4");
    Check(SameText(Text[1], u"-QELT", sizeof u"-QELT"), "second text is not -QELT");
    Check(Text[2] != NULL && Text[2][0] != 0, "third text is empty");
    Check(SameText(Text[3], u"VJ_Qel", sizeof u"VJ_Qel"), "group text is not VJ_Qel");
    Check(Value == 0, "registration value is not 0");
    uint64_t DateBits;
    memcpy(&DateBits, &DateTime, sizeof DateBits);
    Check(DateBits == UINT64_C(0x40E3C9A1DD7CC6BB), "registration date is not 2010-12-13 01:23:56");
}

/* --- Generation ------------------------------------------------------------ */

/* Every setting away from its default, so that a setting the library failed
 * to read shows in the grid: a ring of three lobes, 65 rows of 17 columns,
 * interpolated. Its digest is the line "1 1 3 0x1.b4p+6 0" of
 * tests/golden/grids.txt. */
static const char SettingsText[] =
    "[Setup]\nType=1\nAspect rate=1\nCount=3\nDepth=109\nCrystallized=0\n";

enum { Pattern = 0xA5, MaxPath = 256 };

typedef struct Settings {
    char Dir[64];
    char File[MaxPath];
    char16_t Path[MaxPath];
} Settings;

static int WriteSettings(Settings* S) {
    strcpy(S->Dir, "/tmp/qelt-c-host-XXXXXX");
    if (mkdtemp(S->Dir) == NULL) return 0;
    snprintf(S->File, sizeof S->File, "%s/Setup.ini", S->Dir);
    FILE* F = fopen(S->File, "wb");
    if (F == NULL) return 0;
    const int Written = fputs(SettingsText, F) >= 0;
    if (fclose(F) != 0 || !Written) return 0;
    size_t i = 0;
    for (; S->File[i] != 0; ++i) S->Path[i] = (char16_t)(unsigned char)S->File[i];
    S->Path[i] = 0;
    return 1;
}

static void RemoveSettings(const Settings* S) {
    remove(S->File);
    rmdir(S->Dir);
}

/* A whole TGridBuffer, every byte Pattern; aligned for doubles as malloc's
 * blocks are. (The library needs only QELT_GRID_BYTES_MAX of it, but the
 * compiler rightly objects to fields read through a TGridBuffer pointer
 * into a smaller object.) */
static unsigned char* PatternBuffer(void) {
    unsigned char* B = malloc(sizeof(TGridBuffer));
    if (B != NULL) memset(B, Pattern, sizeof(TGridBuffer));
    return B;
}

static uint64_t Fnv1a(const unsigned char* Bytes, size_t Size) {
    uint64_t Hash = UINT64_C(0xCBF29CE484222325);
    for (size_t i = 0; i < Size; ++i) {
        Hash ^= Bytes[i];
        Hash *= UINT64_C(0x100000001B3);
    }
    return Hash;
}

static int SameVertex(const TDbl3D* A, const TDbl3D* B) { return memcmp(A, B, sizeof *A) == 0; }

static void CheckGrid(const unsigned char* Bytes, uint64_t Digest) {
    const TGridBuffer* B = (const TGridBuffer*)(const void*)Bytes;
    Check(B->Kind == 1, "Kind is not 1");
    Check(B->RowCount == 65, "RowCount is not 65");
    Check(B->ColCount == 17, "ColCount is not 17");
    if (B->RowCount != 65 || B->ColCount != 17) return;
    /* Through the header's field names: the turn closes on row 0, and the
     * ring's profile closes on column 0. */
    for (int Col = 0; Col < 17; ++Col)
        Check(SameVertex(&B->Grid[64][Col], &B->Grid[0][Col]), "last row is not the first");
    for (int Row = 0; Row < 65; ++Row)
        Check(SameVertex(&B->Grid[Row][16], &B->Grid[Row][0]), "profile is not closed");
    const uint64_t Got = Fnv1a(Bytes, QELT_GRID_BYTES_65X17);
    if (Got != Digest) {
        fprintf(stderr, "c_host: grid digest %016llx, expected %016llx\n", (unsigned long long)Got,
                (unsigned long long)Digest);
        ++Failures;
    }
    for (size_t i = QELT_GRID_BYTES_65X17; i < sizeof(TGridBuffer); ++i)
        if (Bytes[i] != Pattern) {
            fprintf(stderr, "c_host: byte %zu beyond the grid was written\n", i);
            ++Failures;
            break;
        }
}

static int Generate(const char* Library, uint64_t Digest) {
    Plugin P;
    Settings S;
    if (!Load(Library, &P) || !WriteSettings(&S)) {
        fprintf(stderr, "c_host: cannot set up\n");
        return 1;
    }
    CheckNameAndRegistration(&P);
    unsigned char* Buffer = PatternBuffer();
    if (Buffer == NULL) return 1;
    const TSettingsFileRef Ref = {S.Path};
    P.Exec(&Ref, (TGridBuffer*)(void*)Buffer);
    RemoveSettings(&S);
    CheckGrid(Buffer, Digest);
    free(Buffer);
    dlclose(P.Handle);
    return Failures == 0 ? 0 : 1;
}

#if defined(QELT_C_HOST_FAILING_MALLOC)

typedef struct FailingCall {
    PluginExecKQ4Fn Exec;
    const TSettingsFileRef* Ref;
    unsigned char* Buffer;
    int Armed; /* an allocation failed before the generation began */
} FailingCall;

static void* RunWithoutMalloc(void* Argument) {
    FailingCall* C = Argument;
    AllocationsFail = 1;
    void* volatile Probe = malloc(1);
    C->Armed = Probe == NULL;
    C->Exec(C->Ref, (TGridBuffer*)(void*)C->Buffer);
    AllocationsFail = 0;
    return NULL;
}

static int GenerateWithoutMalloc(const char* Library) {
    Plugin P;
    Settings S;
    if (!Load(Library, &P) || !WriteSettings(&S)) {
        fprintf(stderr, "c_host: cannot set up\n");
        return 1;
    }
    unsigned char* Expected = PatternBuffer();
    unsigned char* Got = PatternBuffer();
    if (Expected == NULL || Got == NULL) return 1;
    const TSettingsFileRef Ref = {S.Path};
    P.Exec(&Ref, (TGridBuffer*)(void*)Expected);

    FailingCall C = {P.Exec, &Ref, Got, 0};
    pthread_t Thread;
    if (pthread_create(&Thread, NULL, RunWithoutMalloc, &C) != 0 || pthread_join(Thread, NULL) != 0) {
        fprintf(stderr, "c_host: cannot run the thread\n");
        return 1;
    }
    RemoveSettings(&S);
    Check(C.Armed, "malloc did not fail in the thread");
    fprintf(stderr, "c_host: %lu allocations refused during the generation\n", Refused - 1);
    Check(memcmp(Expected, Got, sizeof(TGridBuffer)) == 0,
          "the grid without malloc differs from the grid with it");
    free(Expected);
    free(Got);
    dlclose(P.Handle);
    return Failures == 0 ? 0 : 1;
}

#endif

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "--failing-malloc") != 0) {
        char* End;
        const unsigned long long Digest = strtoull(argv[2], &End, 16);
        if (*argv[2] != 0 && *End == 0) return Generate(argv[1], Digest);
    }
#if defined(QELT_C_HOST_FAILING_MALLOC)
    if (argc == 3 && strcmp(argv[1], "--failing-malloc") == 0) return GenerateWithoutMalloc(argv[2]);
#endif
    fprintf(stderr, "usage: c_host LIBRARY DIGEST | c_host --failing-malloc LIBRARY\n");
    return 2;
}
