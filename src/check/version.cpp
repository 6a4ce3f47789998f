/*
 * Returns the version text the build supplies as BRIDGE_VERSION; compilation stops when it is
 * undefined.
 */
#include "check/version.h"

#ifndef BRIDGE_VERSION
#error "BRIDGE_VERSION must be defined by the build (the project version)"
#endif

namespace bridge {

std::string_view bridge_version() { return BRIDGE_VERSION; }

}  // namespace bridge
