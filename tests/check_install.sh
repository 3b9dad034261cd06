#!/usr/bin/env bash
# check_install.sh BUILD_DIR SOURCE_DIR: the examples build and start against an installed copy, found through the
# CMake package and through pkg-config.
set -euo pipefail

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$1" --prefix "$work/prefix"
lib=$(dirname "$(find "$work/prefix" -name libzelssl.so)")
[[ $(readelf --dynamic "$lib/libzelssl.so") == *'soname: [libzelssl.so.1]'* ]]

cmake -S "$2/examples" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix"
cmake --build "$work/build"
read -ra flags < <(PKG_CONFIG_PATH=$lib/pkgconfig pkg-config --cflags --libs zelssl)
cc "$2/examples/client.c" "${flags[@]}" -o "$work/client"

for client in "$work/client" "$work/build/example_client"; do
    output=$(LD_LIBRARY_PATH=$lib KEYSTORE_PASSWORD=none "$client" "$work/missing.p12" localhost 1 hello 2>&1) || true
    [[ $output == *ZEL_KEYRING_OPEN_ERROR* ]]
done
