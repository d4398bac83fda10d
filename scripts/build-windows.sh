#!/usr/bin/env bash
# Cross-builds Velmorante for Windows x86-64 on Debian with mingw-w64.
#
#   bash scripts/build-windows.sh [--tests] [--run-tests] [--deps-only]
#
# Installs the cross compiler, Wine and the build tools; builds the libraries
# from Debian's source packages (fetched with apt-get source, a deb-src entry
# for the installed suite is added when missing) into a prefix outside the
# source tree, once per machine and again only when a package version
# changes; then cross-builds the program (and with --tests the tests) into
# build/windows and gathers build/windows/Velmorante: velmorante.exe, the
# DLLs it needs and Assets/, ready to copy to a Windows machine. With
# --run-tests every test is then run under Wine (the build's own Wine prefix,
# one Xvfb server for the windows, SDL's dummy audio unless a test picks the
# disk driver); skipped tests are listed with their reasons.
#
# Environment: VELMORANTE_WIN_DEPS (the library prefix, default
# $HOME/.cache/velmorante/win64-deps), VELMORANTE_WIN_BUILD (the build
# folder, default build/windows), JOBS (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

WITH_TESTS=OFF
RUN_TESTS=0
DEPS_ONLY=0
for arg in "$@"; do
  case $arg in
    --tests) WITH_TESTS=ON ;;
    --run-tests) WITH_TESTS=ON RUN_TESTS=1 ;;
    --deps-only) DEPS_ONLY=1 ;;
    *) echo "Unknown option: $arg" >&2; exit 2 ;;
  esac
done

TRIPLE=x86_64-w64-mingw32
PREFIX=${VELMORANTE_WIN_DEPS:-$HOME/.cache/velmorante/win64-deps}
BUILD=${VELMORANTE_WIN_BUILD:-$ROOT/build/windows}
JOBS=${JOBS:-$(nproc)}
DEP_JOBS=${DEP_JOBS:-8}
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# --- Packages ---------------------------------------------------------------
# The Linux packages give the same library versions (their source packages
# are cross-built below), GoogleTest's sources and the test assemblers.
bash scripts/install-deps.sh

WIN_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine wine64 dpkg-dev xz-utils bzip2 make xvfb xauth
)
missing=()
for p in "${WIN_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- Library prefix -----------------------------------------------------------
# Source package and the installed package whose version it must match.
DEPS=(
  "zlib zlib1g-dev"
  "libsdl2 libsdl2-dev"
  "libsdl2-net libsdl2-net-dev"
  "tinyxml2 libtinyxml2-dev"
  "glew libglew-dev"
  "mpg123 libmpg123-dev"
  "googletest libgtest-dev"
)
# Raised whenever the way the libraries are built changes.
RECIPE=1

stamp() {
  echo "recipe $RECIPE"
  echo "compiler $($TRIPLE-gcc-posix -dumpversion) $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
  for d in "${DEPS[@]}"; do
    set -- $d
    echo "$1 $(dpkg-query -W -f='${Version}' "$2")"
  done
}

# Adds deb-src entries for the suites the deb entries name, when apt knows no
# source packages yet.
ensure_deb_src() {
  if apt-cache showsrc zlib 2>/dev/null | grep '^Package:' >/dev/null; then
    return
  fi
  echo "Adding deb-src entries for the installed suites"
  local list=/etc/apt/sources.list.d/velmorante-deb-src
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$list.sources" ] || continue
    # deb822 files: each stanza of type deb again, as deb-src.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:([^\n]* )?deb( |\n|$)/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
  done | $SUDO tee $list.sources >/dev/null
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $SUDO tee $list.list >/dev/null
  fi
  $SUDO apt-get update -qq
}

