// The C++ run-time's shut-down in a module that carries the run-time inside
// it. At start-up that run-time sets aside an emergency pool for exceptions
// thrown when memory runs out, and nothing frees it: a host that unloads
// the module would lose the pool's memory, once for every load. The module
// frees it as it is unloaded, when none of its code can throw any more.
#include <cstddef>  // names the C++ run-time in use

#if defined(__GLIBCXX__)

namespace __gnu_cxx {
// Frees what libstdc++ holds for the life of the process (its emergency
// pool); meant for exactly this, as tools that check for leaks call it.
void __freeres() noexcept;
}  // namespace __gnu_cxx

namespace {

__attribute__((destructor)) void ReleaseRunTime() { __gnu_cxx::__freeres(); }

}  // namespace

#endif
