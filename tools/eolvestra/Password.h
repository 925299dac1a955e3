#pragma once
#include <optional>
#include <string>

#include "Calls.h"

// login NAME without a password: the password comes from --password-file, or is asked for
// on the terminal without echo. It is never shown.
namespace eolvestra::cli {

// The file whose first line is the password; empty: none.
void SetPasswordFile(std::optional<std::string> path);

// Adds the password to a login call that names only the user. Raises UsageError when there
// is neither a password file nor a terminal to ask on; leaves other calls alone.
void CompletePassword(Call& call);

}  // namespace eolvestra::cli
