#pragma once

#include <chrono>
#include <functional>

#include "bridge/command_table.hpp"
#include "platform/task_runner.hpp"

namespace orv::app {

// Where the bridge's slow commands run, one lane per kind. A presentation must
// never wait on the network: a stalled transfer fills only the transfer pool,
// an update check only its own, a keyring that does not answer only the
// keyring's queue, and window work takes its own turn of the main loop.
class Lanes {
  public:
    Lanes();

    // Runs the job in its kind's lane and hands its outcome to the reply on
    // the main thread.
    void run(bridge::CommandKind kind, std::function<Result<Json>()> job, bridge::Reply reply);

    // File work that belongs with the transfers, such as clearing partial
    // files no transfer can resume.
    void post_file_work(std::function<void()> work);

    // At exit: every state write already asked for still reaches the
    // database; keyring calls are waited for only up to `credential_limit`.
    void drain(std::chrono::seconds credential_limit);

  private:
    platform::TaskRunner m_transfers;
    platform::TaskRunner m_updates;
    platform::TaskRunner m_credentials;
    platform::TaskRunner m_records;
};

}  // namespace orv::app
