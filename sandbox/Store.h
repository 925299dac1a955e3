#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sqlite.h"

namespace eolvestra::sandbox {

struct Company {
  std::string eLocation;  // canonical, "C:SI12345678"
  std::string name, address, poCode, po, country;
  bool ediEnabled = false;
};

struct User {
  int64_t id = 0;
  std::string name;
  std::string eLocation;
};

struct SessionRecord {
  User user;
  int64_t ageMs = 0;  // since the login
};

struct Role {
  std::string application;
  std::string name;
};

struct DocumentInfo {
  int64_t id = 0;
  std::string sender, recipient;  // e-locations
  std::string docType, docFormat;
  int64_t size = 0;
  std::string receivedAt;  // UTC, ISO 8601
  bool archived = false;
  bool accepted = false;
};

struct NewDocument {
  int64_t senderUser = 0;
  std::string sender, recipient;
  std::string docType, docFormat;
  std::string content;
  bool archived = false;
};

// Narrows a document list; unset members do not filter. Dates are "YYYY-MM-DD".
struct DocumentFilter {
  std::optional<std::string> docType, docFormat, dateFrom, dateTo;
};

// All persistent state of the sandbox in one SQLite database. Every member locks, so
// the HTTP worker threads may call it at once. Passwords are kept as salted slow hashes
// and session identifiers as SHA-256 digests, so neither can be read back from a file.
class Store {
 public:
  explicit Store(const std::string& path);

  // Adds the company unless one with its e-location exists.
  void AddCompany(const Company& company);
  // Creates the user, or replaces the password and company of an existing one when
  // replace is true. Gives every new user the standard roles.
  void PutUser(std::string_view name, std::string_view password, std::string_view eLocation,
               bool replace);

  std::optional<User> CheckPassword(std::string_view name, std::string_view password);
  std::string OpenSession(const User& user);
  std::optional<SessionRecord> FindSession(std::string_view sessionId);
  void SetPassword(int64_t userId, std::string_view password);

  std::vector<Role> Roles(int64_t userId, const std::optional<std::string>& application);
  std::optional<Company> FindCompany(std::string_view eLocation);
  std::vector<Company> SearchCompanies(std::string_view text);

  int64_t AddDocument(const NewDocument& document);
  // Documents that eLocation sent or received, or only those it received and has not
  // accepted yet; oldest first.
  std::vector<DocumentInfo> ListDocuments(std::string_view eLocation, bool unacceptedOnly,
                                          const DocumentFilter& filter);
  std::optional<DocumentInfo> FindDocument(int64_t id);
  std::string DocumentContent(int64_t id);
  void AcceptDocument(int64_t id, bool archived);

 private:
  void CreateSchema();
  std::optional<User> UserById(int64_t id);

  std::mutex mutex_;
  Database db_;
};

}  // namespace eolvestra::sandbox
