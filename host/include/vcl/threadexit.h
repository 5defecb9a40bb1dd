// Clean-up when a thread ends, for per-thread caches.
//
// A thread_local object with a destructor registers that destructor with the C library the
// first time the thread touches it, and the C library ends the process when the registration
// finds no memory. Caches therefore keep trivially destructible thread_local state and ask for
// their clean-up here, which allocates nothing: when it cannot be had, they keep nothing.
#pragma once

namespace vcl {

// Runs cleanup(arg) when the calling thread ends (for the thread that ends the program, with
// static destruction), in the reverse order of registration; a library holding cleanup stays
// loaded until then. False when the thread's slots are used up, the thread is ending or the
// system refuses: nothing will run then.
bool AtThreadExit(void (*cleanup)(void*), void* arg) noexcept;

}  // namespace vcl
