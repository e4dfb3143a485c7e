# Sourced by scripts/test, scripts/demo and scripts/package, after they have set $root:
# one build folder, configured the same way by all three, so that going from one to
# another rebuilds nothing.
#   LUMORRA_BUILD_DIR    the build folder (default build/release)
#   LUMORRA_CMAKE_ARGS   more configure options (the sanitizer builds use it)

lumorra_build=${LUMORRA_BUILD_DIR:-$root/build/release}

# Configures $lumorra_build; its programs land in $lumorra_build/bin.
lumorra_configure() {
  # shellcheck disable=SC2086  # LUMORRA_CMAKE_ARGS holds several words
  cmake -S "$root" -B "$lumorra_build" -G Ninja -DLUMORRA_WERROR=ON ${LUMORRA_CMAKE_ARGS:-}
}
