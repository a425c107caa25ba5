#pragma once
// A property a fuzz target asserts: a failed check aborts, so libFuzzer keeps the input.

#include <cstdlib>

inline void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}
