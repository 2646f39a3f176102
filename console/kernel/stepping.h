// SPDX-License-Identifier: MIT
// What the kernel's scheduler asks of the stepped power-on (con::power_on, con::step).
#pragma once

namespace con::detail {

// Called by the scheduler right after it handed a vertical sync to the host. When the host
// steps the console, the baton goes back to the host here until its next step; false when the
// host is powering the console off meanwhile.
bool vsync_to_host();

}  // namespace con::detail
