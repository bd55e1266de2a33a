#include "store/segment.hpp"

namespace orv::store {
namespace {

bool kept(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool utf8_continuation(unsigned char c) { return (c & 0xC0U) == 0x80U; }

}  // namespace

std::string safe_segment(std::string_view id) {
    std::string out;
    out.reserve(id.size());
    for (const char ch : id) {
        const auto c = static_cast<unsigned char>(ch);
        if (kept(c)) {
            out.push_back(ch);
        } else if (!utf8_continuation(c)) {
            out.push_back('-');
        }
    }
    return out;
}

std::string blob_stem(std::string_view item_id, std::string_view version_id, std::string_view artifact_id) {
    return safe_segment(item_id) + "-" + safe_segment(version_id) + "-" + safe_segment(artifact_id);
}

}  // namespace orv::store
