#pragma once

namespace eolvestra::cli {

// The whole program: exit status 0 when every call succeeded, that of the failure's kind
// when one failed (ExitStatusOf), 2 for a usage error, 130 when interrupted.
int Main(int argc, const char* const* argv);

}  // namespace eolvestra::cli
