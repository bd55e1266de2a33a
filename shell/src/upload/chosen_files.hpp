#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::upload {

// The files the person picked in each window's file chooser: the only files a
// page of that window may have the shell read. A page names a file as WebKit
// handed it over, by its name and size, never by a path, so a page cannot
// reach a file the person did not pick. Any thread.
class ChosenFiles {
  public:
    // Files that cannot be read now are left out: the page cannot read them either.
    void remember(const std::string& window, const std::vector<std::filesystem::path>& paths);
    void forget(const std::string& window);

    // The latest file picked in that window with that name and, when it was
    // picked, that size.
    [[nodiscard]] std::optional<std::filesystem::path> find(const std::string& window, std::string_view name,
                                                            std::uint64_t size) const;

  private:
    struct Chosen {
        std::filesystem::path path;
        std::string name;
        std::uint64_t size;
    };

    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<Chosen>, std::less<>> m_by_window;
};

}  // namespace orv::upload
