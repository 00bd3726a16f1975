#pragma once

// Marks the classes and functions that libqvplatform.so exports. Every other
// symbol of the library stays hidden.
#define QV_API __attribute__((visibility("default")))
