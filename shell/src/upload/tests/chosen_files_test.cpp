/*
 * Checks which lookups in ChosenFiles succeed, using real files because remember() reads their
 * sizes from disk. The cases cover the match on window, name and size, the order of repeated
 * picks, and what is left after a failed pick or a forgotten window.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "upload/chosen_files.hpp"

namespace {

using orv::upload::ChosenFiles;

class ChosenFilesTest : public ::testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path file(const std::string& relative, std::size_t bytes) {
        auto path = m_dir / relative;
        // The subdirectories let two files share a file name, as a/master.mp4 and b/master.mp4 do.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path;
    }

  private:
    static std::filesystem::path new_temp_dir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orv-chosen-XXXXXX").string();
        return ::mkdtemp(pattern.data());
    }
    std::filesystem::path m_dir = new_temp_dir();
};

TEST_F(ChosenFilesTest, AFileIsFoundOnlyByTheWindowItWasChosenInUnderItsNameAndSize) {
    ChosenFiles chosen;
    const auto master = file("a/master.mp4", 10);
    chosen.remember("main", {master});

    struct Case {
        std::string window;
        std::string name;
        std::uint64_t size;
        bool found;
    };
    // All rows ask about the one file picked in "main", and each failing row departs from the
    // first in a single argument.
    const std::vector<Case> cases = {
        {"main", "master.mp4", 10, true},    {"stage", "master.mp4", 10, false},    // chosen in another window
        {"main", "master.mp4", 11, false},                                          // another file of that name
        {"main", "other.mp4", 10, false},    {"main", master.string(), 10, false},  // a path is never a name
        {"main", "a/master.mp4", 10, false},
    };
    for (const auto& [window, name, size, found] : cases) {
        EXPECT_EQ(chosen.find(window, name, size).has_value(), found) << window << " " << name << " " << size;
    }
    EXPECT_EQ(chosen.find("main", "master.mp4", 10), master);
}

TEST_F(ChosenFilesTest, TheLatestChoiceOfANameAndSizeWins) {
    ChosenFiles chosen;
    const auto first = file("a/master.mp4", 10);
    const auto second = file("b/master.mp4", 10);
    // Picked in two calls, so the second has to add to the window's list and still come first in
    // the lookup.
    chosen.remember("main", {first});
    chosen.remember("main", {second});
    EXPECT_EQ(chosen.find("main", "master.mp4", 10), second);
}

TEST_F(ChosenFilesTest, AFileGoneWhenChosenAndAForgottenWindowFindNothing) {
    ChosenFiles chosen;
    const auto kept = file("kept.pdf", 3);
    // A readable and a missing file in one call: the missing one must be skipped without losing
    // the other.
    chosen.remember("main", {kept, kept.parent_path() / "never-there.pdf"});
    EXPECT_FALSE(chosen.find("main", "never-there.pdf", 0).has_value());
    EXPECT_TRUE(chosen.find("main", "kept.pdf", 3).has_value());

    chosen.forget("main");
    EXPECT_FALSE(chosen.find("main", "kept.pdf", 3).has_value());
}

}  // namespace
