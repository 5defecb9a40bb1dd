#!/usr/bin/env bash
# Checks morvane as its users get it: builds the package preset, installs it into a temporary
# prefix and builds and runs examples/consumer against it (static libraries with the tree editor
# window, then the shared ones), compiles the consumer's one file with pkg-config alone, builds
# the consumer and its editor program in a project that adds morvane with add_subdirectory(),
# then builds the Debian package, checks its fields and contents and unpacks it into a scratch
# root (never into the system) to build and run the consumer and the tools from there.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "check-install: $*" >&2
  exit 1
}

# build_consumer PREFIX DIR [cmake options]: configures, builds and runs the consumer (and its
# editor program, offscreen, when it was built).
build_consumer() {
  local prefix=$1 dir=$2
  shift 2
  cmake -S examples/consumer -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" "$@" | tee "$dir.log"
  grep -q "morvane 0.1.0 from $prefix/" "$dir.log" || fail "the consumer did not find morvane in $prefix"
  cmake --build "$dir"
  "$dir/consumer"
  if [ -x "$dir/consumer_editor" ]; then
    QT_QPA_PLATFORM=offscreen "$dir/consumer_editor"
  fi
}

cmake --preset package
cmake --build --preset package -j"$jobs"

echo "-- installed into a temporary prefix"
cmake --install build-package --prefix "$work/prefix" >/dev/null
build_consumer "$work/prefix" "$work/consumer-static" -DCONSUMER_GUI=ON
build_consumer "$work/prefix" "$work/consumer-shared" -DCONSUMER_SHARED=ON
# needs FILE SONAME: the program names the versioned shared library, or none of it.
needs() {
  readelf -d "$1" | grep -F "(NEEDED)" | grep -qF "[$2]"
}
needs "$work/consumer-shared/consumer" libmorvane-nodrel.so.0.1 || fail "shared consumer"
! needs "$work/consumer-static/consumer" libmorvane-nodrel.so.0.1 || fail "static consumer"
# Storing trees needs no Qt: without it the package still configures; the gui component then
# fails to be found.
build_consumer "$work/prefix" "$work/consumer-noqt" -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON
! needs "$work/consumer-noqt/consumer" libQt6Core.so.6 || fail "the tree model links Qt"
! cmake -S examples/consumer -B "$work/consumer-noqt-gui" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DCONSUMER_GUI=ON >/dev/null 2>&1 ||
  fail "the gui component was found without Qt"

echo "-- pkg-config"
pc=$(find "$work/prefix" -name morvane-nodrel.pc)
[ -n "$pc" ] || fail "no morvane-nodrel.pc installed"
PKG_CONFIG_PATH=$(dirname "$pc")
export PKG_CONFIG_PATH
for module in "$PKG_CONFIG_PATH"/*.pc; do
  pkg-config --print-errors --exists "$(basename "$module" .pc)"
done
libdir=$(pkg-config --variable=libdir morvane-nodrel)
# shellcheck disable=SC2046  # the flags are words
c++ -std=c++20 examples/consumer/main.cpp -o "$work/pc-consumer" \
  $(pkg-config --cflags --libs morvane-nodrel) -Wl,-rpath,"$libdir"
"$work/pc-consumer"
needs "$work/pc-consumer" libmorvane-nodrel.so.0.1 || fail "pkg-config consumer"
unset PKG_CONFIG_PATH

echo "-- as a subdirectory of another project"
mkdir "$work/parent"
cat > "$work/parent/CMakeLists.txt" <<PARENT
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES CXX)
add_subdirectory($PWD morvane EXCLUDE_FROM_ALL)
add_executable(consumer $PWD/examples/consumer/main.cpp)
target_link_libraries(consumer PRIVATE morvane::nodrel)
add_executable(consumer_editor $PWD/examples/consumer/editor.cpp)
target_link_libraries(consumer_editor PRIVATE morvane::nodreled)
PARENT
cmake -S "$work/parent" -B "$work/parent/build" -G Ninja -DMORVANE_WERROR=ON
for option in TESTS BENCH TOOLS INSTALL; do
  grep -q "^MORVANE_BUILD_$option:BOOL=OFF$\|^MORVANE_$option:BOOL=OFF$" \
    "$work/parent/build/CMakeCache.txt" || fail "MORVANE_(BUILD_)$option is not OFF in a subproject"
done
cmake --build "$work/parent/build" -j"$jobs"
"$work/parent/build/consumer"
QT_QPA_PLATFORM=offscreen "$work/parent/build/consumer_editor"

echo "-- Debian package"
rm -rf build-package/deb
cpack --preset package
deb=$(ls build-package/deb/morvane_*.deb)
dpkg-deb -I "$deb" | tee "$work/info"
grep -q "^ Package: morvane$" "$work/info" || fail "package name"
grep -q "^ Version: 0.1.0-1$" "$work/info" || fail "package version"
grep -q "^ Maintainer: ." "$work/info" || fail "no maintainer"
grep -q "^ Depends: .*libqt6widgets6" "$work/info" || fail "no dependency on Qt 6 Widgets"
dpkg-deb -c "$deb" | awk '{print $6}' > "$work/contents"
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for file in ./usr/include/morvane/nodrel/nodrel.h ./usr/include/morvane/vcl/object.h \
            ./usr/include/morvane/nodreled/nodreled.h \
            ./usr/lib/"$arch"/libmorvane-nodrel.a ./usr/lib/"$arch"/libmorvane-nodrel.so.0.1.0 \
            ./usr/lib/"$arch"/libvcl50.so ./usr/lib/"$arch"/libmorvane5.so \
            ./usr/lib/"$arch"/cmake/morvane/morvane-config.cmake \
            ./usr/lib/"$arch"/cmake/morvane/morvane-config-version.cmake \
            ./usr/lib/"$arch"/pkgconfig/morvane-nodrel.pc ./usr/bin/nodrel ./usr/bin/nodrel-edit \
            ./usr/bin/morvane-designer ./usr/lib/"$arch"/morvane/libmorvanedemo5.so \
            ./usr/share/doc/morvane/README.md; do
  grep -qxF "$file" "$work/contents" || fail "$deb lacks $file"
done
! grep -E "tests?/|_tests|fake_|replay_" "$work/contents" || fail "$deb holds test files"
# Its dependencies resolve on this system (a simulation: nothing is installed).
apt-get install --simulate -qq "./$deb" >/dev/null || fail "apt-get cannot install $deb"
dpkg -x "$deb" "$work/root"
build_consumer "$work/root/usr" "$work/consumer-deb"
"$work/root/usr/bin/nodrel" show examples/samples/sample.txt >/dev/null
# The unpacked designer finds its packages beside the libraries (a screenshot reports any that
# does not load on standard error).
XDG_CONFIG_HOME="$work/config" "$work/root/usr/bin/morvane-designer" \
  --screenshot "$work/designer.png" 2> "$work/designer.err"
! grep "^morvane-designer:" "$work/designer.err" || fail "the unpacked designer's packages"
[ -s "$work/designer.png" ] || fail "the unpacked designer drew nothing"
echo "-- install check passed: $deb"
