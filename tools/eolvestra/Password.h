#pragma once
#include <optional>
#include <string>

#include "Calls.h"

// The service's passwords (login's and isUserEDIEnabled's password, changePassword's
// oldPassword and newPassword) left out of a call: each comes from its file, or is asked for
// on the controlling terminal without echo. They are never shown.
namespace eolvestra::cli {

struct PasswordFiles {
  std::optional<std::string> current;  // --password-file: the password, the old one
  std::optional<std::string> fresh;    // --new-password-file: changePassword's new one
};

void SetPasswordFiles(PasswordFiles files);

// Fills in the passwords a call leaves out once its other inputs are all given; the words
// of "isUserEDIEnabled ana SI12345678" are then the inputs beside the password. Raises
// UsageError when a password has neither a file nor a terminal to be asked on, or when the
// new password typed twice differs. Leaves other calls alone.
void CompletePasswords(Call& call);

}  // namespace eolvestra::cli
