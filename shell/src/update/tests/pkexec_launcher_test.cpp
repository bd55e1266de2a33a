/*
 * Runs PkexecLauncher against a shell script named pkexec placed first on PATH, so no real prompt
 * or package installer is involved. Each parameter is the exit code the script returns. The test
 * reads back the arguments the script recorded and checks how the launcher turned that code into a
 * Status. PATH belongs to the whole process, so the fixture puts the old value back after each
 * test.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "store/tests/temp_dir.hpp"
#include "update/launcher.hpp"

namespace orv::update {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// A stand-in `pkexec` first on PATH that records its arguments and answers
// with a chosen exit code, the way the real one answers a refused prompt.
class PkexecLauncherTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        const fs::path script = bin.path() / "pkexec";
        // One argument per line, written beside the script, lets the test compare the exact list
        // and its order.
        write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\nexit " +
                               std::to_string(GetParam()) + "\n");
        fs::permissions(script, fs::perms::owner_all);
        // Read before the setenv below, because TearDown restores PATH from this copy.
        m_saved_path = std::getenv("PATH");
        ::setenv("PATH", (bin.path().string() + ":" + m_saved_path).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", m_saved_path.c_str(), 1); }

    TempDir bin;
    TempDir updates;

  private:
    std::string m_saved_path;
};

TEST_P(PkexecLauncherTest, HandsTheAbsolutePathToThePackageInstallerAndReadsTheAnswer) {
    const fs::path installer = updates.path() / "orvane_0.2.0.deb";
    PkexecLauncher launcher;

    const Status started = launcher.start(installer);

    std::ifstream recorded(bin.path() / "arguments");
    const std::string arguments{std::istreambuf_iterator<char>(recorded), std::istreambuf_iterator<char>()};
    EXPECT_EQ(arguments, "apt-get\ninstall\n--yes\n" + installer.string() + "\n");
    switch (GetParam()) {
        case 0:
            EXPECT_TRUE(started.ok());
            break;
        // pkexec itself uses these two codes for a dismissed or refused authorization, so both
        // must give the same message.
        case 126:
        case 127:
            ASSERT_FALSE(started.ok());
            EXPECT_EQ(started.error().message,
                      "the administrator prompt was dismissed or refused, and the package cannot be installed "
                      "without it");
            break;
        // Of the listed values only 100 gets here, so the message can hold the number literally.
        default:
            ASSERT_FALSE(started.ok());
            EXPECT_EQ(started.error().message, "the package installer stopped with exit code 100");
    }
}

INSTANTIATE_TEST_SUITE_P(ExitCodes, PkexecLauncherTest, ::testing::Values(0, 126, 127, 100));

TEST(PkexecLauncher, StartsOnlyDebianPackages) {
    PkexecLauncher launcher;
    EXPECT_TRUE(launcher.can_start("deb"));
    EXPECT_FALSE(launcher.can_start("exe"));
}

}  // namespace
}  // namespace orv::update
