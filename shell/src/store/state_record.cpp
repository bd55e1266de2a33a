/*
 * Saves and loads the page's state as up to three JSON texts, falling back to an older single
 * record. A write checks all the given texts first, then stores them and drops the old record in
 * one transaction. A read asks for the parts and turns to the old record only when it finds none.
 * Both hold the store lock throughout.
 */
#include <array>
#include <utility>

#include "store/shell_store.hpp"

namespace orv::store {
namespace {

constexpr const char* read_parts_sql = "SELECT name, json FROM app_state_parts";
constexpr const char* read_record_sql = "SELECT json FROM app_state WHERE id = 1";
constexpr const char* write_part_sql =
    "INSERT INTO app_state_parts (name, json) VALUES (?1, ?2) ON CONFLICT(name) DO UPDATE SET json = excluded.json";
// Once every part is written the parts say all the single record said.
constexpr const char* drop_record_sql = "DELETE FROM app_state WHERE (SELECT COUNT(*) FROM app_state_parts) = 3";

// Reads and writes are a few per minute at most, so their statements are
// prepared when used.
Status run_part_write(Database& db, const StateParts& changed) {
    // Local to this function, so it is finalised before the caller commits or rolls back.
    auto write = db.prepare(write_part_sql);
    if (!write) return write.error();
    // The names must be those the table's CHECK allows. The texts are pointed to, not copied, as a
    // part can be large.
    const std::array<std::pair<const char*, const std::optional<std::string>*>, 3> parts = {
        {{"catalogue", &changed.catalogue}, {"library", &changed.library}, {"accounts", &changed.accounts}}};
    for (const auto& [name, text] : parts) {
        if (!text->has_value()) continue;
        write->bind(1, name);
        write->bind(2, **text);
        if (auto written = write->run(); !written) return written;
    }
    // Belongs to the same transaction as the parts. With two of them stored the count is 2 and the
    // old record stays; the write that adds the third makes it 3 and removes the record.
    return db.exec(drop_record_sql);
}

}  // namespace

Result<StoredState> ShellStore::read_state() {
    const std::lock_guard lock(m_lock);
    StoredState state;
    auto parts = m_db.prepare(read_parts_sql);
    if (!parts) return parts.error();
    bool any_part = false;
    for (;;) {
        auto stepped = parts->step();
        if (!stepped) return stepped.error();
        if (!*stepped) break;
        any_part = true;
        const std::string name = parts->column_text(0);
        std::string text = parts->column_text(1);
        if (name == "catalogue") {
            state.parts.catalogue = std::move(text);
        } else if (name == "library") {
            state.parts.library = std::move(text);
        } else if (name == "accounts") {
            state.parts.accounts = std::move(text);
        }
    }
    if (any_part) return state;
    auto record = m_db.prepare(read_record_sql);
    if (!record) return record.error();
    auto stepped = record->step();
    if (!stepped) return stepped.error();
    // With no row here either, every field stays empty and the read still succeeds, which is the
    // answer of a new store.
    if (*stepped) state.record = record->column_text(0);
    return state;
}

Status ShellStore::write_state(const StateParts& changed) {
    // Checked before the lock and the transaction, so a refused write changes nothing and long
    // texts are parsed without holding up other calls.
    for (const auto* text : {&changed.catalogue, &changed.library, &changed.accounts}) {
        if (text->has_value() && !Json::accept(**text)) {
            return fail("could not store the state: a part is not JSON");
        }
    }
    const std::lock_guard lock(m_lock);
    // IMMEDIATE claims the write lock at once, so a database busy with another connection's write
    // fails here, before any part has changed.
    if (auto began = m_db.exec("BEGIN IMMEDIATE"); !began) return began;
    if (auto written = run_part_write(m_db, changed); !written) {
        (void)m_db.exec("ROLLBACK");
        return written;
    }
    if (auto committed = m_db.exec("COMMIT"); !committed) {
        (void)m_db.exec("ROLLBACK");
        return committed;
    }
    return {};
}

}  // namespace orv::store
