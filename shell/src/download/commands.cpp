#include "download/commands.hpp"

namespace orv::download {

using bridge::ArgType;
using bridge::CommandKind;
using bridge::not_available;
using bridge::Param;

void register_download_commands(bridge::CommandTable& table, ShellContext&) {
    const std::vector<Param> request = {
        {"key", ArgType::text},          {"itemId", ArgType::text},         {"versionId", ArgType::text},
        {"artifactId", ArgType::text},   {"url", ArgType::text},            {"thumbnailUrl", ArgType::nullable_text},
        {"totalBytes", ArgType::integer}, {"checksumSha256", ArgType::text}, {"mime", ArgType::text},
        {"filename", ArgType::text},
    };
    table.add({"download_artifact",
               {{"request", ArgType::object, request}},
               CommandKind::asynchronous,
               not_available("download_artifact")});
    table.add({"cancel_download", {{"key", ArgType::text}}, CommandKind::immediate, not_available("cancel_download")});
}

}  // namespace orv::download
