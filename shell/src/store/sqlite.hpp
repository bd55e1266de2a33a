#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace orv::store {

// One prepared statement, reset after every use so it can be reused.
class Statement {
  public:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    ~Statement();

    void bind(int index, std::string_view text);
    void bind(int index, std::int64_t value);
    // True while a row is available; a failure answers "database error: ...".
    Result<bool> step();
    [[nodiscard]] std::string column_text(int index) const;
    [[nodiscard]] std::int64_t column_int(int index) const;
    // Runs to completion; for statements that return no rows.
    Status run();
    void reset();

  private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
};

class Database {
  public:
    // Opens or creates the file; never replaces a file it cannot read.
    static Result<Database> open(const std::filesystem::path& path);
    Database(Database&& other) noexcept : m_db(other.m_db) { other.m_db = nullptr; }
    Database& operator=(Database&&) = delete;
    Database(const Database&) = delete;
    ~Database();

    Status exec(std::string_view sql);
    Result<Statement> prepare(std::string_view sql);
    [[nodiscard]] std::string last_error() const;

  private:
    explicit Database(sqlite3* db) : m_db(db) {}
    sqlite3* m_db;
};

std::string database_error(sqlite3* db);

}  // namespace orv::store
