/*
 * Fills the store with the demo companies and users, and with users given as
 * NAME:PASSWORD:TAXNUMBER entries. Both functions add a company before the user that belongs to
 * it, and AddUserEntry makes all its checks before its first write, so a refused entry leaves
 * nothing behind.
 */
#include "Seed.h"

#include "ELocation.h"
#include "platform/base/Errors.h"

namespace eolvestra::sandbox {

void SeedDemoData(Store& store, bool withUsers) {
  const Company companies[] = {
      {"C:SI12345678", "Demo d.o.o.", "Dunajska cesta 1", "1000", "Ljubljana", "SI", true},
      {"C:SI87654321", "Partner d.o.o.", "Glavni trg 5", "2000", "Maribor", "SI", true},
      {"C:SI11223344", "Trgovina Primer d.o.o.", "Obala 12", "6000", "Koper", "SI", false},
      {"C:HR12345678", "Primjer d.o.o.", "Ilica 10", "10000", "Zagreb", "HR", true},
  };
  for (const Company& c : companies) store.AddCompany(c);
  if (withUsers) {
    store.PutUser("demo", "demo", "C:SI12345678", false);
    store.PutUser("partner", "partner", "C:SI87654321", false);
  }
}

void AddUserEntry(Store& store, const UserEntry& user) {
  auto fail = [&](const std::string& reason) { throw Error(user.origin + ": " + reason); };
  std::string_view entry = user.entry;
  size_t first = entry.find(':');
  size_t last = entry.rfind(':');
  // The outer colons split the entry, so the password may hold more: "ana:a:b:SI12345678" has
  // first 3 and last 7, giving "a:b". Equal positions mean a single colon.
  if (first == std::string_view::npos || first == last) fail("expected NAME:PASSWORD:TAXNUMBER");
  std::string_view name = entry.substr(0, first);
  std::string_view password = entry.substr(first + 1, last - first - 1);
  std::optional<std::string> location = CanonicalELocation(entry.substr(last + 1));
  if (name.empty()) fail("the user name is empty");
  if (password.empty()) fail("the password of " + std::string(name) + " is empty");
  if (!location) {
    fail("'" + std::string(entry.substr(last + 1)) +
         "' is no tax number (digits, optionally after a two-letter prefix such as SI)");
  }
  // Characters 2 and 3 of the e-location are the country: "C:SI12345678" gives "SI".
  store.AddCompany(Company{*location, "Company " + TaxNumberOf(*location), "", "", "",
                           location->substr(2, 2), true});
  store.PutUser(name, password, *location, true);
}

}  // namespace eolvestra::sandbox
