#pragma once

#include <mutex>
#include <vector>

#include "core/result.hpp"
#include "update/manifest.hpp"

namespace orv::update {

// The builds this shell itself read from manifests signed with the release
// key. An install is only ever of one of them, so a page cannot hand the
// installer an address and a checksum of its own choosing.
class SignedOffers {
  public:
    void remember(const PublishedBuild& build);
    // Fails with a sentence for a build no signed manifest offered.
    [[nodiscard]] Status vouch_for(const PublishedBuild& build) const;

  private:
    mutable std::mutex m_mutex;
    std::vector<PublishedBuild> m_builds;
};

}  // namespace orv::update
