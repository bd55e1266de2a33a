/*
 * Fetches the site's signed manifest and, in a separate call, downloads, verifies and starts a
 * build. Both go through HttpClient with a BodySink, whose on_head refuses a bad status before any
 * body is kept. A check puts its failures into `unavailable` as text, while an install returns
 * them as an Error. install_update compares the file with the SHA-256 it is given and looks at no
 * signature, so the caller must settle beforehand that the build was really offered.
 */
#include "update/updater.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>

#include "core/identity.hpp"
#include "download/http_client.hpp"
#include "download/part_file.hpp"
#include "download/verified_partial.hpp"

namespace orv::update {

namespace fs = std::filesystem;
using download::BodySink;
using download::HttpClient;
using download::ResponseHead;

namespace {

Error http_client_error(const Error& error) {
    return fail("could not create an HTTP client: " + error.message);
}

// Without this, the body of a 404 page would be parsed as a manifest or saved as a build.
Status require_success(const std::string& url, const ResponseHead& head) {
    if (head.status >= 200 && head.status <= 299) return {};
    return fail(url + ": the site answered " + download::status_with_reason(head.status));
}

std::function<Error(const std::string&)> prefixed_by(const std::string& url) {
    // Captures the address by value, so the function stays usable after the caller's string is
    // gone.
    return [url](const std::string& detail) { return fail(url + ": " + detail); };
}

Result<std::string> fetch_manifest(const std::string& url, std::chrono::milliseconds limit) {
    auto client = HttpClient::create();
    if (!client) return http_client_error(client.error());
    std::string body;
    BodySink sink{
        .on_head = [&](const ResponseHead& head) { return require_success(url, head); },
        .on_chunk = [&](std::span<const char> chunk) -> Status {
            body.append(chunk.data(), chunk.size());
            return {};
        },
    };
    if (auto fetched = client->get({.url = url, .time_limit = limit}, sink, prefixed_by(url)); !fetched) {
        return fetched.error();
    }
    return body;
}

// Only a plain file name can be written, so nothing outside the folder can be.
Result<std::string> installer_name(const std::string& url) {
    const auto slash = url.rfind('/');
    const std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    if (name.empty()) return fail("the manifest names no file: " + url);
    // Lists what is allowed, so separators, spaces and queries all fail: "o.deb?x=1" is refused
    // for its "?". The parameter is unsigned because isalnum is undefined for negative values.
    const bool plain = std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '.' || c == '-' || c == '_';
    });
    // front() needs at least one character, so the empty check above must come first. The dot rule
    // also shuts out "." and "..".
    if (!plain || name.front() == '.') {
        return fail("the manifest names a file this app will not write: " + name);
    }
    return name;
}

void empty_folder(const fs::path& folder) {
    std::error_code ignored;
    // Best effort: a file that cannot be removed is passed over, and so is a subfolder with
    // something in it, which fs::remove does not delete.
    for (const auto& entry : fs::directory_iterator(folder, ignored)) fs::remove(entry.path(), ignored);
}

Status download_to(const std::string& url, const fs::path& partial, std::chrono::milliseconds limit) {
    auto client = HttpClient::create();
    if (!client) return http_client_error(client.error());
    const auto write_error = [&](const std::error_code& error) {
        return fail("could not write " + partial.string() + ": " + error.message());
    };
    // Opened only in on_head, once the status is accepted, so a 404 creates no file. on_chunk
    // relies on that having happened.
    std::optional<download::PartFile> file;
    BodySink sink{
        .on_head = [&](const ResponseHead& head) -> Status {
            if (auto accepted = require_success(url, head); !accepted) return accepted;
            std::error_code error;
            file.emplace(partial, download::OpenMode::truncate, error);
            if (error) return write_error(error);
            return {};
        },
        .on_chunk = [&](std::span<const char> chunk) -> Status {
            if (auto error = file->write(chunk)) return write_error(error);
            return {};
        },
    };
    if (auto fetched = client->get({.url = url, .time_limit = limit}, sink, prefixed_by(url)); !fetched) {
        return fetched;
    }
    // Some write errors show up only here, so the download counts as complete only after this
    // succeeds.
    if (auto error = file->sync_and_close()) return write_error(error);
    return {};
}

std::string not_the_published_build(const std::string& expected, const std::string& actual) {
    return "the build that arrived is not the build that was published (expected " + expected + ", got " + actual +
           "). Nothing was installed.";
}

std::string lower_extension(const std::string& name) {
    // Without a dot, npos + 1 wraps to 0 and the whole name is taken: "setup" gives "setup", while
    // "o.tar.DEB" gives "deb".
    std::string extension = name.substr(name.rfind('.') + 1);
    for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

}  // namespace

Json to_json(const UpdateCheck& check) {
    return Json{{"running", check.running},
                {"build", check.build ? to_json(*check.build) : Json()},
                {"unavailable", check.unavailable ? Json(*check.unavailable) : Json()},
                {"channel", check.channel == UpdateChannel::system ? "system" : "self"}};
}

Json to_json(const UpdateOutcome& outcome) {
    return Json{{"kind", outcome.kind}, {"filename", outcome.filename}, {"path", outcome.path}};
}

UpdateCheck check_for_update(const std::string& base_url, std::string_view release_key, const UpdateLimits& limits) {
    UpdateCheck check{.running = std::string(identity::version)};
    const std::string url = manifest_url(base_url);
    auto body = fetch_manifest(url, limits.manifest);
    if (!body) {
        // Transfer messages already begin with the address; those from parse_manifest do not, so
        // it is added below.
        check.unavailable = body.error().message;
        return check;
    }
    auto build = parse_manifest(*body, base_url, release_key);
    if (!build) {
        check.unavailable = url + ": " + build.error().message;
        return check;
    }
    check.build = std::move(*build);
    return check;
}

Result<UpdateOutcome> install_update(const fs::path& local_data_dir, const PublishedBuild& build,
                                     InstallerLauncher& launcher, const UpdateLimits& limits) {
    const fs::path folder = local_data_dir / "updates";
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return fail("could not create " + folder.string() + ": " + error.message());
    // Whatever an earlier attempt left is never what this one verifies.
    empty_folder(folder);

    auto name = installer_name(build.url);
    if (!name) return name.error();
    // The bytes arrive under a ".part" name and take the installer's name only after the checksum
    // matches, so a broken-off download is never left looking like a finished one.
    const fs::path partial = folder / (*name + ".part");
    const fs::path installer = folder / *name;

    if (auto downloaded = download_to(build.url, partial, limits.installer); !downloaded) return downloaded.error();

    auto verified = download::VerifiedPartial::check(partial, build.sha256, not_the_published_build);
    if (!verified) return verified.error();
    if (auto moved = verified->move_to(installer)) {
        return fail("could not put the build at " + installer.string() + ": " + moved.message());
    }

    const std::string extension = lower_extension(*name);
    // Asking can_start first gives an unknown kind its own message. In either failure the verified
    // file stays where it is.
    Status started = launcher.can_start(extension)
                         ? launcher.start(installer)
                         : Status(fail("there is nothing this app knows how to do with a ." + extension + " file"));
    if (!started) {
        return fail("the build is downloaded and verified at " + installer.string() +
                    ", but could not be started: " + started.error().message);
    }
    return UpdateOutcome{.kind = "installer", .filename = *name, .path = installer.string()};
}

}  // namespace orv::update
