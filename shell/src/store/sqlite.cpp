/*
 * Wraps SQLite's C handles in owning C++ objects and turns its result codes into Result and Status
 * values that carry the connection's message. A Database opens the connection and prepares
 * Statements, which borrow that connection for their error text and must not outlive it. A caller
 * binds parameters, steps through the rows and reads columns, then resets before binding again.
 * For statements without rows, run does the stepping and the reset.
 */
#include "store/sqlite.hpp"

#include <sqlite3.h>

namespace orv::store {

std::string database_error(sqlite3* db) {
    return std::string("database error: ") + sqlite3_errmsg(db);
}

// The source gives up its handle, so one destructor finalizes it; finalizing null does nothing.
Statement::Statement(Statement&& other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt) {
    other.m_stmt = nullptr;
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

void Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end before the step.
    sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(m_stmt, index, value);
}

Result<bool> Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Built before the reset, because a later call on the connection may replace the message.
    Error error{database_error(m_db)};
    sqlite3_reset(m_stmt);
    return error;
}

std::string Statement::column_text(int index) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    // The byte count keeps text with embedded zero bytes whole; SQL NULL reads as "".
    return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, index))) : "";
}

std::int64_t Statement::column_int(int index) const {
    return sqlite3_column_int64(m_stmt, index);
}

Status Statement::run() {
    auto stepped = step();
    // Resets after failure too, so the next use starts with no old bindings.
    reset();
    if (!stepped) return stepped.error();
    return {};
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

Result<Database> Database::open(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        Error error{db != nullptr ? database_error(db) : "database error: out of memory"};
        // A failed open can still hand back a connection, which holds the message and has to be
        // closed.
        sqlite3_close(db);
        return error;
    }
    return Database(db);
}

Database::~Database() {
    sqlite3_close(m_db);
}

Status Database::exec(std::string_view sql) {
    const std::string text(sql);
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return fail(database_error(m_db));
    return {};
}

Result<Statement> Database::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
        SQLITE_OK) {
        return fail(database_error(m_db));
    }
    return Statement(m_db, stmt);
}

std::string Database::last_error() const {
    return database_error(m_db);
}

}  // namespace orv::store
