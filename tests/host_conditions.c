/* What real hosts and file systems do to a generation, each condition run
 * in a child process of its own with a time limit, so that a crash or a
 * hang is reported as that condition's failure:
 *
 * - an editor saves the settings file (writes a new file and renames it
 *   over the old one) while generations run: every grid is one of the two
 *   files' grids;
 * - on 32-bit x86, a caller whose stack is 4, 8 or 12 bytes off a 16-byte
 *   boundary, called through a small assembly thunk: the three entry points
 *   give what they give an aligned caller;
 * - a thread with the smallest stack the system allows: generations of
 *   every kind run in it, and the stack they use is measured;
 * - a file system whose reads fail with EINTR, a few times or for ever
 *   (this file's read() replaces libc's for the process, the library's
 *   calls included): a few are retried, for ever gives the defaults.
 *
 *   host_conditions LIBRARY
 *
 * Exit status 0 when every condition holds, 1 otherwise.
 */
#define _GNU_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <ftw.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "libQelt.h"

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_SANITIZER 1
#else
#define UNDER_SANITIZER 0
#endif

/* The most stack a generation may take from its caller. */
enum { StackBytesMax = 4096 };

/* --- Reads that a signal interrupts ----------------------------------- */

/* Reads still to fail with EINTR; -1 fails every one. Set by the single
 * thread of the child that tests it. */
static int InterruptedReads;
static long ReadsRefused;

ssize_t read(int Fd, void* Bytes, size_t Size) {
    if (InterruptedReads != 0) {
        if (InterruptedReads > 0) --InterruptedReads;
        ++ReadsRefused;
        errno = EINTR;
        return -1;
    }
    return (ssize_t)syscall(SYS_read, Fd, Bytes, Size);
}

/* --- The plug-in -------------------------------------------------------- */

static PluginNameKQ4Fn Name;
static PluginRgstKQ4Fn Rgst;
static PluginExecKQ4Fn Exec;

static int Lookup(void* Handle, const char* Symbol, void* Fn, size_t FnSize) {
    void* Address = dlsym(Handle, Symbol);
    if (Address == NULL || FnSize != sizeof Address) return 0;
    memcpy(Fn, &Address, sizeof Address);
    return 1;
}

/* Lazily bound, as many hosts load their plug-ins. */
static int Load(const char* Path) {
    void* Handle = dlopen(Path, RTLD_LAZY | RTLD_LOCAL);
    if (Handle == NULL) {
        fprintf(stderr, "host_conditions: dlopen: %s\n", dlerror());
        return 0;
    }
    return Lookup(Handle, "PluginNameKQ4", &Name, sizeof Name) &&
           Lookup(Handle, "PluginRgstKQ4", &Rgst, sizeof Rgst) &&
           Lookup(Handle, "PluginExecKQ4", &Exec, sizeof Exec);
}

/* --- Settings files and grids --------------------------------------------- */

enum { Pattern = 0xA5, MaxPath = 256 };

static char Dir[64];

/* The UTF-16 form of an ASCII path. */
static void Widen(const char* Path, char16_t* Wide) {
    size_t i = 0;
    for (; Path[i] != 0; ++i) Wide[i] = (char16_t)(unsigned char)Path[i];
    Wide[i] = 0;
}

/* Writes Text to the file FileName in the scratch directory; its path
 * into Path (MaxPath bytes). */
static int WriteFile(const char* FileName, const char* Text, char* Path) {
    snprintf(Path, MaxPath, "%s/%s", Dir, FileName);
    FILE* F = fopen(Path, "wb");
    if (F == NULL) return 0;
    const int Written = fputs(Text, F) >= 0;
    return fclose(F) == 0 && Written;
}

/* A whole TGridBuffer, aligned for doubles. */
static unsigned char* NewBuffer(void) {
    unsigned char* B = malloc(sizeof(TGridBuffer));
    if (B == NULL) abort();
    return B;
}

/* One generation on the file at Path (null for none) into a buffer filled
 * with Pattern first. */
