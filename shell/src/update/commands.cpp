/*
 * Registers three bridge commands: one checks for a published build, one installs it and one
 * restarts into the program on disk. The check and install handlers share the remembered offers
 * and a flag for the channel, so an install relies on an earlier check in the same process;
 * without one, no build is remembered and it is refused. An install then goes through the system's
 * package manager or through this app's own installer path, and the meeting gate is consulted on
 * both.
 */
#include "update/commands.hpp"

#include <atomic>
#include <memory>

#include "platform/web_context.hpp"
#include "update/release_key.hpp"
#include "update/restart.hpp"
#include "update/signed_offers.hpp"
#include "update/system_updates.hpp"
#include "update/updater.hpp"

namespace orv::update {

namespace {

// Nothing installs in front of a client: a build verified while a Stage is up
// waits for it to close before the administrator prompt can appear.
class AfterTheMeeting final : public InstallerLauncher {
  public:
    // Both references are borrowed, so the wrapped launcher and the gate must outlive this object.
    AfterTheMeeting(InstallerLauncher& inner, MeetingGate& meeting) : m_inner(inner), m_meeting(meeting) {}
    [[nodiscard]] bool can_start(const std::string& extension) const override { return m_inner.can_start(extension); }
    Status start(const std::filesystem::path& installer) override {
        // Blocks the calling thread here rather than in can_start, so asking about a file kind
        // never waits.
        m_meeting.wait_until_clear();
        return m_inner.start(installer);
    }

  private:
    InstallerLauncher& m_inner;
    MeetingGate& m_meeting;
};

}  // namespace

using bridge::Args;
using bridge::ArgType;
using bridge::Caller;
using bridge::CommandKind;
namespace shape = bridge::shape;

namespace {

bridge::Shape published_build_shape() {
    // Must match the fields update_install takes, since its handler compares what comes back with
    // the remembered build. Absent notes travel as null, and an absent size as 0.
    return shape::object({{"version", shape::text()},
                          {"notes", shape::or_null(shape::text())},
                          {"url", shape::text()},
                          {"sha256", shape::text()},
                          {"bytes", shape::integer()}});
}

}  // namespace

void register_update_commands(bridge::CommandTable& table, ShellContext& context) {
    // Shared because the handlers stored in the table outlive this function, and both must see the
    // same list.
    auto offers = std::make_shared<SignedOffers>();
    // As the last check found it: an install goes the way the notice said it would.
    auto system_managed = std::make_shared<std::atomic<bool>>(false);
    table.add({"update_check",
               {{"baseUrl", ArgType::text}},
               shape::object({{"running", shape::text()},
                              {"build", shape::or_null(published_build_shape())},
                              {"unavailable", shape::or_null(shape::text())},
                              {"channel", shape::one_of({"self", "system"})}}),
               CommandKind::update,
               [offers, system_managed](const Args& args, const Caller&) -> Result<Json> {
                   auto check = check_for_update(args.text("baseUrl"), release_public_key);
                   // This is what lets a later update_install pass vouch_for. A check that finds
                   // no build leaves earlier offers in place.
                   if (check.build) offers->remember(*check.build);
                   if (managed_by_system_updates(args.text("baseUrl"))) check.channel = UpdateChannel::system;
                   // Stored even when no build was found, so the latest check decides the route
                   // for a build offered by an earlier one.
                   system_managed->store(check.channel == UpdateChannel::system);
                   return to_json(check);
               }});
    table.add({"update_install",
               {{"build",
                 ArgType::object,
                 {{"version", ArgType::text},
                  {"notes", ArgType::nullable_text},
                  {"url", ArgType::text},
                  {"sha256", ArgType::text},
                  {"bytes", ArgType::integer}}}},
               shape::object({{"kind", shape::one_of({"installer", "system", "disk-image"})},
                              {"filename", shape::text()},
                              {"path", shape::text()}}),
               CommandKind::update,
               [offers, system_managed, &meeting = context.meeting, local_data_dir = context.local_data_dir](
                   const Args& args, const Caller&) -> Result<Json> {
                   // All five fields count in the comparison below: a build offered with 1234
                   // bytes and sent back with 1235 is refused.
                   const Args build = args.object("build");
                   const PublishedBuild published{
                       .version = build.text("version"),
                       .notes = build.nullable_text("notes"),
                       .url = build.text("url"),
                       .sha256 = build.text("sha256"),
                       .bytes = build.integer("bytes"),
                   };
                   if (auto vouched = offers->vouch_for(published); !vouched) return vouched.error();
                   if (system_managed->load()) {
                       // This route does not go through AfterTheMeeting, so it has to wait here
                       // before the administrator prompt.
                       meeting.wait_until_clear();
                       // Only the version is used on this route; the address, checksum and size
                       // play no part.
                       if (auto upgraded = upgrade_through_system_updates(published.version); !upgraded) {
                           return upgraded.error();
                       }
                       // No file was downloaded, so the path is empty text rather than null, which
                       // the declared shape would not allow.
                       return to_json(UpdateOutcome{.kind = "system", .filename = "orvane-presenter", .path = ""});
                   }
                   PkexecLauncher pkexec;
                   AfterTheMeeting launcher(pkexec, meeting);
                   auto outcome = install_update(local_data_dir, published, launcher);
                   if (!outcome) return outcome.error();
                   return to_json(*outcome);
               }});
    // Ends this process only once the new one has been started, so a failure leaves the rep where they were.
    table.add({"app_restart",
               {{"resume", ArgType::text}},
               shape::nothing(),
               CommandKind::immediate,
               [arguments = context.launch_arguments](const Args& args, const Caller&) -> Result<Json> {
                   auto program = installed_program();
                   if (!program) return program.error();
                   // Success means the process was spawned, not that its window is up.
                   if (auto started = start_replacement(*program, arguments, args.text("resume")); !started) {
                       return started.error();
                   }
                   platform::quit_main_loop();
                   return Json();
               }});
}

}  // namespace orv::update
