#pragma once

#include <gtest/gtest.h>

#include "platform/automation/error.h"

namespace qv::testing {

// Runs `f` and returns the error it raised; fails the test when none.
template <class F>
Error errorOf(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return Error(0, "", "");
}

}  // namespace qv::testing
