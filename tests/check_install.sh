#!/usr/bin/env bash
# check_install.sh BUILD_DIR SOURCE_DIR: an installed copy serves programs built against it through the CMake package
# and through pkg-config, which talk to each other over the loopback; and its manual pages are found by name.
set -euo pipefail

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$1" --prefix "$prefix" >/dev/null
lib=$(dirname "$(find "$prefix" -name libzelssl.so)")
[[ $(readelf --dynamic "$lib/libzelssl.so") == *'soname: [libzelssl.so.1]'* ]]

# The server through find_package, the client through pkg-config with an rpath, as the README says.
cmake -S "$2/examples" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/build" >/dev/null
export PKG_CONFIG_PATH=$lib/pkgconfig
read -ra flags < <(pkg-config --cflags --libs zelssl)
cc "$2/examples/client.c" "${flags[@]}" -Wl,-rpath,"$(pkg-config --variable=libdir zelssl)" -o "$work/client"
[[ $(pkg-config --print-requires-private zelssl) == *libcrypto* ]]

cd "$work"
KEYSTORE_PASSWORD=$(openssl rand -hex 16)
export KEYSTORE_PASSWORD
new_certificate() { openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -noenc -days 1 "$@" 2>/dev/null; }
new_certificate -subj "/CN=Install CA" -keyout ca.key -out ca.pem
new_certificate -subj "/CN=localhost" -keyout server.key -out server.pem -CA ca.pem -CAkey ca.key \
    -addext basicConstraints=CA:FALSE -addext subjectAltName=DNS:localhost
openssl pkcs12 -export -name server -inkey server.key -in server.pem -certfile ca.pem \
    -passout env:KEYSTORE_PASSWORD -out server.p12
openssl pkcs12 -export -nokeys -in ca.pem -passout env:KEYSTORE_PASSWORD -out client.p12

mkfifo server.out
LD_LIBRARY_PATH=$lib "$work/build/example_server" server.p12 server 0 >server.out &
exec 3<server.out
read -r -t 30 _ _ _ port <&3
answer=$("$work/client" client.p12 localhost "$port" "installed")
[[ $answer == *installed* ]] || { echo "the client got: $answer" >&2; exit 1; }

page=$(MANPATH=$prefix/share/man man -P cat zel_secure_soc_write 2>&1)
[[ $page == *ZEL_EVENT_IO_WANT_WRITE* ]] || { echo "man zel_secure_soc_write gave: $page" >&2; exit 1; }
