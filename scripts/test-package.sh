#!/usr/bin/env bash
# Builds the Debian package from the build tree, checks it with lintian, unpacks it into a
# scratch root with dpkg -x and runs the installed command-line tool from there: the help,
# and a timing, which needs the configuration the installed tool finds in share/kestrel.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  ./scripts/build.sh
fi
# The package installs under /usr, whatever an older configuration of the folder said.
cmake -S . -B "$BUILD_DIR" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}"
rm -f "$BUILD_DIR"/kestrel_*_amd64.deb
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
DEB=$(ls "$BUILD_DIR"/kestrel_*_amd64.deb)
echo "test-package: built $DEB"

# No errors from lintian (its warnings are printed, not fatal).
lintian --fail-on error "$DEB"

ROOT=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-root.XXXXXX")
trap 'rm -rf "$ROOT"' EXIT
dpkg -x "$DEB" "$ROOT"
MULTIARCH=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)
expected=(
  usr/bin/kestrel-cli usr/bin/kestrel-sim usr/bin/kestrel-pack
  "usr/lib/$MULTIARCH/libhostmetrics.so.1" usr/include/hostmetrics/hmperformancelibrary.h
  usr/share/kestrel/Config/Config.ini usr/share/kestrel/LanguageEN_COMMON.xml usr/share/kestrel/LanguageCN_COMMON.xml
  usr/lib/udev/rules.d/60-kestrel-ft232r.rules
  usr/share/bash-completion/completions/kestrel-cli
  usr/share/man/man1/kestrel-cli.1.gz usr/share/man/man1/kestrel-sim.1.gz usr/share/man/man1/kestrel-pack.1.gz
  usr/share/doc/kestrel/copyright
)
# The window and its desktop files come with a build that has the window.
if grep -q '^KESTREL_GUI:BOOL=ON' "$BUILD_DIR/CMakeCache.txt"; then
  expected+=(usr/bin/kestrel usr/share/applications/com.kelvanto.kestrel.desktop
             usr/share/metainfo/com.kelvanto.kestrel.metainfo.xml
             usr/share/icons/hicolor/scalable/apps/kestrel.svg usr/share/kestrel/Manual/Kestrel_Manual_EN.html)
fi
# A window that shows Chinese must bring a font with those glyphs, and the help button
# the desktop's URL handler.
if grep -q '^KESTREL_GUI:BOOL=ON' "$BUILD_DIR/CMakeCache.txt"; then
  depends=$(dpkg-deb -f "$DEB" Depends)
  recommends=$(dpkg-deb -f "$DEB" Recommends)
  echo "test-package: Depends: $depends"
  echo "test-package: Recommends: $recommends"
  if ! grep -Eq '(^|, )fonts-noto-cjk \| fonts-wqy-microhei(,|$)' <<<"$depends"; then
    echo "test-package: the package does not depend on a font with Chinese glyphs" >&2
    exit 1
  fi
  for r in xdg-utils qttranslations5-l10n; do
    if ! grep -Eq "(^|, )$r(,|$)" <<<"$recommends"; then
      echo "test-package: the package does not recommend $r" >&2
      exit 1
    fi
  done
fi
for f in "${expected[@]}"; do
  if [ ! -e "$ROOT/$f" ]; then
    echo "test-package: the package lacks /$f" >&2
    exit 1
  fi
done

# The installed tools run from the scratch root: the library from its library folder,
# the program files from share/kestrel beside bin, the log in a scratch home.
export LD_LIBRARY_PATH="$ROOT/usr/lib/$MULTIARCH"
export XDG_DATA_HOME="$ROOT/home/data"
unset KESTREL_CONFIG
"$ROOT/usr/bin/kestrel-cli" --help >"$ROOT/help.txt"
grep -q '^Usage: kestrel-cli <command>' "$ROOT/help.txt"
"$ROOT/usr/bin/kestrel-cli" timing 1920 1080 60 | tee "$ROOT/timing.txt"
grep -q 'pixel clock  148500000 Hz' "$ROOT/timing.txt"
# The folder of trusted signing keys is made when the package is configured.
mkdir -p "$ROOT/control"
dpkg -e "$DEB" "$ROOT/control"
grep -q 'install -d .* /etc/kestrel/trusted-keys.d' "$ROOT/control/postinst"
echo "test-package: $DEB installs and runs"
