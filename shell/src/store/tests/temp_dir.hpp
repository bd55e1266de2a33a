/*
 * Gives each test a private folder and a short way to fill it; the TempDir has to outlive whatever
 * uses its path.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace orv::testing {

// A fresh folder per test, removed afterwards.
class TempDir {
  public:
    TempDir() {
        // mkdtemp writes the chosen name over the six X's, so it needs a mutable buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "orv-test-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        // Takes the error code overload so that a failed removal does not throw from the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

inline void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace orv::testing
