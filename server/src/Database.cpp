/*
 * Wraps a SQLite connection and its prepared statements, turning SQLite error codes into
 * DatabaseError. A query goes from prepare through bind to step, and its columns are read while
 * step returns true. None of these methods takes the lock itself, so a caller holds lock() over
 * the whole sequence, including lastInsertId after an insert. Statements must be gone before their
 * Database closes.
 */
#include "Database.h"

#include <sqlite3.h>

namespace quillar::server {

Statement::Statement(sqlite3 *db, std::string_view sql) : m_db(db)
{
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr) !=
        SQLITE_OK)
        throw DatabaseError(std::string("prepare failed: ") + sqlite3_errmsg(db));
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement &Statement::bind(int index, const SqlValue &value)
{
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value))
        rc = sqlite3_bind_null(m_stmt, index);
    else if (const auto *i = std::get_if<std::int64_t>(&value))
        rc = sqlite3_bind_int64(m_stmt, index, *i);
    else if (const auto *d = std::get_if<double>(&value))
        rc = sqlite3_bind_double(m_stmt, index, *d);
    else {
        const auto &s = std::get<std::string>(value);
        // SQLITE_TRANSIENT makes SQLite copy the text, so the value may be a temporary that dies
        // before step().
        rc = sqlite3_bind_text(m_stmt, index, s.data(), static_cast<int>(s.size()),
                               SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        throw DatabaseError(std::string("bind failed: ") + sqlite3_errmsg(m_db));
    return *this;
}

Statement &Statement::bindAll(const std::vector<SqlValue> &values)
{
    // SQLite numbers parameters from 1, so values[0] goes to parameter 1.
    for (std::size_t i = 0; i < values.size(); ++i)
        bind(static_cast<int>(i + 1), values[i]);
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw DatabaseError(std::string("step failed: ") + sqlite3_errmsg(m_db));
}

void Statement::run()
{
    while (step()) {
    }
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}
double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}
bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::string Statement::text(int column) const
{
    const auto *p = sqlite3_column_text(m_stmt, column);
    if (p == nullptr)
        return {};
    // Ask for the byte count only after sqlite3_column_text, which may convert the value; the
    // count then fits the converted text.
    return std::string(reinterpret_cast<const char *>(p),
                       static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
}

Database::Database(const std::string &path)
{
    if (sqlite3_open_v2(path.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle to close, and the message is copied first because
        // it belongs to that handle.
        std::string message = m_db != nullptr ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw DatabaseError("cannot open " + path + ": " + message);
    }
    sqlite3_busy_timeout(m_db, 5000);
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
}

Database::~Database()
{
    sqlite3_close(m_db);
}

void Database::exec(std::string_view sql)
{
    char *error = nullptr;
    // sqlite3_exec needs a terminating NUL, which a string_view does not promise.
    const std::string text(sql);
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error != nullptr ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError("exec failed: " + message);
    }
}

std::int64_t Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

std::optional<std::int64_t> Database::scalar(std::string_view sql,
                                             const std::vector<SqlValue> &params)
{
    auto st = prepare(sql);
    st.bindAll(params);
    // No row and a NULL first column both give nullopt, so a stored 0 stays distinct.
    if (!st.step() || st.isNull(0))
        return std::nullopt;
    return st.integer(0);
}

} // namespace quillar::server