static void Generate(const char* Path, unsigned char* Buffer) {
    char16_t Wide[MaxPath];
    if (Path != NULL) Widen(Path, Wide);
    const TSettingsFileRef Ref = {Path != NULL ? Wide : NULL};
    memset(Buffer, Pattern, sizeof(TGridBuffer));
    Exec(&Ref, (TGridBuffer*)(void*)Buffer);
}

static int SameGrid(const unsigned char* A, const unsigned char* B) {
    return memcmp(A, B, sizeof(TGridBuffer)) == 0;
}

static double Now(void) {
    struct timespec T;
    clock_gettime(CLOCK_MONOTONIC, &T);
    return (double)T.tv_sec + (double)T.tv_nsec / 1e9;
}

/* --- An editor saves the settings file ------------------------------------- */

static const char* const Versions[2] = {
    "[Setup]\nType=1\nCount=3\nDepth=40\n",
    "[Setup]\nType=2\nAspect rate=1\nCount=5\nCrystallized=0\n",
};

typedef struct Saver {
    const char* Path;
    atomic_int Stop;
    long Saves;
} Saver;

/* Saves the two versions in turn, as editors do: the whole text into a new
 * file beside the old one, then the new file renamed over it. */
static void* SaveInTurn(void* Argument) {
    Saver* S = Argument;
    char Temporary[MaxPath];
    snprintf(Temporary, sizeof Temporary, "%s.new", S->Path);
    while (!atomic_load(&S->Stop)) {
        FILE* F = fopen(Temporary, "wb");
        if (F == NULL) abort();
        fputs(Versions[S->Saves % 2], F);
        if (fclose(F) != 0 || rename(Temporary, S->Path) != 0) abort();
        ++S->Saves;
    }
    return NULL;
}

static int EditorSaves(void) {
    char Path[2][MaxPath], Target[MaxPath];
    unsigned char* Want[2] = {NewBuffer(), NewBuffer()};
    unsigned char* Got = NewBuffer();
    for (int v = 0; v < 2; ++v) {
        char File[16];
        snprintf(File, sizeof File, "v%d.ini", v);
        if (!WriteFile(File, Versions[v], Path[v])) return 0;
        Generate(Path[v], Want[v]);
    }
    if (!WriteFile("Setup.ini", Versions[0], Target)) return 0;

    Saver S = {Target, 0, 0};
    pthread_t Thread;
    if (pthread_create(&Thread, NULL, SaveInTurn, &S) != 0) return 0;
    long Seen[2] = {0, 0}, Neither = 0;
    for (const double End = Now() + 1.0; Now() < End;) {
        Generate(Target, Got);
        if (SameGrid(Got, Want[0]))
            ++Seen[0];
        else if (SameGrid(Got, Want[1]))
            ++Seen[1];
        else
            ++Neither;
    }
    atomic_store(&S.Stop, 1);
    pthread_join(Thread, NULL);
    printf("  %ld saves; grids of the first version %ld, of the second %ld, of neither %ld\n",
           S.Saves, Seen[0], Seen[1], Neither);
    return Neither == 0 && Seen[0] > 0 && Seen[1] > 0;
}

/* --- A caller's stack off alignment (32-bit x86) --------------------------- */

#if defined(__i386__)

/* Calls the stdcall function Fn with Count 32-bit arguments, %esp at the
 * call Offset bytes below a 16-byte boundary; returns its %eax. */
uint32_t QeltCallOffAlignment(const void* Fn, const uint32_t* Args, uint32_t Count,
                              uint32_t Offset);
