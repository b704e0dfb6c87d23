#!/usr/bin/env bash
# Makes the .deb from the build tree and checks it: it holds the program with its desktop
# entry, metadata, icons and manual page and nothing of the developer tools, it depends
# on the libraries and tools the program uses, and lintian finds no error. Lintian's
# other findings are printed.
# Usage: check_deb.sh CPACK BUILD_DIR DESKTOP_ID
set -euo pipefail
cpack=$1 build=$2 id=$3
failures=0
check() {  # check "what" command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

mkdir -p "$build/package"
rm -f "$build"/package/kestrelbay_*.deb
if ! "$cpack" --config "$build/CPackConfig.cmake" >"$build/package/cpack.log" 2>&1; then
  cat "$build/package/cpack.log"
  exit 1
fi
deb=$(ls "$build"/package/kestrelbay_*.deb)
echo "package: $deb"

files=$(dpkg-deb --contents "$deb" | awk '{print $6}')
holds() { grep -qx "./$1" <<<"$files"; }
for f in usr/bin/kestrelbay usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/$id.svg usr/share/man/man1/kestrelbay.1.gz \
  usr/share/doc/kestrelbay/copyright usr/share/doc/kestrelbay/changelog.gz; do
  check "it holds $f" holds "$f"
done
# Copy text's module, in the package's own library folder.
check "it holds the text module" grep -qE '^\./usr/lib/([a-z0-9_]+-linux-gnu/)?kestrelbay/kestrelbay-text\.so$' <<<"$files"
for size in 16 22 24 32 48 64 128 256 512; do
  check "it holds the ${size} px icon" holds "usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
done
entry=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/applications/$id.desktop")
# KWin matches a caller to its desktop entry by the executable's path.
check "the desktop entry starts /usr/bin/kestrelbay by its path" \
  test "$(grep -c '^Exec=/usr/bin/kestrelbay' <<<"$entry")" = 2
outside=$(grep -v -e '^\./$' -e '^\./usr/' <<<"$files" || true)
check "everything is under /usr" test -z "$outside"
check "the developer tools stay out" test -z "$(grep -e cloud-dev-server -e kestrelbay-ctl <<<"$files" || true)"

depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for p in xclip xdg-utils qt6-image-formats-plugins libqt6widgets6 libqt6svg6 libqcoro6core0 \
  libsecret-1-0 libsqlite3-0 libisal2 libxcb1; do
  check "it depends on $p" grep -qE "(^|, )$p( |,|$)" <<<"$depends"
done

echo "---- lintian (errors fail; warnings, notes and pedantic findings are listed)"
check "lintian finds no error" lintian --fail-on error --display-info --pedantic "$deb"
echo "----"
[ "$failures" = 0 ]
