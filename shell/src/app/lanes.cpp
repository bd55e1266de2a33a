#include "app/lanes.hpp"

#include <future>
#include <memory>

#include "platform/main_thread.hpp"

namespace orv::app {
namespace {

// A few more than the transfers a mirror runs at once, so a retry or a
// thumbnail never waits for a worker.
constexpr unsigned transfer_workers = 4;
// A check and an install may run at once; the page starts at most one of each.
constexpr unsigned update_workers = 2;

std::future<void> marker(platform::TaskRunner& lane) {
    auto reached = std::make_shared<std::promise<void>>();
    auto future = reached->get_future();
    lane.post([reached] { reached->set_value(); });
    return future;
}

}  // namespace

Lanes::Lanes() : m_transfers(transfer_workers), m_updates(update_workers), m_credentials(1), m_records(1) {}

void Lanes::run(bridge::CommandKind kind, std::function<Result<Json>()> job, bridge::Reply reply) {
    if (kind == bridge::CommandKind::window) {
        // A turn of its own: run inside the call's own message it would keep the
        // main thread from delivering a new window's first navigation.
        platform::on_next_turn([job = std::move(job), reply = std::move(reply)] { reply(job()); });
        return;
    }
    auto& lane = kind == bridge::CommandKind::transfer     ? m_transfers
                 : kind == bridge::CommandKind::update     ? m_updates
                 : kind == bridge::CommandKind::credential ? m_credentials
                                                           : m_records;
    lane.post([job = std::move(job), reply = std::move(reply)] {
        auto outcome = job();
        platform::post_to_main([reply, outcome = std::move(outcome)] { reply(outcome); });
    });
}

void Lanes::post_file_work(std::function<void()> work) {
    m_transfers.post(std::move(work));
}

void Lanes::drain(std::chrono::seconds credential_limit) {
    auto credentials = marker(m_credentials);
    marker(m_records).wait();
    credentials.wait_for(credential_limit);
}

}  // namespace orv::app
