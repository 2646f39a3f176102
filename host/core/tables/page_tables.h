// SPDX-License-Identifier: MIT
// The page's tables as the script the build writes for it (page_tables.js).
#pragma once

#include <string>

namespace host {

// A script that sets window.VoltwingTables: the button bits, the default keys, the scale modes
// and their older names, and the sharp rule's share.
std::string page_tables_script();

}  // namespace host
