#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace eolvestra::sandbox {

// One prepared statement. Values only ever enter SQL through the Bind calls.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters are numbered from 1.
  Statement& Bind(int index, std::string_view text);
  Statement& BindBlob(int index, std::string_view octets);
  Statement& Bind(int index, int64_t value);
  // NULL when text is unset.
  Statement& BindOptional(int index, const std::optional<std::string>& text);

  // True while a row is available; false when done.
  bool Step();
  void Run();  // steps to completion

  int64_t Int(int column) const;
  std::string Text(int column) const;
  bool IsNull(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Database {
 public:
  // ":memory:" for a private in-memory database.
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Fixed SQL text only (schema, pragmas); never values from a request.
  void ExecFixed(const char* sql);
  Statement Prepare(std::string_view sql) { return Statement(db_, sql); }
  int64_t LastInsertId() const;
  int Changes() const;

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace eolvestra::sandbox
