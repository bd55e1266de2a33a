#include "download/transfer.hpp"

#include <sys/statvfs.h>
#include <algorithm>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "download/http_client.hpp"
#include "download/part_file.hpp"
#include "download/read_back_hash.hpp"
#include "download/verified_partial.hpp"
#include "store/blob_files.hpp"
#include "store/segment.hpp"

namespace orv::download {

namespace fs = std::filesystem;

namespace {

// Counts the first try as well, so 2 means a single retry, whether the download or the
// verification failed.
constexpr int attempts_per_call = 2;
const std::string cancelled_text = "download cancelled";

Error network_error(const std::string& detail) {
    return fail("network error: " + detail);
}

std::string checksum_mismatch(const std::string& expected, const std::string& actual) {
    return "checksum mismatch: expected " + expected + ", got " + actual;
}

Error file_system_error(const std::string& what, const fs::path& path, const std::error_code& error) {
    return fail("file system error: could not " + what + " " + path.string() + ": " + error.message());
}

// What the file system can still take for a process without special rights.
std::optional<std::int64_t> free_bytes(const fs::path& folder) {
    struct statvfs stats {};
    if (::statvfs(folder.c_str(), &stats) != 0) return std::nullopt;
    return static_cast<std::int64_t>(stats.f_bavail) * static_cast<std::int64_t>(stats.f_frsize);
}

// Whole seconds as text, rounded down: 1500 ms after the epoch gives "1". A clock set before the
// epoch gives "0" instead of a negative number.
std::string seconds_since_epoch() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count()));
}

// One call of download_artifact. The phases run in order; an attempt that
// fails while downloading or verifying goes back to downloading once, from
// zero, and cancellation ends the transfer wherever it is seen.
class Transfer {
  public:
    Transfer(store::ShellStore& store, const DownloadRequest& request, const ProgressSink& progress)
        : m_store(store),
          m_request(request),
          m_progress(progress),
          m_base_total(std::max<std::int64_t>(0, request.total_bytes)),
          m_declared(request.total_bytes > 0 ? std::optional(request.total_bytes) : std::nullopt) {
        const std::string stem = store::blob_stem(request.item_id, request.version_id, request.artifact_id);
        m_final = store.blob_dir() / (stem + ".bin");
        m_partial = store.blob_dir() / (stem + ".part");
        m_thumbnail = store::thumbnail_path(m_final);
    }

    Result<DownloadOutcome> run() {
        std::error_code error;
        fs::create_directories(m_store.blob_dir(), error);
        if (error) return file_system_error("create", m_store.blob_dir(), error);

        Phase phase = Phase::connecting;
        // Holds the latest status, success included. A Status converts to true on success, so the
        // tests below read "succeeded, go on" and otherwise ask for a retry.
        Status last_failure;
        for (;;) {
            switch (phase) {
                case Phase::connecting:
                    report(Phase::connecting, 0, m_base_total);
                    phase = Phase::downloading;
                    break;
                case Phase::downloading:
                    if (cancelled()) return fail(cancelled_text);
                    last_failure = receive_body();
                    // Checked before the status, because a cancel also comes back as a failed
                    // receive and would otherwise count as a failed attempt. Returning here leaves
                    // the partial on disk for a later call to resume.
                    if (m_cancelled) return fail(cancelled_text);
                    phase = last_failure ? Phase::verifying : retry_or_give_up();
                    break;
                case Phase::verifying:
                    report(Phase::verifying, m_base_total, m_base_total);
                    last_failure = verify();
                    phase = last_failure ? Phase::storing : retry_or_give_up();
                    break;
                case Phase::storing:
                    report(Phase::storing, m_base_total, m_base_total);
                    return store_file();
            }
            // retry_or_give_up has to return some phase even when it gives up; this test leaves
            // the loop before that phase is entered.
            if (m_gave_up) return last_failure.error();
        }
    }

  private:
    [[nodiscard]] bool cancelled() const { return m_store.cancel_set().contains(m_request.key); }

    Status still_wanted() {
        if (!cancelled()) return {};
        m_cancelled = true;
        return fail(cancelled_text);
    }

    void report(Phase phase, std::int64_t done, std::int64_t total) const {
        if (m_progress) m_progress({phase, done, total});
    }

