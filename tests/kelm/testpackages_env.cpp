// The built-in package is read once per process, at its first use. The tests'
// own built-in package is handed over before any test runs, so a window test
// that happens to run first does not leave the real one in place for every
// later resource test. Only the bytes are handed over here: nothing is loaded
// or made, so a child test process still makes its first component itself.

#include <gtest/gtest.h>

#include "resfixtures.h"

namespace {

class testBuiltinPackageFirst : public ::testing::Environment {
public:
    void SetUp() override
    {
        kelm::Resources::setBuiltinArchive(kelm_test_builtin_package, static_cast<int>(kelm_test_builtin_package_size));
    }
};

const ::testing::Environment* const g_testBuiltinPackage =
    ::testing::AddGlobalTestEnvironment(new testBuiltinPackageFirst);

} // namespace
