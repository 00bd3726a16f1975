// The HTTP library that the server loads when it starts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/microhttpd_library.h"

namespace qv {
namespace {

// Loads the library named by QV_MHD_LIBRARY, then tries a name that does not exist and a real
// library without the needed functions, and compares each error in full.
TEST(MicrohttpdLibrary, LoadsWholeOrSaysWhatIsMissing) {
    EXPECT_NO_THROW(microhttpd_library::load(QV_MHD_LIBRARY));
    const struct {
        const char* soname;
        const char* message;
    } cases[] = {
        {"libqv-missing-for-tests.so.7",
         "The HTTP library 'libqv-missing-for-tests.so.7' cannot be loaded: libqv-missing-for-tests.so.7: cannot "
         "open shared object file: No such file or directory."},
        {"libc.so.6", "The HTTP library 'libc.so.6' cannot be loaded: libc.so.6 has no symbol MHD_add_response_header."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.soname);
        try {
            microhttpd_library::load(c.soname);
            // Reached only when load returned normally; without it a case that raises no error
            // would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace qv
