// What the tests of orvane in a hostile world need beside the launcher:
// whether it can run as another user or on a small disk here, and a wait for
// the files it leaves.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/host/host_test_support.h"

namespace endtoend {

// Whether the test can run orvane as another user (it runs as root).
bool canRunUnprivileged();

// Whether a Launch can have a small disk (it needs root and mount namespaces).
bool canMountSmallDisk();

// Waits up to `seconds` until `folder` holds an entry whose name contains
// `part` (e.g. orvane's temporary file); answers whether it appeared.
bool waitForEntry(const ScratchFolder& folder, const std::string& part, double seconds = 20.0);

}  // namespace endtoend
