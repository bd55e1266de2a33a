/*
 * Keeps the offered builds in one list under a lock and vouches for a build only when it equals an
 * entry in every field.
 */
#include "update/signed_offers.hpp"

#include <algorithm>

namespace orv::update {

void SignedOffers::remember(const PublishedBuild& build) {
    const std::lock_guard lock(m_mutex);
    // Repeated checks add no duplicates, but changed notes make a new entry.
    if (std::find(m_builds.begin(), m_builds.end(), build) == m_builds.end()) m_builds.push_back(build);
}

Status SignedOffers::vouch_for(const PublishedBuild& build) const {
    const std::lock_guard lock(m_mutex);
    if (std::find(m_builds.begin(), m_builds.end(), build) != m_builds.end()) return {};
    return fail("this build was not offered by a manifest signed with the release key, so nothing was installed");
}

}  // namespace orv::update
