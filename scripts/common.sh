# Shared by the set-up commands: the Debian packages the build needs, and their install.
# Sourced, not run.

PELORAN_PACKAGES=(cmake ninja-build g++ make libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-svg-dev python3-numpy xvfb xauth clang libclang-rt-14-dev)

peloran_install_missing() {
  local missing=()
  local package
  for package in "${PELORAN_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing: ${missing[*]}" >&2
    echo "Install them as root, then run this command again:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]} ..."
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
}

peloran_jobs() {
  nproc 2>/dev/null || echo 2
}

peloran_configure_and_build() {
  local build_dir=$1
  shift
  cmake -S "$PELORAN_ROOT" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$build_dir" -j "$(peloran_jobs)"
}
