#pragma once
// The start-up notice that the file manager is open to this machine.

namespace serverFileManagement {

// While administrator login is off, prints one line on standard output: every program of this
// machine (every local user, every local web page allowed by the origin check) can reach the
// file manager without a password.
void warnWhenOpenWithoutLogin();

}  // namespace serverFileManagement