    // After a first failure m_attempt goes from 1 to 2 and the download runs again. After a
    // second, 2 < 2 is false, so the partial is removed and m_gave_up makes run() return the last
    // error.
    Phase retry_or_give_up() {
        if (m_attempt < attempts_per_call) {
            ++m_attempt;
            return Phase::downloading;
        }
        std::error_code ignored;
        fs::remove(m_partial, ignored);
        m_gave_up = true;
        return Phase::downloading;
    }

    // Only the first attempt resumes; the second starts over because what the
    // first left may be what made it fail.
    [[nodiscard]] std::int64_t resume_offset() const {
        std::error_code error;
        if (m_attempt > 1) {
            fs::remove(m_partial, error);
            return 0;
        }
        // A missing partial makes file_size report an error, which counts as nothing to resume and
        // gives offset 0.
        const auto size = fs::file_size(m_partial, error);
        return error ? 0 : static_cast<std::int64_t>(size);
    }

    // A full disk is found before the transfer rather than after most of it,
    // in the words a write to a full disk would have used.
    [[nodiscard]] Status room_for(std::int64_t offset) const {
        if (!m_declared) return {};
        const auto available = free_bytes(m_store.blob_dir());
        if (!available || *available >= *m_declared - offset) return {};
        return file_system_error("write", m_partial, std::make_error_code(std::errc::no_space_on_device));
    }

    // The size the catalogue declared is the most a server may send: a body
    // that runs past it stops there, so a hostile server cannot fill the disk
    // with a file whose checksum would be refused only at its end.
    [[nodiscard]] Status within_declared(std::int64_t start, std::optional<std::int64_t> content_length) const {
        if (!m_declared || !content_length || start + *content_length == *m_declared) return {};
        return network_error("the server offered " + std::to_string(start + *content_length) + " bytes of a file of " +
                             std::to_string(*m_declared) + " bytes");
    }

    Status receive_body() {
        const std::int64_t offset = resume_offset();
        if (auto room = room_for(offset); !room) return room;
        auto client = HttpClient::create();
        if (!client) return network_error(client.error().message);

        std::optional<PartFile> file;
        std::optional<ReadBackHash> hash;
        std::int64_t bytes_done = 0;
        std::int64_t expected_total = m_base_total;
        BodySink sink{
            .on_head = [&](const ResponseHead& head) -> Status {
                if (head.status < 200 || head.status > 299) {
                    return fail("server returned " + std::to_string(head.status));
                }
                // A server that ignores the range sends the whole file again.
                const std::int64_t start = head.status == 206 ? offset : 0;
                if (auto declared = within_declared(start, head.content_length); !declared) return declared;
                if (head.content_length) expected_total = start + *head.content_length;
                std::error_code error;
                file.emplace(m_partial, start > 0 ? OpenMode::append : OpenMode::truncate, error);
                if (error) return file_system_error("open", m_partial, error);
                hash.emplace(m_partial, error);
                if (error) return file_system_error("open", m_partial, error);
                bytes_done = start;
                return {};
            },
            .on_chunk = [&](std::span<const char> chunk) -> Status {
                if (auto still = still_wanted(); !still) return still;
                if (m_declared && bytes_done + static_cast<std::int64_t>(chunk.size()) > *m_declared) {
                    return network_error("the server sent more than the " + std::to_string(*m_declared) +
                                         " bytes of the file");
                }
                if (auto error = file->write(chunk)) return file_system_error("write", m_partial, error);
                bytes_done += static_cast<std::int64_t>(chunk.size());
                if (auto error = hash->follow(bytes_done)) return file_system_error("read", m_partial, error);
                report(Phase::downloading, bytes_done, std::max(expected_total, bytes_done));
                return {};
            },
            // A stalled body has no next chunk at which to see a cancel.
            .on_wait = [this] { return still_wanted(); },
        };
        HttpGet get{.url = m_request.url, .range_from = offset > 0 ? std::optional(offset) : std::nullopt};
        if (auto received = client->get(get, sink, network_error); !received) return received;
        if (auto error = file->sync_and_close()) return file_system_error("sync", m_partial, error);
        if (auto error = hash->finish(m_read_back_sha256)) return file_system_error("read", m_partial, error);
        return {};
    }

    Status verify() {
        auto verified =
            VerifiedPartial::compare(m_partial, m_read_back_sha256, m_request.checksum_sha256, checksum_mismatch);
        if (!verified) return verified.error();
        m_verified.emplace(std::move(*verified));
        return {};
    }