__asm__(
    ".text\n"
    ".globl QeltCallOffAlignment\n"
    ".hidden QeltCallOffAlignment\n"
    ".type QeltCallOffAlignment, @function\n"
    "QeltCallOffAlignment:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    pushl %ebx\n"
    "    movl 12(%ebp), %esi\n"       /* Args */
    "    movl 16(%ebp), %ecx\n"       /* Count */
    "    leal (,%ecx,4), %ebx\n"      /* their bytes */
    "    movl %esp, %edi\n"
    "    subl %ebx, %edi\n"
    "    andl $-16, %edi\n"
    "    subl 20(%ebp), %edi\n"       /* %esp at the call */
    "    leal (%edi,%ebx), %esp\n"    /* and before the pushes */
    "    testl %ecx, %ecx\n"
    "    jz 2f\n"
    "1:  pushl -4(%esi,%ecx,4)\n"    /* the last argument first */
    "    decl %ecx\n"
    "    jnz 1b\n"
    "2:  call *8(%ebp)\n"
    "    leal -12(%ebp), %esp\n"      /* whatever the callee removed */
    "    popl %ebx\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebp\n"
    "    ret\n"
    ".size QeltCallOffAlignment, .-QeltCallOffAlignment\n");

static uint32_t Arg(const void* P) { return (uint32_t)(uintptr_t)P; }

static int StackOffAlignment(void) {
    char Path[MaxPath];
    if (!WriteFile("Setup.ini", "[Setup]\nType=3\nAspect rate=2\nCount=2\nDepth=12.5\n", Path))
        return 0;
    char16_t Wide[MaxPath];
    Widen(Path, Wide);
    const TSettingsFileRef Refs[2] = {{Wide}, {NULL}};
    unsigned char* Want[2] = {NewBuffer(), NewBuffer()};
    unsigned char* Got = NewBuffer();
    Generate(Path, Want[0]);
    Generate(NULL, Want[1]);
    const char16_t* WantTexts[4];
    int32_t WantValue;
    double WantDate;
    Rgst(&WantTexts[0], &WantTexts[1], &WantTexts[2], &WantTexts[3], &WantValue, &WantDate);

    int Holds = 1;
    for (uint32_t Offset = 4; Offset <= 12; Offset += 4) {
        const uint32_t NameText = QeltCallOffAlignment((const void*)(uintptr_t)Name, NULL, 0, Offset);
        const char16_t* Texts[4] = {NULL, NULL, NULL, NULL};
        int32_t Value = -1;
        double Date = 0;
        const uint32_t RgstArgs[6] = {Arg(&Texts[0]), Arg(&Texts[1]), Arg(&Texts[2]),
                                      Arg(&Texts[3]), Arg(&Value), Arg(&Date)};
        const uint32_t Result = QeltCallOffAlignment((const void*)(uintptr_t)Rgst, RgstArgs, 6, Offset);
        int Same = NameText == Arg(Name()) && Result == 0 && Value == WantValue &&
                   memcmp(Texts, WantTexts, sizeof Texts) == 0 &&
                   memcmp(&Date, &WantDate, sizeof Date) == 0;
        for (int r = 0; r < 2; ++r) {
            memset(Got, Pattern, sizeof(TGridBuffer));
            const uint32_t ExecArgs[2] = {Arg(&Refs[r]), Arg(Got)};
            QeltCallOffAlignment((const void*)(uintptr_t)Exec, ExecArgs, 2, Offset);
            Same = Same && SameGrid(Got, Want[r]);
        }
        printf("  %u bytes off: %s\n", Offset, Same ? "as aligned" : "DIFFERENT");
        Holds = Holds && Same;
    }
    return Holds;
}

#endif

/* --- The smallest stack a thread may have ---------------------------------- */

/* Generations of every kind: each profile and grid size, a path that names
 * nothing, no path, a decimal of many digits, a UTF-16 file. */
static const char* const StackSettings[] = {
    "[Setup]\nType=0\n",
    "[Setup]\nType=1\nAspect rate=1\nCount=3\nCrystallized=0\n",
    "[Setup]\nType=2\nAspect rate=2\nCount=-2\nDepth=117\nCrystallized=0\n",
    "[Setup]\nType=3\nAspect rate=2\nCount=5\nDepth=1e300\n",
    "[Setup]\nType=1\nDepth=9007199254740993.00000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000001\n",
};
enum { StackFiles = sizeof StackSettings / sizeof StackSettings[0] };

