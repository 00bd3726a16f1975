// Duktape compiled as C++ with the configuration patched at build time (see
// host/CMakeLists.txt), plus the code that needs the engine's internals: the
// interrupt hook and the heap's baseline (heap_baseline.inc).
#include "duktape.c"

#include "host/duktape/duktape_hooks.h"

// Makes the running thread take an interrupt before its next instruction, so
// the timeout check runs at once instead of after the usual instruction
// count. Mirrors what Duktape's debugger does to pause.
void qv_duk_interrupt_now(duk_context* ctx) {
    duk_hthread* thr = reinterpret_cast<duk_hthread*>(ctx);
    duk_hthread* running = thr->heap->curr_thread;
    if (!running) return;
    running->interrupt_init -= running->interrupt_counter;
    running->interrupt_counter = 0;
}

#include "host/duktape/heap_baseline.inc"
