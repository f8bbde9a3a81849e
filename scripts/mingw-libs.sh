#!/usr/bin/env bash
# Builds the libraries that Debian ships only for Linux (brotli, libsodium, libzip, libcurl, and
# libcrypto for the tests' independent hashes) for Windows with MinGW-w64, from Debian's own
# source packages. Each lands once in a cache folder outside the checkout, named by package and
# version, so later builds on the same machine reuse it:
#   ${VELMOC_MINGW_CACHE:-~/.cache/velmoc-mingw}/<package>-<version>
# Prints the install folders, one a line. Needs source entries for apt (scripts/setup.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${VELMOC_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmoc-mingw}
host=x86_64-w64-mingw32
# Two builds at a time with two compilers each, by default four processes in all.
jobs=$(((${VELMOC_JOBS:-4} + 1) / 2))
toolchain=$root/cmake/mingw-w64-x86_64.cmake
mkdir -p "$cache"

log() { echo "mingw-libs: $*" >&2; }

# The versions of a source package that apt knows, newest first.
source_versions() {
  apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u | sort -r -V
}

# Unpacks one version of a source package into a fresh folder and prints the source tree's
# path. Fails when the archive does not offer that version's files (a mirror may carry the
# binary packages of an update but not its sources).
fetch_source() { # package version work-folder
  rm -rf "$3" && mkdir -p "$3"
  (cd "$3" && apt-get source -qq --only-source "$1=$2" >"$3/fetch.log" 2>&1) || return 1
  find "$3" -mindepth 1 -maxdepth 1 -type d | head -1
}

cmake_build() { # source prefix cmake-options...
  local src=$1 prefix=$2
  shift 2
  cmake -S "$src" -B "$src/_build" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_PREFIX_PATH="/usr/$host" "$@" >"$src/_build.log" 2>&1 &&
    cmake --build "$src/_build" -j"$jobs" >>"$src/_build.log" 2>&1 &&
    cmake --install "$src/_build" >>"$src/_build.log" 2>&1 ||
    { tail -40 "$src/_build.log" >&2; return 1; }
}

configure_build() { # source prefix configure-options...
  local src=$1 prefix=$2
  shift 2
  (cd "$src" && ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static "$@" &&
    make -j"$jobs" && make install) >"$src/_build.log" 2>&1 ||
    { tail -40 "$src/_build.log" >&2; return 1; }
}

# Adds a define to the Cflags line of an installed pkg-config file (static-library users need
# it on Windows, where the headers otherwise declare the functions as DLL imports).
add_cflag() { # prefix file.pc flag
  sed -i "s|^Cflags:\(.*\)|Cflags:\1 $3|" "$1/lib/pkgconfig/$2"
}

build_brotli() { # source prefix
  cmake_build "$1" "$2" -DBROTLI_DISABLE_TESTS=ON
  # brotli's build always makes DLLs too; keep the static archives under the plain names.
  rm -f "$2"/bin/*.dll "$2"/lib/*.dll.a
  local lib
  for lib in brotlicommon brotlidec brotlienc; do
    mv "$2/lib/lib$lib-static.a" "$2/lib/lib$lib.a"
  done
}

build_libsodium() {
  (cd "$1" && ./autogen.sh -s) >"$1/_autogen.log" 2>&1 || { tail -20 "$1/_autogen.log" >&2; return 1; }
  configure_build "$1" "$2" --disable-ssp
  add_cflag "$2" libsodium.pc -DSODIUM_STATIC
}

build_libzip() {
  cmake_build "$1" "$2" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  add_cflag "$2" libzip.pc -DZIP_STATIC
}

# HTTPS only, through Schannel and the system's certificate store; proxies through libcurl's
# own settings (the proxy environment variables).
build_curl() {
  configure_build "$1" "$2" --with-schannel --with-zlib="/usr/$host" \
    --disable-ftp --disable-file --disable-ldap --disable-ldaps --disable-rtsp --disable-dict \
    --disable-telnet --disable-tftp --disable-pop3 --disable-imap --disable-smb --disable-smtp \
    --disable-gopher --disable-mqtt --disable-manual --disable-docs --without-libidn2 \
    --without-librtmp --without-libpsl --without-nghttp2 --without-brotli --without-zstd \
    --without-libssh2 --without-ngtcp2 --without-nghttp3 --disable-alt-svc --disable-hsts
}

# Only libcrypto, which the tests use as a second SHA-256 beside libsodium's.
build_openssl() {
  (cd "$1" && ./Configure mingw64 no-shared no-tests no-engine no-module \
    --cross-compile-prefix=$host- --prefix="$2" --libdir=lib &&
    make -j"$jobs" build_libs && make install_dev) >"$1/_build.log" 2>&1 ||
    { tail -40 "$1/_build.log" >&2; return 1; }
}

# Prints the folder of a package's build, building the newest version whose sources apt can
# fetch unless a build of it is already in the cache.
provide() { # package
  local version prefix work src start
  for version in $(source_versions "$1"); do
    prefix=$cache/$1-$version
    if [ -f "$prefix/.complete" ]; then echo "$prefix"; return; fi
    work=$cache/.work/$1
    src=$(fetch_source "$1" "$version" "$work") || { log "no sources for $1 $version"; continue; }
    log "building $1 $version for Windows into $prefix"
    start=$SECONDS
    rm -rf "$prefix"
    build_"$1" "$src" "$prefix"
    touch "$prefix/.complete"
    rm -rf "$work"
    log "$1 done in $((SECONDS - start)) s"
    echo "$prefix"
    return
  done
  log "cannot fetch the sources of $1 (are deb-src entries set up? run scripts/setup.sh)"
  return 1
}

# Two builds run side by side: much of their time goes to configure scripts, which use one core.
packages=(brotli libsodium libzip curl openssl)
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
status=0
running=0
for package in "${packages[@]}"; do
  if ((running == 2)); then
    wait -n || status=1
    running=$((running - 1))
  fi
  provide "$package" >"$results/$package" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || status=1
  running=$((running - 1))
done
((status == 0)) || { log "a library build failed"; exit 1; }
for package in "${packages[@]}"; do
  cat "$results/$package"
done