typedef struct SmallStack {
    char16_t Paths[StackFiles + 2][MaxPath];
    TSettingsFileRef Refs[StackFiles + 2];
    size_t Count;
    unsigned char* Got[StackFiles + 2]; /* each grid the thread generates */
    unsigned char* Stack; /* the thread's whole stack */
    size_t Size;
    long Used[StackFiles + 2]; /* bytes below the caller's frame each wrote */
} SmallStack;

/* The stack filled with Pattern up to a little below the caller's frame, so
 * that the lowest byte a call then writes shows how deep it went. */
static void MarkStack(SmallStack* S, uintptr_t Top) {
    memset(S->Stack, Pattern, (size_t)(Top - 512 - (uintptr_t)S->Stack));
}

static long DepthBelow(const SmallStack* S, uintptr_t Top) {
    size_t Lowest = 0;
    while (Lowest < S->Size && S->Stack[Lowest] == Pattern) ++Lowest;
    return (long)(Top - (uintptr_t)(S->Stack + Lowest));
}

static void* GenerateEveryKind(void* Argument) {
    SmallStack* S = Argument;
    /* This frame on the thread's own stack (a sanitizer may keep locals
     * elsewhere). */
    const uintptr_t Top = (uintptr_t)__builtin_frame_address(0);
    for (size_t i = 0; i < S->Count; ++i) {
        MarkStack(S, Top);
        Exec(&S->Refs[i], (TGridBuffer*)(void*)S->Got[i]);
        S->Used[i] = DepthBelow(S, Top);
    }
    return NULL;
}

static int SmallestStack(void) {
    static SmallStack S;
    for (size_t i = 0; i < StackFiles; ++i) {
        char File[16], Path[MaxPath];
        snprintf(File, sizeof File, "s%zu.ini", i);
        if (!WriteFile(File, StackSettings[i], Path)) return 0;
        Widen(Path, S.Paths[i]);
    }
    char Missing[MaxPath];
    snprintf(Missing, sizeof Missing, "%s/missing.ini", Dir);
    Widen(Missing, S.Paths[StackFiles]);
    S.Count = StackFiles + 2;
    for (size_t i = 0; i < S.Count; ++i) S.Refs[i].SettingsPath = S.Paths[i];
    S.Refs[StackFiles + 1].SettingsPath = NULL; /* no path */
    for (size_t i = 0; i < S.Count; ++i) {
        S.Got[i] = NewBuffer();
        memset(S.Got[i], Pattern, sizeof(TGridBuffer));
    }

    /* The stack, with a page below it that no access may reach. */
    const size_t Page = (size_t)sysconf(_SC_PAGESIZE);
    S.Size = (size_t)PTHREAD_STACK_MIN;
    unsigned char* Map = mmap(NULL, S.Size + Page, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Map == MAP_FAILED || mprotect(Map, Page, PROT_NONE) != 0) return 0;
    S.Stack = Map + Page;

    pthread_attr_t Attr;
    pthread_t Thread;
    if (pthread_attr_init(&Attr) != 0 || pthread_attr_setstack(&Attr, S.Stack, S.Size) != 0 ||
        pthread_create(&Thread, &Attr, GenerateEveryKind, &S) != 0 || pthread_join(Thread, NULL) != 0)
        return 0;
    /* The same grids as on the main thread, which generates only now, so
     * that the small thread's generation was the process's first. */
    unsigned char* Want = NewBuffer();
    long Most = 0;
    int AllSame = 1;
    printf("  in a stack of %zu bytes, bytes of it used:", S.Size);
    for (size_t i = 0; i < S.Count; ++i) {
        memset(Want, Pattern, sizeof(TGridBuffer));
        Exec(&S.Refs[i], (TGridBuffer*)(void*)Want);
        const int Same = SameGrid(S.Got[i], Want);
        printf(" %ld%s", S.Used[i], Same ? "" : " (a DIFFERENT grid)");
        if (S.Used[i] > Most) Most = S.Used[i];
        AllSame = AllSame && Same;
    }
    printf("\n");
    /* The sanitizers' instrumentation takes stack of its own. */
    return AllSame && (UNDER_SANITIZER || Most <= StackBytesMax);
}

