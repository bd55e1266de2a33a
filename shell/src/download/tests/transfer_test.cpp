/*
 * Runs download_artifact against a local HTTP peer and a store on disk, then checks the returned
 * outcome, the files left behind, the recorded rows and the progress events. The typical test
 * publishes a body through serve(), builds a matching request, makes one call and reads back what
 * the peer saw. Parameterised suites vary one condition each: the partial file found, the size
 * requested, a body that is too long, or a failure that lasts. Several expectations rest on a call
 * making at most two attempts, the second from byte zero.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "download_fixture.hpp"

namespace orv::download {
namespace {

using testing::artifact_bytes;
using testing::DownloadFixture;
using testing::PeerRoute;
using testing::ProgressLog;
using testing::read_file;
using testing::sha256_of;
using testing::write_file;

// 1 << 20 is 1048576 bytes. The oversize cases spell out 1048576 and 5242880 in their expected
// errors, so changing this means changing those texts too.
constexpr std::size_t size = 1 << 20;
// Integer division gives 4194304 / 10 = 419430, the offset the resume tests expect in the Range
// header.
constexpr std::size_t forty_percent = size * 4 / 10;

class TransferTest : public ::testing::Test, public DownloadFixture {
  protected:
    // The body that serve() publishes and most requests take their checksum from. serve() copies
    // it, so a test that wants altered bytes on the wire must change it before that call.
    std::string bytes = artifact_bytes(size);

    // Replaces whatever body the route carries, so callers pass only the server behaviour they
    // want to vary.
    void serve(PeerRoute route = {}) {
        route.body = bytes;
        peer.route("/a", std::move(route));
    }

    // Gives one entry per request in arrival order, with nullopt for a request that carried no
    // range, so its length also counts the attempts.
    std::vector<std::optional<std::string>> ranges_sent() const {
        std::vector<std::optional<std::string>> ranges;
        for (const auto& request : peer.requests()) ranges.push_back(request.range);
        return ranges;
    }

    // Holds only for transfers that gave up after their last attempt, since that step removes the
    // partial file. A cancelled transfer keeps its partial and cannot use this check.
    void expect_nothing_stored() {
        EXPECT_FALSE(std::filesystem::exists(final_path()));
        EXPECT_FALSE(std::filesystem::exists(partial_path()));
        EXPECT_TRUE(store->list_blobs()->empty());
    }
};

TEST_F(TransferTest, StoresVerifiesRecordsAndReportsEveryPhaseInOrder) {
    serve();
    peer.route("/thumb", {.body = "jpeg bytes", .content_type = "image/jpeg"});
    auto request = request_for("/a", bytes);
    request.thumbnail_url = peer.url("/thumb");
    ProgressLog log;

    auto outcome = download_artifact(*store, request, log.sink());

    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    EXPECT_EQ(outcome->blob.handle, final_path().string());
    EXPECT_EQ(outcome->blob.size_bytes, static_cast<std::int64_t>(size));
    EXPECT_EQ(outcome->blob.checksum_sha256, sha256_of(bytes));
    EXPECT_EQ(outcome->thumbnail_handle, thumbnail_path().string());
    EXPECT_EQ(read_file(final_path()), bytes);
    EXPECT_EQ(read_file(thumbnail_path()), "jpeg bytes");
    EXPECT_FALSE(std::filesystem::exists(partial_path()));

    const auto rows = store->list_blobs();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].handle, final_path().string());
    EXPECT_EQ((*rows)[0].filename, "pitch.mp4");

    const auto events = log.events();
    // Four is the least possible: connecting, one or more chunks, verifying and storing.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front().phase, Phase::connecting);
    EXPECT_EQ(events.front().bytes_done, 0);
    // The thumbnail is fetched after the storing event and reports no progress of its own, so
    // verifying stays next to last even with a thumbnail.
    EXPECT_EQ(events[events.size() - 2].phase, Phase::verifying);
    EXPECT_EQ(events.back().phase, Phase::storing);
    EXPECT_EQ(events.back().bytes_done, static_cast<std::int64_t>(size));
    const auto chunks = log.of(Phase::downloading);
    EXPECT_EQ(chunks.back().bytes_done, static_cast<std::int64_t>(size));
    // Strict growth holds because a single attempt succeeds here; a retry would start the count
    // again from zero.
    for (std::size_t i = 1; i < chunks.size(); ++i) EXPECT_GT(chunks[i].bytes_done, chunks[i - 1].bytes_done);
}

TEST_F(TransferTest, ResumesFortyPercentWithPartialContentAndCountsItFromTheFirstEvent) {
    serve();
    write_file(partial_path(), bytes.substr(0, forty_percent));
    ProgressLog log;

    auto outcome = download_artifact(*store, request_for("/a", bytes), log.sink());

    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    // Exactly one request, asking for "bytes=419430-", shows that the resume worked without a
    // second attempt.
    EXPECT_EQ(ranges_sent(), (std::vector<std::optional<std::string>>{"bytes=" + std::to_string(forty_percent) + "-"}));
    // The count starts at the resumed offset and is reported after a chunk is added, so even the
    // first event lies above 419430.
    EXPECT_GT(log.of(Phase::downloading).front().bytes_done, static_cast<std::int64_t>(forty_percent));
    EXPECT_EQ(read_file(final_path()), bytes);
}

// Each case leaves a partial file behind and a server that answers the resume
// in its own way; every one must end with exactly the published bytes.
struct ResumeCase {
    // Becomes the test name's suffix, so it must be unique within the suite and hold only
    // characters gtest accepts.
    const char* name;
    // Must be above zero, or no range is sent, and above 10 when the partial is to be corrupted.
    std::size_t partial_size;
    bool corrupt_partial;
    bool honour_ranges;
    std::size_t requests;
};

class ResumeTest : public TransferTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeTest, EndsWithThePublishedBytes) {
    const auto& param = GetParam();
    serve({.honour_ranges = param.honour_ranges});
    std::string partial = bytes.substr(0, param.partial_size);
    // XOR with a nonzero value is certain to change the byte while the length stays the same, so
    // the resume offset is still 419430 and only the checksum can tell.
    if (param.corrupt_partial) partial[10] = static_cast<char>(partial[10] ^ 0x5a);
    write_file(partial_path(), partial);

    auto outcome = download_artifact(*store, request_for("/a", bytes), {});

    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    EXPECT_EQ(read_file(final_path()), bytes);
    const auto ranges = ranges_sent();
    ASSERT_EQ(ranges.size(), param.requests);
    EXPECT_EQ(ranges.front(), "bytes=" + std::to_string(param.partial_size) + "-");
    // Only the first attempt may resume.
    if (param.requests == 2) {
        // The second attempt deletes the partial file before asking, so its offset is zero and no
        // range is sent.
        EXPECT_EQ(ranges.back(), std::nullopt);
    }
}

// In the first case a 200 answer makes the transfer truncate the partial and take the whole body
// in one request. In the second the range starts at 1048576, past the last byte, and the 416
// counts as a failed attempt. In the third the 206 adds the remaining 629146 bytes, but the hash
// covers the whole file on disk, so the bad byte fails verification and forces a second request.
INSTANTIATE_TEST_SUITE_P(Partials, ResumeTest,
                         ::testing::Values(ResumeCase{"RangeIgnoredTruncates", forty_percent, false, false, 1},
                                           ResumeCase{"FullSizePartialGets416ThenStartsOver", size, false, true, 2},
                                           ResumeCase{"CorruptPartialFailsVerifyThenStartsOver", forty_percent, true,
                                                      true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, UpperCaseChecksumNeverMatchesAndLeavesNothing) {
    serve();
    auto request = request_for("/a", bytes);
    std::string upper = request.checksum_sha256;
    // The cast to unsigned char matters because toupper is undefined for negative values other
    // than EOF.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    request.checksum_sha256 = upper;

    auto outcome = download_artifact(*store, request, {});

    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().message, "checksum mismatch: expected " + upper + ", got " + sha256_of(bytes));
    // A checksum mismatch is retried like a network failure, so the body is fetched twice before
    // the call gives up.
    EXPECT_EQ(peer.requests().size(), 2u);
    expect_nothing_stored();
}

TEST_F(TransferTest, CorruptBytesFromTheServerAreNeverStored) {
    const std::string published = bytes;
    // Flipping one bit keeps the length, so the size checks pass and only the checksum can refuse
    // the body.
    bytes[size / 2] = static_cast<char>(bytes[size / 2] ^ 1);
    serve();

    auto outcome = download_artifact(*store, request_for("/a", published), {});

    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().message,
              "checksum mismatch: expected " + sha256_of(published) + ", got " + sha256_of(bytes));
    expect_nothing_stored();
}

// Without a declared length the totals lean on the request's figure until the
// bytes pass it; a negative figure counts as zero and limits nothing.
struct TotalsCase {
    const char* name;
    std::int64_t total_bytes;
    // The figure expected after clamping, max(0, total_bytes).
    std::int64_t base_total;
};

class TotalsTest : public TransferTest, public ::testing::WithParamInterface<TotalsCase> {};

TEST_P(TotalsTest, DownloadingTotalIsTheLargerOfBaseAndBytesDone) {
    // With a declared length the larger case would be refused at the response head, as 1048576
    // differs from the requested 2097152. Leaving it out also keeps the expected total at the
    // request's figure.
    serve({.declare_length = false, .throttle_bytes = size / 8});
    auto request = request_for("/a", bytes);
    request.total_bytes = GetParam().total_bytes;
    ProgressLog log;

    ASSERT_TRUE(download_artifact(*store, request, log.sink()).ok());

    const std::int64_t base = GetParam().base_total;
    for (const auto phase : {Phase::connecting, Phase::verifying, Phase::storing}) {
        const auto events = log.of(phase);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].total_bytes, base);
        // Verifying and storing report the base as both done and total, so they show 2097152 or 0
        // here although 1048576 bytes arrived.
        EXPECT_EQ(events[0].bytes_done, phase == Phase::connecting ? 0 : base);
    }
    for (const auto& event : log.of(Phase::downloading)) {
        // With a base of 2097152 the total stays put; with a base of 0 it follows bytes_done chunk
        // by chunk.
        EXPECT_EQ(event.total_bytes, std::max(base, event.bytes_done));
    }
    EXPECT_EQ(log.of(Phase::downloading).back().bytes_done, static_cast<std::int64_t>(size));
}

INSTANTIATE_TEST_SUITE_P(NoContentLength, TotalsTest,
                         ::testing::Values(TotalsCase{"BaseAboveSize", 2 * size, 2 * size},
                                           TotalsCase{"NegativeCountsAsZero", -5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, CancelDuringAStallEndsTheTransferWithoutItsNextByteAndKeepsThePartial) {
    serve({.stall_after = size / 2});
    // Written by the progress sink on the transfer's thread and read by the test's thread, hence
    // atomic.
    std::atomic<std::int64_t> received{0};
    // The async policy is needed: a deferred task would not start until get(), and the loop below
    // would wait for bytes in vain.
    auto running = std::async(std::launch::async, [&] {
        return download_artifact(*store, request_for("/a", bytes), [&](const Progress& progress) {
            if (progress.phase == Phase::downloading) received = progress.bytes_done;
        });
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received < static_cast<std::int64_t>(size / 2) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(received, static_cast<std::int64_t>(size / 2));

    // The cancel must come after the transfer has begun, because download_artifact clears its key
    // on entry. Waiting for half the body guarantees that order.
    store->cancel_set().add("item 1:v1");
    const bool ended_while_stalled = running.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Release before asserting: a failed ASSERT returns from the test, and the future's destructor
    // then waits for the transfer thread to finish.
    peer.release_stall();
    ASSERT_TRUE(ended_while_stalled) << "the cancel waited for the stalled body's next byte";
    auto outcome = running.get();

    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().message, "download cancelled");
    // Cancellation returns without passing through the give-up step that deletes the partial, so
    // the 524288 received bytes remain for a later call to resume.
    EXPECT_EQ(read_file(partial_path()), bytes.substr(0, size / 2));
    EXPECT_FALSE(std::filesystem::exists(final_path()));
    EXPECT_TRUE(store->list_blobs()->empty());
}

// The catalogue's size is the most a server may put on the disk: a longer
// body, declared or not, is cut where the file should end.
struct OversizeCase {
    const char* name;
    bool declare_length;
    std::string error;
};

class OversizeTest : public TransferTest, public ::testing::WithParamInterface<OversizeCase> {};

TEST_P(OversizeTest, NeverWritesPastTheDeclaredSize) {
    // The body is five times the requested size, 5242880 bytes, and begins with the right content,
    // so length is the only thing wrong with it.
    peer.route("/a", {.body = bytes + artifact_bytes(4 * size, 9), .declare_length = GetParam().declare_length});
    ProgressLog log;

    auto outcome = download_artifact(*store, request_for("/a", bytes), log.sink());

    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().message, GetParam().error);
    // The limit is checked before a chunk is written or counted. When the length is declared the
    // head is refused first, so this loop sees no events.
    for (const auto& event : log.of(Phase::downloading)) {
        EXPECT_LE(event.bytes_done, static_cast<std::int64_t>(size));
    }
    expect_nothing_stored();
}

// Without a length, the chunk that would pass 1048576 bytes ends the attempt; with one, the head
// is refused because 0 + 5242880 is not 1048576. Both attempts meet the same answer, so the last
// error is the one shown.
INSTANTIATE_TEST_SUITE_P(
    Bodies, OversizeTest,
    ::testing::Values(OversizeCase{"LongerThanDeclared", false,
                                   "network error: the server sent more than the 1048576 bytes of the file"},
                      OversizeCase{"ContentLengthDisagrees", true,
                                   "network error: the server offered 5242880 bytes of a file of 1048576 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, AFileLargerThanTheFreeSpaceFailsBeforeAnyRequest) {
    serve();
    auto request = request_for("/a", bytes);
    // 2^60 bytes is meant to exceed the free space of any disk the test runs on.
    request.total_bytes = std::int64_t{1} << 60;

    auto outcome = download_artifact(*store, request, {});

    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().message,
              "file system error: could not write " + partial_path().string() + ": No space left on device");
    // Room is checked before the HTTP client is created, on both attempts, so the peer hears
    // nothing.
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(TransferTest, ANewCallClearsAnEarlierCancelOfItsKey) {
    serve();
    store->cancel_set().add("item 1:v1");

    auto outcome = download_artifact(*store, request_for("/a", bytes), {});

    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    EXPECT_FALSE(store->cancel_set().contains("item 1:v1"));
}

TEST_F(TransferTest, ThumbnailThatFailsStillGivesASuccessfulDownload) {
    serve();
    auto request = request_for("/a", bytes);
    request.thumbnail_url = peer.url("/missing-thumb");

    auto outcome = download_artifact(*store, request, {});

    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    // The peer has no such route, so the thumbnail is refused at its head, before its file is
    // opened, and the outcome simply lacks a handle.
    EXPECT_EQ(outcome->thumbnail_handle, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(thumbnail_path()));
    EXPECT_EQ(store->list_blobs()->size(), 1u);
}

TEST_F(TransferTest, ADroppedConnectionIsRetriedFromZeroOnce) {
    // Only the first request is cut, after 349525 bytes; the second gets the full body.
    serve({.drop_after = size / 3, .faulty_requests = 1});

    auto outcome = download_artifact(*store, request_for("/a", bytes), {});

    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    // The first call finds no partial, and the retry discards what the drop left, so neither
    // request carries a range.
    EXPECT_EQ(ranges_sent(), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
    EXPECT_EQ(read_file(final_path()), bytes);
}

// A mirror fetches file after file from one server: a transfer takes the
// connection the last one left open, unless that one failed.
TEST_F(TransferTest, TransfersInTurnShareAConnectionUntilARequestFails) {
    testing::HttpPeer kept(testing::HttpPeer::Connections::keep_open);
    kept.route("/a", {.body = bytes});
    kept.route("/refused", {.status = 500});
    // request_for builds its address from the fixture's peer, so the URL is replaced to reach this
    // one. The copy below keeps the same identifiers and so shares the same files in the store.
    auto good = request_for("/a", bytes);
    good.url = kept.url("/a");
    auto refused = good;
    refused.url = kept.url("/refused");

    ASSERT_TRUE(download_artifact(*store, good, {}).ok());
    ASSERT_TRUE(download_artifact(*store, good, {}).ok());
    EXPECT_EQ(kept.connections(), 1);

    // Both attempts fail, and each closes the connection it used.
    ASSERT_FALSE(download_artifact(*store, refused, {}).ok());
    ASSERT_TRUE(download_artifact(*store, good, {}).ok());
    // The first refused attempt uses up connection 1, the second opens and loses connection 2, and
    // the last good transfer opens connection 3.
    EXPECT_EQ(kept.connections(), 3);
    EXPECT_EQ(read_file(final_path()), bytes);
}

// Failures that outlast both attempts answer the last error and leave no
// partial file for a later call to trust.
struct FailureCase {
    const char* name;
    PeerRoute route;
    std::string url_path;
    // Only a prefix, since the detail after "network error: " comes from the HTTP client.
    std::string error_start;
};

class FailureTest : public TransferTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, AnswersTheLastErrorAndLeavesNothing) {
    auto route = GetParam().route;
    // The case values are built outside any fixture, where bytes does not exist, so a route that
    // should succeed gets its body here.
    if (route.status == 200) route.body = bytes;
    peer.route("/a", route);
    auto request = request_for(GetParam().url_path, bytes);
    // A file: address is no path on the peer, so it replaces the built URL whole.
    if (GetParam().url_path.starts_with("file:")) request.url = GetParam().url_path;

    auto outcome = download_artifact(*store, request, {});

    ASSERT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.error().message.starts_with(GetParam().error_start)) << outcome.error().message;
    expect_nothing_stored();
}

// NotFound asks for a path that has no route, while DroppedEveryTime leaves faulty_requests unset
// so that the retry is cut as well. LocalFileAddress expects a file: URL to end as a network error
// instead of copying a local file into the store.
INSTANTIATE_TEST_SUITE_P(
    Transfers, FailureTest,
    ::testing::Values(FailureCase{"NotFound", {}, "/nowhere", "server returned 404"},
                      FailureCase{"ServerError", {.status = 500}, "/a", "server returned 500"},
                      FailureCase{"DroppedEveryTime", {.drop_after = size / 3}, "/a", "network error: "},
                      FailureCase{"LocalFileAddress", {}, "file:///etc/hostname", "network error: "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::download
