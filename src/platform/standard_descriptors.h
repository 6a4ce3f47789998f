// The standard descriptors 0, 1 and 2 of the bridge process. A client may
// start the bridge with one of them closed; the next descriptor the bridge
// opens (a socket to the application, say) would then take that number, and
// whatever is meant for standard output would go into it instead. Called
// once, first thing in main, before any other descriptor is opened and
// before any other thread exists.
#pragma once

namespace bridge {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (0 for
// reading, 1 and 2 for writing); open ones are left as they are. These stay
// open for the life of the process, as standard descriptors do. When
// /dev/null cannot be opened the descriptor stays closed.
void open_missing_standard_descriptors();

}  // namespace bridge