/* --- Reads interrupted by signals ----------------------------------------- */

static int ReadsInterrupted(void) {
    char Path[MaxPath];
    if (!WriteFile("Setup.ini", "[Setup]\nType=2\nCount=4\n", Path)) return 0;
    unsigned char* FromFile = NewBuffer();
    unsigned char* Defaults = NewBuffer();
    unsigned char* Got = NewBuffer();
    Generate(Path, FromFile);
    Generate(NULL, Defaults);

    InterruptedReads = 3;
    Generate(Path, Got);
    const int FewRetried = SameGrid(Got, FromFile);
    printf("  3 interrupted reads: %s\n", FewRetried ? "the file's grid" : "NOT the file's grid");

    InterruptedReads = -1;
    ReadsRefused = 0;
    const double Start = Now();
    Generate(Path, Got);
    const double Seconds = Now() - Start;
    InterruptedReads = 0;
    const int GaveUp = SameGrid(Got, Defaults);
    printf("  every read interrupted: %s after %ld reads, %.3f s\n",
           GaveUp ? "the default grid" : "NOT the default grid", ReadsRefused, Seconds);
    return FewRetried && GaveUp;
}

static int RemoveOne(const char* Path, const struct stat* Info, int Flag, struct FTW* Walk) {
    (void)Info;
    (void)Flag;
    (void)Walk;
    return remove(Path);
}

/* --- The table of conditions ---------------------------------------------- */

typedef struct Condition {
    const char* What;
    int (*Holds)(void);
} Condition;

static const Condition Conditions[] = {
    {"an editor saves the settings file during generations", EditorSaves},
#if defined(__i386__)
    {"the caller's stack 4, 8 and 12 bytes off alignment", StackOffAlignment},
#endif
    {"a thread with the smallest stack allowed", SmallestStack},
    {"reads interrupted by signals", ReadsInterrupted},
};

enum { LimitSeconds = 20 };

/* Runs one condition in a child process; 1 when it holds within the limit. */
static int RunInChild(const Condition* C) {
    fflush(stdout);
    const pid_t Child = fork();
    if (Child < 0) return 0;
    if (Child == 0) {
        const int Holds = C->Holds();
        fflush(stdout);
        _exit(Holds ? 0 : 1);
    }
    int Status = 0;
    for (const double End = Now() + LimitSeconds;;) {
        const pid_t Done = waitpid(Child, &Status, WNOHANG);
        if (Done == Child) break;
        if (Done < 0 || Now() > End) {
            kill(Child, SIGKILL);
            waitpid(Child, &Status, 0);
            printf("  no end after %d s\n", LimitSeconds);
            return 0;
        }
        usleep(2000);
    }
    if (WIFSIGNALED(Status)) printf("  killed by signal %d\n", WTERMSIG(Status));
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: host_conditions LIBRARY\n");
        return 2;
    }
    strcpy(Dir, "/tmp/qelt-conditions-XXXXXX");
    if (mkdtemp(Dir) == NULL || !Load(argv[1])) {
        fprintf(stderr, "host_conditions: cannot set up\n");
        return 1;
    }
    int Passed = 0, Failed = 0;
    for (size_t i = 0; i < sizeof Conditions / sizeof Conditions[0]; ++i) {
        printf("%s\n", Conditions[i].What);
        if (RunInChild(&Conditions[i])) {
            ++Passed;
        } else {
            printf("  FAILED\n");
            ++Failed;
        }
    }
    if (nftw(Dir, RemoveOne, 8, FTW_DEPTH | FTW_PHYS) != 0)
        fprintf(stderr, "host_conditions: %s left behind\n", Dir);
    printf("conditions: %d passed, %d failed\n", Passed, Failed);
    return Failed == 0 ? 0 : 1;
}
