#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/automation/error.h"
#include "platform/automation/variant.h"

namespace qv::fuzz {

// One scratch folder per fuzzing process, removed when the process ends
// normally. Inputs that the code under test reads from disk go there.
inline const std::string& scratchDir() {
    // Never freed: the exit handler that removes the folder runs after the
    // destructors of function statics.
    static const std::string* dir = [] {
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/qv-fuzz.XXXXXX";
        auto* made = new std::string(::mkdtemp(tmpl.data()));
        std::atexit([] { std::filesystem::remove_all(scratchDir()); });
        return made;
    }();
    return *dir;
}

inline void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// A start position or depth as a page might pass it: omitted, a small
// integer (negative ones included), a number in text, or a text that is
// not a number.
inline Variant positionArgument(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0:
            return Variant::omitted();
        case 1:
            return Variant(in.ConsumeIntegralInRange<int32_t>(-3, 120));
        case 2:
            return Variant(int16_t(in.ConsumeIntegralInRange<int16_t>(-3, 120)));
        case 3:
            return Variant(std::to_string(in.ConsumeIntegralInRange<int32_t>(-3, 120)));
        default:
            return Variant(in.ConsumeRandomLengthString(8));
    }
}

// The tree's TextSeparator: mostly ";", sometimes another single
// character, a text of two, or a blank (which the tree stores as ";").
inline std::string separatorArgument(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
            return "|";
        case 1:
            return ";;";
        case 2:
            return " ";
        case 3:
            return in.ConsumeBytesAsString(1);
        default:
            return ";";
    }
}

// Runs `f`, letting the product's own automation errors pass: those are
// answers, not findings. Anything else (another exception type) escapes
// and stops the fuzzer.
template <class F>
void tolerateErrors(F&& f) {
    try {
        f();
    } catch (const Error&) {
    }
}

}  // namespace qv::fuzz
