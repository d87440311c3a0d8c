#pragma once

#include <string>

// The user's temporary folder: $TMPDIR when it names a folder by an absolute path, else
// "/tmp". Asked anew on every call; no trailing "/" (except for "/" itself).
std::string temporaryDirectory();
