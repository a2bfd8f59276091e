// Every test program keeps the per-user files (the service log, stored
// settings) under the build folder, never in the home of whoever runs the
// tests; programs the tests start inherit it.

#include <cstdlib>

namespace {

const bool kTestHome = [] {
    setenv("XDG_DATA_HOME", ORVANT_TEST_HOME "/data", 1);
    setenv("XDG_CONFIG_HOME", ORVANT_TEST_HOME "/config", 1);
    return true;
}();

} // namespace
