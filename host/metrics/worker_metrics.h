/*
 * Turns events of the worker pool into updates of the block that block() returns, using the enum
 * values as array indexes.
 */
#pragma once

#include <chrono>

#include "platform/shared_metrics.h"

namespace qv::metrics {

// The worker pool's events, counted in the front process.
inline void workerStarted() noexcept { add(block().workerStarts); }
// A killed worker is counted twice, under its cause and in deadlineKills; other losses only under
// their cause.
inline void workerLost(WorkerLoss how) noexcept {
    add(block().workerLosses[size_t(how)]);
    if (how == WorkerLoss::Killed) add(block().deadlineKills);
}
inline void workerReplaced(Replacement why) noexcept { add(block().workerReplacements[size_t(why)]); }
inline void pageRan(std::chrono::steady_clock::duration took) noexcept { block().pageSeconds.observe(took); }
inline void pageWaited(std::chrono::steady_clock::duration waited) noexcept {
    block().queueWaitSeconds.observe(waited);
}
inline void pageRefusedBusy() noexcept { add(block().busyRefusals); }

}  // namespace qv::metrics
