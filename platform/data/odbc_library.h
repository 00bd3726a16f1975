#pragma once

// Internal to the data-access layer: the ODBC driver manager, loaded on the
// first ODBC call instead of at the process's start. The layer calls the
// ODBC functions by their own names; odbc_library.cpp defines them (hidden
// inside libqvplatform.so) as forwarders to the loaded library.

#include "platform/export.h"
#include "platform/shared_library.h"

namespace qv::odbc {

// Loads the driver manager `soname` (the forwarders load the one the
// build found) and resolves the functions the layer
// calls. Raises data_errors::driverManagerMissing when the library or one
// of the functions is missing.
QV_API SharedLibrary loadDriverManager(const char* soname);

}  // namespace qv::odbc
