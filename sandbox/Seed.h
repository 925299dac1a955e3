#pragma once
#include <string>
#include <string_view>

#include "Store.h"

namespace eolvestra::sandbox {

// The demo companies (always) and the demo users "demo" and "partner" (when withUsers).
// Existing rows are kept, so a persistent database keeps a changed demo password.
void SeedDemoData(Store& store, bool withUsers);

// A user from the command line: NAME:PASSWORD:TAXNUMBER (the password may hold colons).
// Creates the user's company when its e-location is new. Throws Error on a bad entry.
void AddUserEntry(Store& store, std::string_view entry);

}  // namespace eolvestra::sandbox
