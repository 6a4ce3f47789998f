// Where demo-client finds the demo bundle ("Vantelo VIP.app") when it is not
// given one: beside its own executable in the build folder, or where the
// install puts it (libexec/mcp-bridge/ next to bin/). Used by the demo's
// main thread only.
#pragma once

#include <string>
#include <vector>

namespace bridge::demo {

// The places to look, in order, for a demo-client in `executable_dir`:
// `executable_dir`/`bundle_name`, then `executable_dir`/`installed_bundle`
// (a path relative to the installed bin folder).
std::vector<std::string> bundle_candidates(const std::string& executable_dir, const std::string& bundle_name,
                                           const std::string& installed_bundle);

// The first candidate that holds Contents/MacOS/mcp-bridge; the first
// candidate when none does, so that the demo names where it looked.
std::string find_demo_bundle(const std::vector<std::string>& candidates);

}  // namespace bridge::demo
