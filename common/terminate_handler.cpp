// Linked into each Windows program as an object of its own (not from a library), so that it
// replaces the toolchain's default terminate handler. That handler prints the type of an
// uncaught exception to a console these programs do not have, and brings a C++ name demangler
// of about 45 KB into every program that travels inside every setup. The programs throw
// nothing of their own; the standard library throws only when memory is exhausted, and then
// ending at once is all either handler does.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
