#!/usr/bin/env bash
# The library as another project takes it: installed into a prefix and found through
# pkg-config and through find_package(qvx), and built from its sources with
# add_subdirectory(). Each way builds the ping example and runs it against the simulated
# phone. Usage: tests/install/check_install.sh BUILD_DIR
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
export QVX_SETTINGS=$source_dir/examples/sim.reg

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
libdir=$(ls -d "$prefix"/lib*/ | head -n 1)
echo "installed into $prefix:"
(cd "$prefix" && find . -type f -o -type l | sort | sed 's/^/  /')
real=$(ls "$libdir"libqvx.so.*.*.*)
soname=$(objdump -p "$real" | awk '/SONAME/ {print $2}')
[ "$soname" = libqvx.so.4 ] || { echo "SONAME is '$soname', not libqvx.so.4"; exit 1; }
[ -L "$libdir/libqvx.so" ] && [ -L "$libdir/libqvx.so.4" ] || { echo "library links missing"; exit 1; }
for program in qvx qvx-phone; do
  [ -x "$prefix/bin/$program" ] || { echo "$program not installed"; exit 1; }
done
runpath=$(objdump -p "$prefix/bin/qvx" | awk '/RUNPATH/ {print $2}')
case "$runpath" in *'$ORIGIN'*) ;; *) echo "qvx's RUNPATH is '$runpath'"; exit 1 ;; esac
case "$runpath" in *"$build_dir"*) echo "qvx's RUNPATH names the build folder"; exit 1 ;; esac
"$prefix/bin/qvx" --sim info >/dev/null

echo "== pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
pkg-config --exists --print-errors qvx
[ "$(pkg-config --modversion qvx)" = 4.72.0 ]
cc -std=c99 -Wall -Wextra -Werror -o "$work/ping-pc" "$source_dir/examples/ping.c" \
   $(pkg-config --cflags --libs qvx) -Wl,-rpath,"$libdir"
"$work/ping-pc"

echo "== find_package"
cmake -S "$source_dir/tests/install/consumer" -B "$work/consumer" -G Ninja \
      -DCMAKE_PREFIX_PATH="$prefix" -DQVX_EXAMPLE="$source_dir/examples/ping.c" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/ping"

echo "== add_subdirectory"
cmake -S "$source_dir/tests/install/subproject" -B "$work/subproject" -G Ninja \
      -DQVX_SOURCE="$source_dir" >/dev/null
cmake --build "$work/subproject" >/dev/null
[ ! -e "$work/subproject/qvx/tests" ] || { echo "the tests were configured inside another project"; exit 1; }
"$work/subproject/ping"
echo "installed library: all three ways work"
