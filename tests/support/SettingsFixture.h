// A test that sets the generator's settings leaves the defaults behind, so
// that no later test in the same process starts from its values.
#pragma once

#include <gtest/gtest.h>

#include "Settings.h"

namespace qelt_test {

class RestoresSettings : public ::testing::Test {
protected:
    void TearDown() override { Apply(Settings{}); }
};

}  // namespace qelt_test
