#pragma once

#include "duktape.h"

// Hooks between the engine and Duktape's internals (defined beside the
// Duktape source, which alone sees the internal structures).

// Requests an interrupt before the next bytecode instruction of the running
// thread of `ctx`'s heap. With the timeout check reporting true, this turns
// the next instruction (also the first one of a catch or finally block) into
// a RangeError, so that a stopped page cannot catch its own stop.
void qv_duk_interrupt_now(duk_context* ctx);
