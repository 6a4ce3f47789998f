// How start_application starts a bundle on this system, for those who
// explain it (the `--check` report): macOS hands the bundle to the system
// launcher, which reads its Info.plist itself; Linux runs the executable that
// the bundle's CFBundleExecutable names.
#pragma once

namespace bridge {

#ifdef __APPLE__
inline constexpr bool kLaunchRunsBundleExecutable = false;
#else
inline constexpr bool kLaunchRunsBundleExecutable = true;
#endif

}  // namespace bridge
