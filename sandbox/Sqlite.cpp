/*
 * Wraps an SQLite connection and its prepared statements in owning objects that turn failures into
 * exceptions. A Statement comes from Database::Prepare, is filled by the Bind calls, moved by Step
 * or Run, and then read by column. It borrows the connection, so it must be destroyed before its
 * Database. SQLite's own mutex is switched off, so callers must keep two threads from using one
 * connection at once.
 */
#include "Sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include "Fault.h"

namespace eolvestra::sandbox {
namespace {

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  throw Fault(Fault::Code::Server, what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  // The length is passed, so the text need not end in a zero. On failure SQLite sets stmt_ to
  // null, so nothing leaks although the destructor does not run.
  if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    Fail(db, "Database statement failed");
  }
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

Statement& Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so callers may bind temporaries.
  if (sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK) {
    Fail(db_, "Database bind failed");
  }
  return *this;
}

Statement& Statement::BindBlob(int index, std::string_view octets) {
  // A zero-length blob must still be a blob, not NULL.
  static const char kEmpty = 0;
  const char* data = octets.empty() ? &kEmpty : octets.data();
  if (sqlite3_bind_blob64(stmt_, index, data, octets.size(), SQLITE_TRANSIENT) != SQLITE_OK) {
    Fail(db_, "Database bind failed");
  }
  return *this;
}

Statement& Statement::Bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) Fail(db_, "Database bind failed");
  return *this;
}

Statement& Statement::BindOptional(int index, const std::optional<std::string>& text) {
  if (text) return Bind(index, std::string_view(*text));
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) Fail(db_, "Database bind failed");
  return *this;
}

bool Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Fail(db_, "Database step failed");
}

void Statement::Run() {
  while (Step()) {
  }
}

int64_t Statement::Int(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

std::string Statement::Text(int column) const {
  // Read as a blob so that hashes and documents with zero bytes come back whole. NULL and empty
  // both give an empty string; IsNull tells them apart.
  const void* data = sqlite3_column_blob(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  return data ? std::string(static_cast<const char*>(data), size_t(size)) : std::string();
}

bool Statement::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Database::Database(const std::string& path) {
  // Made owner-only before SQLite makes it with its default mode: it holds the users'
  // passwords and documents. SQLite gives its journals the database file's mode.
  if (!path.empty() && path != ":memory:" && !path.starts_with("file:")) {
    // O_EXCL leaves an existing file alone. A failure is ignored here, because the open below
    // reports any real problem.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // The message belongs to the handle, so it is copied before the close. A failed open still has
    // to be closed.
    std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw Error("Cannot open database \"" + path + "\": " + reason);
  }
  // Waits up to five seconds for another connection's lock before giving up.
  sqlite3_busy_timeout(db_, 5000);
}

Database::~Database() {
  sqlite3_close(db_);
}

void Database::ExecFixed(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied and freed before the throw, since SQLite allocated it.
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw Fault(Fault::Code::Server, "Database error: " + text);
  }
}

// Holds for the whole connection, so read it before another insert can run.
int64_t Database::LastInsertId() const {
  return sqlite3_last_insert_rowid(db_);
}

int Database::Changes() const {
  return sqlite3_changes(db_);
}

}  // namespace eolvestra::sandbox
