// One call of the registration entry point, with the six locations it
// writes through; each number is followed by guard bytes, so that a write
// wider than its field shows.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "HostBuffer.h"
#include "QeltExports.h"

namespace qelt_test {

struct Registration {
    const char16_t* Text[4];
    alignas(8) unsigned char Value[8];      // 4 bytes written, 4 guard bytes
    alignas(8) unsigned char DateTime[16];  // 8 bytes written, 8 guard bytes
    std::uint32_t Result;

    // Calls Rgst (the linked entry point unless given) with every location
    // filled with Fill first.
    explicit Registration(unsigned char Fill = FillPattern, PluginRgstKQ4Fn Rgst = PluginRgstKQ4) {
        std::memset(Text, Fill, sizeof Text);
        std::memset(Value, Fill, sizeof Value);
        std::memset(DateTime, Fill, sizeof DateTime);
        Result = Rgst(&Text[0], &Text[1], &Text[2], &Text[3], reinterpret_cast<std::int32_t*>(Value),
                      reinterpret_cast<double*>(DateTime));
    }
    std::int32_t Value32() const {
        std::int32_t V;
        std::memcpy(&V, Value, sizeof V);
        return V;
    }
    double Date() const {
        double D;
        std::memcpy(&D, DateTime, sizeof D);
        return D;
    }
    // The same text addresses, the same bytes written and the same result.
    bool operator==(const Registration& O) const {
        return std::equal(std::begin(Text), std::end(Text), std::begin(O.Text)) &&
               std::memcmp(Value, O.Value, sizeof Value) == 0 &&
               std::memcmp(DateTime, O.DateTime, sizeof DateTime) == 0 && Result == O.Result;
    }
};

}  // namespace qelt_test
