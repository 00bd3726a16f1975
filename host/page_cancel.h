#pragma once

#include <sys/types.h>

#include <cstdint>

namespace qv {

// How the front process stops a page whose client has gone: it sends the
// worker SIGUSR1 carrying the number of that page (the worker's pages are
// numbered from 1 in the order it receives them, as the front numbers what
// it sends), and the page's script engine stops at its next look at the
// clock. A number that is not the page now running (the page ended just
// before the signal came) is ignored, so a stop never reaches the next page.
namespace page_cancel {

// Installs the worker's handler of SIGUSR1; called once, before any page.
void listen();
// The worker begins its page number `number`.
void beginPage(uint32_t number);
// True when the page now running was asked to stop. Lock-free; false in a
// process that never called listen().
bool requested();
// The front's side, before it starts workers: the front ignores SIGUSR1,
// and its workers inherit that until listen(), so a stop asked of a worker
// that is still starting is lost instead of killing it.
void ignoreInFront();
// The front's side: asks worker `pid` to stop its page number `number`.
void ask(pid_t pid, uint32_t number);

}  // namespace page_cancel
}  // namespace qv
