// Linked into each Windows program as an object of its own (not from a library), so that its
// definitions replace the toolchain's: the linker takes a library member only for a name that
// no object defines. Each replacement keeps a part of the C++ runtime out of the programs,
// which travel inside every setup.
//
// - The terminate handler. The default one prints the type of an uncaught exception to a
//   console these programs do not have, and brings a C++ name demangler of about 45 KB.
// - The standard library's error exits (std::__throw_length_error and the rest). The programs
//   are built without exceptions and throw nothing of their own; the library's exits are
//   reached only when memory is exhausted or a size is impossible, and then ending at once is
//   all a program could do. The toolchain's versions build exception objects, which bring the
//   exception classes, a second (reference-counted) string implementation, std::random_device
//   and the exception runtime: about 60 KB in each program.
// - The global operator new and delete. The toolchain's throw std::bad_alloc (and its
//   nothrow forms catch it), which brings the exception runtime back; these take memory from
//   the C library and end the program when there is none, as an uncaught bad_alloc would.
// - The guard of a function's static object. The toolchain's takes a mutex and a condition
//   variable from the POSIX thread library (about 20 KB); this one is a small lock of its own,
//   taken again by the same thread (an initialiser may need another static object).
#include <windows.h>

#include <cstdlib>
#include <new>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace std {
[[noreturn]] void __throw_bad_exception() { std::abort(); }
[[noreturn]] void __throw_bad_alloc() { std::abort(); }
[[noreturn]] void __throw_bad_array_new_length() { std::abort(); }
[[noreturn]] void __throw_bad_cast() { std::abort(); }
[[noreturn]] void __throw_bad_typeid() { std::abort(); }
[[noreturn]] void __throw_logic_error(const char*) { std::abort(); }
[[noreturn]] void __throw_domain_error(const char*) { std::abort(); }
[[noreturn]] void __throw_invalid_argument(const char*) { std::abort(); }
[[noreturn]] void __throw_length_error(const char*) { std::abort(); }
[[noreturn]] void __throw_out_of_range(const char*) { std::abort(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
[[noreturn]] void __throw_runtime_error(const char*) { std::abort(); }
[[noreturn]] void __throw_range_error(const char*) { std::abort(); }
[[noreturn]] void __throw_overflow_error(const char*) { std::abort(); }
[[noreturn]] void __throw_underflow_error(const char*) { std::abort(); }
[[noreturn]] void __throw_bad_function_call() { std::abort(); }
}  // namespace std

void* operator new(std::size_t size) {
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) std::abort();
    return memory;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace {

// One lock for every guarded initialisation, owned by one thread at a time and taken again by
// its owner. Zero-initialised, so it works before any constructor has run.
volatile LONG g_guardOwner = 0;  // the owner's thread id, 0 when free
int g_guardDepth = 0;            // touched by the owner only

void LockGuards() {
    const auto self = static_cast<LONG>(GetCurrentThreadId());
    if (g_guardOwner == self) {
        ++g_guardDepth;
        return;
    }
    while (InterlockedCompareExchange(&g_guardOwner, self, 0) != 0) Sleep(0);
    g_guardDepth = 1;
}

void UnlockGuards() {
    if (--g_guardDepth == 0) InterlockedExchange(&g_guardOwner, 0);
}

// The first byte of a guard is non-zero once its object is made (the compiler's inline check
// reads it).
bool IsDone(const long long* guard) {
    return *reinterpret_cast<const volatile char*>(guard) != 0;
}

}  // namespace

extern "C" {

int __cxa_guard_acquire(long long* guard) {
    if (IsDone(guard)) return 0;
    LockGuards();
    if (IsDone(guard)) {
        UnlockGuards();
        return 0;
    }
    return 1;  // the caller makes the object, then releases (or aborts) with the lock held
}

void __cxa_guard_release(long long* guard) {
    MemoryBarrier();
    *reinterpret_cast<volatile char*>(guard) = 1;
    UnlockGuards();
}

void __cxa_guard_abort(long long*) {
    UnlockGuards();
}

}  // extern "C"
