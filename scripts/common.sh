# Shared by the scripts in this folder; they run from the project's root.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The presets share most of their objects with each other and with earlier runs.
export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1

heading() { printf '\n== %s\n' "$*"; }

# install_packages GROUP...: installs what is missing of these groups of scripts/packages.
install_packages() {
    local group package missing=() sudo=()
    for group in "$@"; do
        for package in $(awk -v group="$group" '$1 == group { $1 = ""; print }' scripts/packages); do
            [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
        done
    done
    ((${#missing[@]})) || return 0
    heading "Installing ${missing[*]}"
    ((EUID == 0)) || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build PRESET [TARGET...]: configures build/PRESET and builds the targets, or everything.
build() {
    local preset=$1
    shift
    heading "Building ($preset) $*"
    cmake --preset "$preset" --log-level=WARNING >/dev/null
    cmake --build "build/$preset" --parallel "$(nproc)" ${1:+--target "$@"} | awk '!/^\[[0-9]+\/[0-9]+\] /'
}