# Fetches the source package $1 at the version of the installed package $2
# into the current folder and unpacks its upstream tarball; prints the folder.
fetch_source() {
  local src=$1 bin=$2
  local version upstream
  version=$(dpkg-query -W -f='${source:Version}' "$bin")
  upstream=${version#*:}
  upstream=${upstream%-*}
  # Signatures and Debian's packaging files may be missing from a mirror;
  # only the upstream tarball is used.
  apt-get source --download-only -qq "$src=$version" >/dev/null 2>&1 || true
  local tarball
  tarball=$(ls "${src}_${upstream}".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n1 || true)
  if [ -z "$tarball" ]; then
    echo "Could not fetch the source package $src $version" >&2
    exit 1
  fi
  local dir=$src-src
  rm -rf "$dir" && mkdir "$dir"
  tar -xf "$tarball" -C "$dir" --strip-components=1
  echo "$PWD/$dir"
}

cmake_dep() {
  local srcdir=$1; shift
  local bdir=$srcdir-build
  cmake -S "$srcdir" -B "$bdir" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DVELMORANTE_WIN_DEPS="$PREFIX" -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$bdir" -j "$DEP_JOBS" >/dev/null
  cmake --install "$bdir" >/dev/null
}

build_deps() {
  ensure_deb_src
  rm -rf "$PREFIX"
  mkdir -p "$PREFIX"
  local work=$PREFIX.work
  rm -rf "$work" && mkdir -p "$work"
  cd "$work"

  local s
  echo "Building zlib and minizip"
  s=$(fetch_source zlib zlib1g-dev)
  # Debian's zlib tarball leaves out the Windows build files its CMake
  # project needs: zlib1.dll and libz.dll.a straight from the sources. Then
  # minizip, which has no CMake project, with its Windows file layer; headers
  # under include/minizip as on Debian.
  mkdir -p "$PREFIX/bin" "$PREFIX/lib/pkgconfig" "$PREFIX/include/minizip"
  (cd "$s" &&
    $TRIPLE-gcc-posix -O2 -shared -o "$PREFIX/bin/zlib1.dll" \
      -Wl,--out-implib,"$PREFIX/lib/libz.dll.a" \
      adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c \
      gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c &&
    cp zlib.h zconf.h "$PREFIX/include/")
  cat >"$PREFIX/lib/pkgconfig/zlib.pc" <<EOF
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library
Version: $(dpkg-query -W -f='${source:Version}' zlib1g-dev)
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
  (cd "$s/contrib/minizip" &&
    $TRIPLE-gcc-posix -O2 -shared -o "$PREFIX/bin/libminizip-1.dll" \
      -Wl,--out-implib,"$PREFIX/lib/libminizip.dll.a" \
      -I"$PREFIX/include" ioapi.c iowin32.c unzip.c zip.c mztools.c \
      -L"$PREFIX/lib" -lz &&
    cp ioapi.h iowin32.h unzip.h zip.h mztools.h crypt.h "$PREFIX/include/minizip/")
  cat >"$PREFIX/lib/pkgconfig/minizip.pc" <<EOF
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: minizip
Description: Minizip zip file manipulation library
Version: $(dpkg-query -W -f='${source:Version}' zlib1g-dev)
Requires: zlib
Libs: -L\${libdir} -lminizip
Cflags: -I\${includedir} -I\${includedir}/minizip
EOF

  echo "Building SDL2"
  s=$(fetch_source libsdl2 libsdl2-dev)
  cmake_dep "$s" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF \
    -DSDL_VIDEO=ON -DSDL_AUDIO=ON -DSDL_JOYSTICK=ON -DSDL_HAPTIC=ON \
    -DSDL_DIRECTX=ON -DSDL_WASAPI=ON -DSDL_XINPUT=ON -DSDL_RENDER_D3D=ON

  echo "Building SDL2_net"
  s=$(fetch_source libsdl2-net libsdl2-net-dev)
  cmake_dep "$s" -DBUILD_SHARED_LIBS=ON -DSDL2NET_SAMPLES=OFF -DSDL2NET_INSTALL=ON

  echo "Building tinyxml2"
  s=$(fetch_source tinyxml2 libtinyxml2-dev)
  cmake_dep "$s" -DBUILD_SHARED_LIBS=ON -Dtinyxml2_BUILD_TESTING=OFF -DBUILD_TESTING=OFF

  echo "Building GLEW"
  s=$(fetch_source glew libglew-dev)
  cmake_dep "$s/build/cmake" -DBUILD_UTILS=OFF -DBUILD_SHARED_LIBS=ON
  # glew.pc requires glu, which on Windows is the system's glu32.
  cat >"$PREFIX/lib/pkgconfig/glu.pc" <<EOF
Name: glu
Description: The Windows OpenGL utility library
Version: 1.3
Libs: -lglu32 -lopengl32
EOF

  echo "Building libmpg123"
  s=$(fetch_source mpg123 libmpg123-dev)
  (cd "$s" && PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig" ./configure \
      --host=$TRIPLE --prefix="$PREFIX" CC=$TRIPLE-gcc-posix \
      --enable-shared --disable-static --with-audio=dummy \
      --enable-modules=no --enable-network=no >/dev/null &&
    make -j "$DEP_JOBS" >/dev/null && make install >/dev/null)

  echo "Building GoogleTest (the sources libgtest-dev ships)"
  cmake_dep /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
    -Dgtest_disable_pthreads=OFF

  # The C and C++ run-time DLLs of the compiler, for the program folder and
  # the tests.
  local gccdir
  gccdir=$(dirname "$($TRIPLE-gcc-posix -print-libgcc-file-name)")
  cp "$gccdir/libstdc++-6.dll" "$gccdir/libgcc_s_seh-1.dll" \
    "/usr/$TRIPLE/lib/libwinpthread-1.dll" "$PREFIX/bin/"

  cd "$ROOT"
  rm -rf "$work"
  stamp >"$PREFIX/versions"
}

if [ -f "$PREFIX/versions" ] && [ "$(stamp)" = "$(cat "$PREFIX/versions")" ]; then
  echo "Windows libraries up to date in $PREFIX"
else
  echo "Building the Windows libraries into $PREFIX"
  build_deps
fi

# The JSON reader of the processor vector tests is headers only: the
# installed Debian package's headers serve both builds.
ln -sfn /usr/include/nlohmann "$PREFIX/include/nlohmann"

if [ "$DEPS_ONLY" = 1 ]; then
  exit 0
fi

# --- Program --------------------------------------------------------------------
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
  -DVELMORANTE_WIN_DEPS="$PREFIX" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORANTE_TESTS=$WITH_TESTS >/dev/null
cmake --build "$BUILD" -j "$JOBS"

# The folder that runs on Windows as it stands.
DIST=$BUILD/Velmorante
rm -rf "$DIST" && mkdir -p "$DIST"
cp "$BUILD/Src/Frontend/velmorante.exe" "$DIST/"
cp "$PREFIX"/bin/*.dll "$DIST/"
cp -r "$ROOT/Assets" "$DIST/"
echo "Windows program folder: $DIST"

# --- Tests under Wine ------------------------------------------------------------
if [ "$RUN_TESTS" != 1 ]; then
  exit 0
fi

XVFB_PID=""
stop_test_services() {
  "$BUILD/wine-run.sh" --stop || true
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}
trap stop_test_services EXIT

# A Windows program cannot start an X server of its own: Wine shows every
# test's windows on this one, of the size the tests' screens default to.
displayfile=$BUILD/xvfb.display
rm -f "$displayfile"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$displayfile" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 300); do
  [ -s "$displayfile" ] && break
  sleep 0.1
done
if [ ! -s "$displayfile" ]; then
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=:$(head -n1 "$displayfile")
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# The build's test discovery may have started the prefix's server and desktop
# without a display; they start again on this one.
"$BUILD/wine-run.sh" --stop || true

status=0
(cd "$BUILD" && ctest --output-on-failure -j "$JOBS" --timeout 600) || status=$?
cp "$BUILD/Testing/Temporary/LastTest.log" "$BUILD/wine-tests.log"

# Under a full parallel load Wine has been seen to fail a test's start with no
# output at all; a failed test is run once more on its own and must pass then.
if [ "$status" != 0 ]; then
  echo "=== Tests that failed under Wine, run once more one at a time ==="
  status=0
  (cd "$BUILD" && ctest --rerun-failed --output-on-failure --timeout 600) || status=$?
fi

# The skipped tests and the reasons they gave.
echo "Tests skipped under Wine:"
awk '/^[0-9]+\/[0-9]+ Test: / { name = $3; reason = "" }
     /: Skipped$/ { getline; reason = $0 }
     /^Skip regular expression found in output/ { print "  " name ": " reason }' \
  "$BUILD/wine-tests.log" | sort
exit $status
