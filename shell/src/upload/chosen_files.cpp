/*
 * Keeps a list of picked files for each window, with the name and size each had when picked, and
 * turns a window, name and size back into a path. One mutex guards the lists, so the calls may
 * come from different threads.
 */
#include "upload/chosen_files.hpp"

#include <algorithm>
#include <system_error>

namespace orv::upload {

void ChosenFiles::remember(const std::string& window, const std::vector<std::filesystem::path>& paths) {
    std::vector<Chosen> chosen;
    // The disk is read before the lock is taken, so a slow file system does not hold up a lookup.
    for (const auto& path : paths) {
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        if (!error) chosen.push_back({path, path.filename().string(), size});
    }
    const std::lock_guard lock(m_mutex);
    auto& known = m_by_window[window];
    known.insert(known.end(), chosen.begin(), chosen.end());
}

void ChosenFiles::forget(const std::string& window) {
    const std::lock_guard lock(m_mutex);
    m_by_window.erase(window);
}

std::optional<std::filesystem::path> ChosenFiles::find(const std::string& window, std::string_view name,
                                                       std::uint64_t size) const {
    const std::lock_guard lock(m_mutex);
    const auto known = m_by_window.find(window);
    if (known == m_by_window.end()) return std::nullopt;
    const auto& files = known->second;
    // remember() appends, so searching from the back finds the newest match first.
    const auto latest = std::find_if(files.rbegin(), files.rend(),
                                     [&](const Chosen& file) { return file.name == name && file.size == size; });
    if (latest == files.rend()) return std::nullopt;
    return latest->path;
}

}  // namespace orv::upload
