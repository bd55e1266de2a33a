#pragma once

#include <nlohmann/json.hpp>

namespace orv {
using Json = nlohmann::json;
}
