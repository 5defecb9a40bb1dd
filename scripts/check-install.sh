#!/usr/bin/env bash
# Checks morvane as its users get it: builds the package preset, installs it into a temporary
# prefix and builds and runs examples/consumer against it (static and shared libraries),
# compiles the consumer's one file with pkg-config alone, then builds the Debian package,
# checks its fields and contents and unpacks it into a scratch root (never into the system) to
# build and run the consumer once more.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "check-install: $*" >&2
  exit 1
}

# build_consumer PREFIX DIR [cmake options]: configures, builds and runs the consumer.
build_consumer() {
  local prefix=$1 dir=$2
  shift 2
  cmake -S examples/consumer -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" "$@" | tee "$dir.log"
  grep -q "morvane 0.1.0 from $prefix/" "$dir.log" || fail "the consumer did not find morvane in $prefix"
  cmake --build "$dir"
  "$dir/consumer"
}

cmake --preset package
cmake --build --preset package -j"$jobs"

echo "-- installed into a temporary prefix"
cmake --install build-package --prefix "$work/prefix" >/dev/null
build_consumer "$work/prefix" "$work/consumer-static"
build_consumer "$work/prefix" "$work/consumer-shared" -DCONSUMER_SHARED=ON

echo "-- pkg-config"
pc=$(find "$work/prefix" -name morvane-nodrel.pc)
[ -n "$pc" ] || fail "no morvane-nodrel.pc installed"
export PKG_CONFIG_PATH=$(dirname "$pc")
for module in "$PKG_CONFIG_PATH"/*.pc; do
  pkg-config --print-errors --exists "$(basename "$module" .pc)"
done
libdir=$(pkg-config --variable=libdir morvane-nodrel)
# shellcheck disable=SC2046  # the flags are words
c++ -std=c++20 examples/consumer/main.cpp -o "$work/pc-consumer" \
  $(pkg-config --cflags --libs morvane-nodrel) -Wl,-rpath,"$libdir"
"$work/pc-consumer"
unset PKG_CONFIG_PATH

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
dpkg -x "$deb" "$work/root"
build_consumer "$work/root/usr" "$work/consumer-deb"
"$work/root/usr/bin/nodrel" show examples/samples/sample.txt >/dev/null
echo "-- install check passed: $deb"
