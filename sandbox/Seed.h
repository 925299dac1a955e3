#pragma once
#include <string>
#include <string_view>

#include "Store.h"

namespace eolvestra::sandbox {

// The demo companies (always) and the demo users "demo" and "partner" (when withUsers).
// Existing rows are kept, so a persistent database keeps a changed demo password.
void SeedDemoData(Store& store, bool withUsers);

// NAME:PASSWORD:TAXNUMBER (the password may hold colons) and where it was given, for
// the error: "--user" or the users file and line.
struct UserEntry {
  std::string entry;
  std::string origin;
};

// Creates the user's company when its e-location is new. Throws Error naming the origin
// and what is wrong, never the password.
void AddUserEntry(Store& store, const UserEntry& user);

}  // namespace eolvestra::sandbox
