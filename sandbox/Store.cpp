/*
 * Keeps companies, users, roles, sessions and documents in one SQLite database. All methods share
 * a single connection that does no locking of its own, so they hold mutex_ while they use it;
 * UserById takes no lock and relies on FindSession holding it. Passwords are stored as salted
 * hashes and session ids as plain hashes, so neither can be read back. Times are UTC text in a
 * fixed layout, which lets SQL compare them as strings.
 */
#include "Store.h"

#include <array>
#include <ctime>

#include "Crypto.h"
#include "platform/base/Errors.h"

namespace eolvestra::sandbox {
namespace {

// Runs at each start: the foreign_keys setting lasts only as long as the connection, and IF NOT
// EXISTS makes the rest repeatable. It does not alter an existing table, so a new column here does
// not reach a database made earlier. A NULL accepted_at means not yet accepted, and AUTOINCREMENT
// keeps document ids from being used again.
constexpr const char* kSchema = R"sql(
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS companies (
  e_location TEXT PRIMARY KEY,
  name TEXT NOT NULL, address TEXT NOT NULL, po_code TEXT NOT NULL, po TEXT NOT NULL,
  country TEXT NOT NULL, edi_enabled INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  salt BLOB NOT NULL,
  password_hash BLOB NOT NULL,
  e_location TEXT NOT NULL REFERENCES companies(e_location));
CREATE TABLE IF NOT EXISTS roles (
  user_id INTEGER NOT NULL REFERENCES users(id),
  application TEXT NOT NULL, role TEXT NOT NULL,
  UNIQUE (user_id, application, role));
CREATE TABLE IF NOT EXISTS sessions (
  id_hash BLOB PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS documents (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sender_user INTEGER NOT NULL REFERENCES users(id),
  sender TEXT NOT NULL, recipient TEXT NOT NULL,
  doc_type TEXT NOT NULL, doc_format TEXT NOT NULL,
  content BLOB NOT NULL, archived INTEGER NOT NULL,
  received_at TEXT NOT NULL,
  accepted_at TEXT, accepted_archived INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS documents_recipient ON documents (recipient, accepted_at);
)sql";

// Every new user may send and receive; the archive role lets the demo show a second
// application in getMyRolesByApp.
constexpr std::array<std::array<const char*, 2>, 3> kStandardRoles = {{
    {"eOlvestra", "sender"},
    {"eOlvestra", "receiver"},
    {"eArhiv", "reader"},
}};

// ReadDocumentInfo reads these by position, 0 to 8, so change both together. The content's length
// is selected instead of the content, which keeps lists small.
constexpr const char* kDocumentColumns =
    "id, sender, recipient, doc_type, doc_format, length(content), received_at, archived, "
    "accepted_at IS NOT NULL";

// The fields have fixed widths and run from year to second, so comparing two results as strings
// compares the times. gmtime_r fills a local struct rather than a buffer shared between threads.
std::string UtcNow() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

DocumentInfo ReadDocumentInfo(const Statement& s) {
  DocumentInfo d;
  d.id = s.Int(0);
  d.sender = s.Text(1);
  d.recipient = s.Text(2);
  d.docType = s.Text(3);
  d.docFormat = s.Text(4);
  d.size = s.Int(5);
  d.receivedAt = s.Text(6);
  d.archived = s.Int(7) != 0;
  d.accepted = s.Int(8) != 0;
  return d;
}

// Relies on the order of kCompanyColumns matching the order of Company's members. Most are
// strings, so a swap would still compile.
Company ReadCompany(const Statement& s) {
  return Company{s.Text(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4), s.Text(5), s.Int(6) != 0};
}

constexpr const char* kCompanyColumns =
    "e_location, name, address, po_code, po, country, edi_enabled";

}  // namespace

Store::Store(const std::string& path) : db_(path) {
  // Only schema errors are caught here. A failed open is thrown while db_ is being initialised,
  // before this block, and already names the path.
  try {
    CreateSchema();
  } catch (const Error& e) {
    throw Error("Cannot use database \"" + path + "\": " + e.what());
  }
}

void Store::CreateSchema() {
  std::lock_guard lock(mutex_);
  db_.ExecFixed(kSchema);
}

// A company whose e_location is already stored keeps its old data, and the caller is not told.
void Store::AddCompany(const Company& c) {
  std::lock_guard lock(mutex_);
  db_.Prepare(
         "INSERT OR IGNORE INTO companies (e_location, name, address, po_code, po, country, "
         "edi_enabled) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .Bind(1, c.eLocation)
      .Bind(2, c.name)
      .Bind(3, c.address)
      .Bind(4, c.poCode)
      .Bind(5, c.po)
      .Bind(6, c.country)
      .Bind(7, int64_t(c.ediEnabled))
      .Run();
}

// Adds a user and makes sure of the standard roles. Without replace, an existing user keeps the
// stored password and location. The company must be there first, because OR IGNORE does not cover
// a broken foreign key.
void Store::PutUser(std::string_view name, std::string_view password, std::string_view eLocation,
                    bool replace) {
  // Salt and hash are made before the lock is taken, so the slow hashing does not block other
  // calls.
  std::string salt = RandomBytes(16);
  std::string hash = HashPassword(password, salt);
  std::lock_guard lock(mutex_);
  // The update form keeps the row and its id, so roles, sessions and documents still point to the
  // user. INSERT OR REPLACE would delete the row and make a new one.
  const char* sql = replace
                        ? "INSERT INTO users (name, salt, password_hash, e_location) VALUES "
                          "(?1, ?2, ?3, ?4) ON CONFLICT (name) DO UPDATE SET salt = excluded.salt, "
                          "password_hash = excluded.password_hash, e_location = excluded.e_location"
                        : "INSERT OR IGNORE INTO users (name, salt, password_hash, e_location) "
                          "VALUES (?1, ?2, ?3, ?4)";
  db_.Prepare(sql).Bind(1, name).BindBlob(2, salt).BindBlob(3, hash).Bind(4, eLocation).Run();
  // The id is looked up by name because LastInsertId says nothing about a row that was ignored or
  // updated.
  Statement id = db_.Prepare("SELECT id FROM users WHERE name = ?1");
  id.Bind(1, name);
  if (!id.Step()) return;
  // Runs for existing users too; the UNIQUE rule on roles together with OR IGNORE makes a repeat
  // harmless.
  for (const auto& [application, role] : kStandardRoles) {
    db_.Prepare("INSERT OR IGNORE INTO roles (user_id, application, role) VALUES (?1, ?2, ?3)")
        .Bind(1, id.Int(0))
        .Bind(2, std::string_view(application))
        .Bind(3, std::string_view(role))
        .Run();
  }
}

// An unknown name and a wrong password both give nullopt, so the caller cannot tell them apart.
std::optional<User> Store::CheckPassword(std::string_view name, std::string_view password) {
  std::string salt, hash;
  User user;
  {
    std::lock_guard lock(mutex_);
    Statement s = db_.Prepare(
        "SELECT id, name, e_location, salt, password_hash FROM users "
        "WHERE name = ?1");
    s.Bind(1, name);
    if (!s.Step()) {
      // As slow as a wrong password, so timing does not tell which user names exist.
      (void)HashPassword(password, "no such user");
      return std::nullopt;
    }
    // The row is copied into locals that outlive this block, because the statement and the lock
    // both end with it, before the password is compared.
    user = User{s.Int(0), s.Text(1), s.Text(2)};
    salt = s.Text(3);
    hash = s.Text(4);
  }
  // Hashing outside the lock keeps one slow login from holding up every other call.
  if (!SameSecret(HashPassword(password, salt), hash)) return std::nullopt;
  return user;
}

// Returns the id itself while the table gets only its hash, so this is the one chance to hand it
// to the client. FindSession hashes what it is given and looks for the same value.
std::string Store::OpenSession(const User& user) {
  std::string id = NewSessionId();
  std::lock_guard lock(mutex_);
  // Milliseconds, so that short session lifetimes are measured fairly.
  db_.Prepare(
         "INSERT INTO sessions (id_hash, user_id, created_at) "
         "VALUES (?1, ?2, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))")
      .BindBlob(1, Sha256(id))
      .Bind(2, user.id)
      .Run();
  return id;
}

// Call with mutex_ held. Taking it here would lock it a second time in the same thread, since
// FindSession already has it.
std::optional<User> Store::UserById(int64_t id) {
  Statement s = db_.Prepare("SELECT id, name, e_location FROM users WHERE id = ?1");
  s.Bind(1, id);
  if (!s.Step()) return std::nullopt;
  return User{s.Int(0), s.Text(1), s.Text(2)};
}

// Returns the user and the session's age; whether that age is too great is left to the caller.
std::optional<SessionRecord> Store::FindSession(std::string_view sessionId) {
  if (sessionId.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  // julianday counts in days, so the difference is multiplied by the 86400000 milliseconds of a
  // day: half an hour is 1/48 of a day and gives about 1800000.
  Statement s = db_.Prepare(
      "SELECT user_id, CAST((julianday('now') - julianday(created_at)) * 86400000 AS INTEGER) "
      "FROM sessions WHERE id_hash = ?1");
  s.BindBlob(1, Sha256(sessionId));
  if (!s.Step()) return std::nullopt;
  int64_t ageMs = s.Int(1);
  std::optional<User> user = UserById(s.Int(0));
  if (!user) return std::nullopt;
  return SessionRecord{*user, ageMs};
}

// Each change gets a fresh salt, so setting the same password again still stores a different hash.
// An unknown userId updates no row and raises no error.
void Store::SetPassword(int64_t userId, std::string_view password) {
  std::string salt = RandomBytes(16);
  std::string hash = HashPassword(password, salt);
  std::lock_guard lock(mutex_);
  db_.Prepare("UPDATE users SET salt = ?1, password_hash = ?2 WHERE id = ?3")
      .BindBlob(1, salt)
      .BindBlob(2, hash)
      .Bind(3, userId)
      .Run();
}

std::vector<Role> Store::Roles(int64_t userId, const std::optional<std::string>& application) {
  std::lock_guard lock(mutex_);
  // An unset application binds NULL, which switches the filter off. ?2 appears twice but is one
  // parameter and is bound once.
  Statement s = db_.Prepare(
      "SELECT application, role FROM roles WHERE user_id = ?1 AND (?2 IS NULL OR application = "
      "?2) ORDER BY application, role");
  s.Bind(1, userId).BindOptional(2, application);
  std::vector<Role> roles;
  while (s.Step()) roles.push_back(Role{s.Text(0), s.Text(1)});
  return roles;
}

std::optional<Company> Store::FindCompany(std::string_view eLocation) {
  std::lock_guard lock(mutex_);
  Statement s = db_.Prepare(std::string("SELECT ") + kCompanyColumns +
                            " FROM companies WHERE e_location = ?1");
  s.Bind(1, eLocation);
  if (!s.Step()) return std::nullopt;
  return ReadCompany(s);
}

// Finds the text anywhere in the location, name or post office, and an empty text matches every
// company. SQLite's lower() folds only ASCII letters by default, so accented letters match only in
// the same case.
std::vector<Company> Store::SearchCompanies(std::string_view text) {
  std::lock_guard lock(mutex_);
  // instr() rather than LIKE, so that % and _ in the caller's text are plain characters.
  Statement s = db_.Prepare(
      std::string("SELECT ") + kCompanyColumns +
      " FROM companies WHERE ?1 = '' OR instr(lower(e_location), lower(?1)) > 0 OR "
      "instr(lower(name), lower(?1)) > 0 OR instr(lower(po), lower(?1)) > 0 ORDER BY e_location");
  s.Bind(1, text);
  std::vector<Company> found;
  while (s.Step()) found.push_back(ReadCompany(s));
  return found;
}

int64_t Store::AddDocument(const NewDocument& d) {
  std::lock_guard lock(mutex_);
  db_.Prepare(
         "INSERT INTO documents (sender_user, sender, recipient, doc_type, doc_format, content, "
         "archived, received_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
      .Bind(1, d.senderUser)
      .Bind(2, d.sender)
      .Bind(3, d.recipient)
      .Bind(4, d.docType)
      .Bind(5, d.docFormat)
      .BindBlob(6, d.content)
      .Bind(7, int64_t(d.archived))
      .Bind(8, UtcNow())
      .Run();
  // Read under the same lock as the insert, or another thread's insert could supply the id.
  return db_.LastInsertId();
}

// With unacceptedOnly, ?2 is 1: the sender branch drops out and only received documents still
// waiting remain. With 0, both sent and received documents are listed, accepted or not. Each unset
// filter binds NULL and so passes every row.
std::vector<DocumentInfo> Store::ListDocuments(std::string_view eLocation, bool unacceptedOnly,
                                               const DocumentFilter& f) {
  std::lock_guard lock(mutex_);
  // The date filters compare only the first ten characters, the day, and include both ends. A
  // document received at 23:10 on the dateTo day is therefore kept, while comparing the full time
  // would drop it.
  Statement s = db_.Prepare(std::string("SELECT ") + kDocumentColumns +
                            " FROM documents WHERE (recipient = ?1 OR (?2 = 0 AND sender = ?1))"
                            " AND (?2 = 0 OR accepted_at IS NULL)"
                            " AND (?3 IS NULL OR lower(doc_type) = lower(?3))"
                            " AND (?4 IS NULL OR lower(doc_format) = lower(?4))"
                            " AND (?5 IS NULL OR substr(received_at, 1, 10) >= ?5)"
                            " AND (?6 IS NULL OR substr(received_at, 1, 10) <= ?6)"
                            " ORDER BY id");
  s.Bind(1, eLocation)
      .Bind(2, int64_t(unacceptedOnly))
      .BindOptional(3, f.docType)
      .BindOptional(4, f.docFormat)
      .BindOptional(5, f.dateFrom)
      .BindOptional(6, f.dateTo);
  std::vector<DocumentInfo> list;
  while (s.Step()) list.push_back(ReadDocumentInfo(s));
  return list;
}

std::optional<DocumentInfo> Store::FindDocument(int64_t id) {
  std::lock_guard lock(mutex_);
  Statement s =
      db_.Prepare(std::string("SELECT ") + kDocumentColumns + " FROM documents WHERE id = ?1");
  s.Bind(1, id);
  if (!s.Step()) return std::nullopt;
  return ReadDocumentInfo(s);
}

// An unknown id and an empty document both give an empty string; FindDocument tells them apart.
// Text returns raw bytes, so binary content comes through unchanged.
std::string Store::DocumentContent(int64_t id) {
  std::lock_guard lock(mutex_);
  Statement s = db_.Prepare("SELECT content FROM documents WHERE id = ?1");
  s.Bind(1, id);
  return s.Step() ? s.Text(0) : std::string();
}

// coalesce keeps the time of the first acceptance when a document is accepted again, while
// accepted_archived takes the latest value. An unknown id changes nothing.
void Store::AcceptDocument(int64_t id, bool archived) {
  std::lock_guard lock(mutex_);
  db_.Prepare(
         "UPDATE documents SET accepted_at = coalesce(accepted_at, ?2), accepted_archived = ?3 "
         "WHERE id = ?1")
      .Bind(1, id)
      .Bind(2, UtcNow())
      .Bind(3, int64_t(archived))
      .Run();
}

}  // namespace eolvestra::sandbox