    // Needs m_verified to be set, which run() ensures by entering the storing phase only after
    // verify() has succeeded.
    Result<DownloadOutcome> store_file() {
        if (auto error = m_verified->move_to(m_final)) return file_system_error("rename", m_partial, error);
        std::error_code error;
        const auto size = fs::file_size(m_final, error);
        if (error) return file_system_error("read the size of", m_final, error);

        DownloadOutcome outcome;
        // A cancel seen this late skips the thumbnail but no longer fails the download, as the
        // verified file is already under its final name.
        if (m_request.thumbnail_url && !cancelled()) outcome.thumbnail_handle = fetch_thumbnail();
        outcome.blob = store::StoredBlob{
            .item_id = m_request.item_id,
            .version_id = m_request.version_id,
            .artifact_id = m_request.artifact_id,
            .handle = m_final.string(),
            .size_bytes = static_cast<std::int64_t>(size),
            .checksum_sha256 = m_verified->digest(),
            .mime = m_request.mime,
            .filename = m_request.filename,
            .verified_at = seconds_since_epoch(),
        };
        return outcome;
    }

    // A thumbnail is a nicety: any failure leaves the download successful and
    // simply without one.
    [[nodiscard]] std::optional<std::string> fetch_thumbnail() const {
        auto client = HttpClient::create();
        if (!client) return std::nullopt;
        std::optional<PartFile> file;
        BodySink sink{
            .on_head = [&](const ResponseHead& head) -> Status {
                if (head.status < 200 || head.status > 299) return fail("thumbnail refused");
                std::error_code error;
                file.emplace(m_thumbnail, OpenMode::truncate, error);
                if (error) return file_system_error("open", m_thumbnail, error);
                return {};
            },
            .on_chunk = [&](std::span<const char> chunk) -> Status {
                if (auto error = file->write(chunk)) return file_system_error("write", m_thumbnail, error);
                return {};
            },
            // The file is stored already; a cancel only gives up the picture.
            .on_wait = [this]() -> Status { return cancelled() ? fail(cancelled_text) : Status{}; },
        };
        const Status fetched = client->get({.url = *m_request.thumbnail_url}, sink, network_error);
        if (!fetched || file->sync_and_close()) {
            std::error_code ignored;
            if (file) fs::remove(m_thumbnail, ignored);
            return std::nullopt;
        }
        return m_thumbnail.string();
    }

    store::ShellStore& m_store;
    const DownloadRequest& m_request;
    const ProgressSink& m_progress;
    const std::int64_t m_base_total;
    // What the catalogue says the file holds; none when the request names no size.
    const std::optional<std::int64_t> m_declared;
    fs::path m_final;
    fs::path m_partial;
    fs::path m_thumbnail;
    int m_attempt = 1;
    bool m_cancelled = false;
    bool m_gave_up = false;
    std::string m_read_back_sha256;  // of the partial file as the last body left it
    std::optional<VerifiedPartial> m_verified;
};

}  // namespace

std::string_view phase_name(Phase phase) {
    switch (phase) {
        case Phase::connecting:
            return "connecting";
        case Phase::downloading:
            return "downloading";
        case Phase::verifying:
            return "verifying";
        case Phase::storing:
            return "storing";
    }
    // Reached only for a value outside the enumerators, since each of the four returns from the
    // switch.
    return "connecting";
}

Json to_json(const DownloadOutcome& outcome) {
    // The thumbnailHandle key is present either way, with an empty Json value when there is no
    // thumbnail.
    return Json{{"blob", store::to_json(outcome.blob)},
                {"thumbnailHandle", outcome.thumbnail_handle ? Json(*outcome.thumbnail_handle) : Json()}};
}

Result<DownloadOutcome> download_artifact(store::ShellStore& store, const DownloadRequest& request,
                                          const ProgressSink& progress) {
    // A new request clears a cancel left by an earlier transfer of this key; a
    // cancel that arrives right after still stops this one before it connects.
    store.cancel_set().remove(request.key);
    if (store.cancel_set().contains(request.key)) return fail(cancelled_text);

    auto outcome = Transfer(store, request, progress).run();
    if (!outcome) return outcome;
    // The row is written last, so a transfer that fails or is cancelled in run() records nothing.
    if (auto recorded = store.record_blob(outcome->blob); !recorded) return recorded.error();
    return outcome;
}

}  // namespace orv::download
