#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/automation/error.h"
#include "tests/support/error_of.h"

namespace qv::testing {

// What a source or a description is checked against: a text (compared
// whole) or a matcher (::testing::HasSubstr, StartsWith; ::testing::_ where
// the case does not pin it down).
using TextMatcher = ::testing::Matcher<const std::string&>;

// Runs `f` and checks the error it raises: its number, source and
// description. Fails the test when `f` raises none.
template <class F>
void expectError(F&& f, uint32_t number, const TextMatcher& source = ::testing::_,
                 const TextMatcher& description = ::testing::_) {
    const Error e = errorOf(std::forward<F>(f));
    EXPECT_EQ(e.code(), number) << e.description();
    EXPECT_THAT(e.source(), source);
    EXPECT_THAT(e.description(), description);
}

}  // namespace qv::testing
