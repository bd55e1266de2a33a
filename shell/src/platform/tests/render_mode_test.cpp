/*
 * Checks when prefer_processor_drawing_without_gpu sets its environment variable, using a
 * temporary directory in place of the real device folder. The fixture clears the variable around
 * each test, so neither the caller's environment nor an earlier test shows through.
 */
#include "platform/render_mode.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "store/tests/temp_dir.hpp"

namespace orv::platform {
namespace {

constexpr const char* variable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

class RenderModeTest : public ::testing::Test {
  protected:
    void SetUp() override { unsetenv(variable); }
    void TearDown() override { unsetenv(variable); }

    // A plain file with the device's name is enough for these tests.
    void add_device(const std::string& name) const { std::ofstream(dri.path() / name).put('\0'); }

    [[nodiscard]] std::string chosen() const {
        const char* value = std::getenv(variable);
        return value == nullptr ? "unset" : value;
    }

    testing::TempDir dri;
};

TEST_F(RenderModeTest, AMachineWithARenderNodeKeepsGpuDrawing) {
    add_device("card0");
    add_device("renderD128");

    prefer_processor_drawing_without_gpu(dri.path());

    EXPECT_EQ(chosen(), "unset");
}

TEST_F(RenderModeTest, WithoutARenderNodeThePagesDrawOnTheProcessor) {
    add_device("card0");

    prefer_processor_drawing_without_gpu(dri.path());
    EXPECT_EQ(chosen(), "1");

    // The first call left "1" behind, which would let the check on a missing directory pass
    // whatever the second call did.
    unsetenv(variable);
    prefer_processor_drawing_without_gpu(dri.path() / "missing");
    EXPECT_EQ(chosen(), "1");
}

TEST_F(RenderModeTest, AChoiceAlreadyInTheEnvironmentStands) {
    setenv(variable, "0", 1);

    prefer_processor_drawing_without_gpu(dri.path());

    EXPECT_EQ(chosen(), "0");
}

}  // namespace
}  // namespace orv::platform
