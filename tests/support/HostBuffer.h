// A host's buffer as the tests hand it over: every byte set to one pattern
// first, so that each byte a generation writes, or leaves alone, shows.
#pragma once

#include <cstring>
#include <memory>

#include "uCSType.h"

namespace qelt_test {

constexpr unsigned char FillPattern = 0xA5;

// A buffer of the largest grid's size, every byte FillPattern.
inline std::unique_ptr<TGridBuffer> FilledBuffer() {
    auto B = std::make_unique<TGridBuffer>();
    std::memset(B.get(), FillPattern, sizeof(TGridBuffer));
    return B;
}

}  // namespace qelt_test
