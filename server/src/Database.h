#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quillar::server {

// A value bound to a statement parameter. Every query of the service binds
// its inputs this way; no request text is ever spliced into SQL.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One prepared statement; step() walks its rows.
class Statement
{
public:
    Statement(sqlite3 *db, std::string_view sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const SqlValue &value);
    Statement &bindAll(const std::vector<SqlValue> &values);
    bool step(); // true while a row is available
    void run();  // steps to completion

    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// The SQLite connection. Access from the server's worker threads is
// serialised by lock(); hold the returned guard for a whole operation.
class Database
{
public:
    explicit Database(const std::string &path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(m_mutex); }
    void exec(std::string_view sql);
    Statement prepare(std::string_view sql) { return Statement(m_db, sql); }
    std::int64_t lastInsertId() const;
    std::optional<std::int64_t> scalar(std::string_view sql,
                                       const std::vector<SqlValue> &params = {});

private:
    sqlite3 *m_db = nullptr;
    std::recursive_mutex m_mutex;
};

} // namespace quillar::server
