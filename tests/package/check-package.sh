#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package with scripts/package into a folder of its own and holds it to what a
# distribution checks: lintian with no errors and no warnings (its infos are printed), and the
# menu entry and the software-centre metadata the package installs.
# Exits 77, which CTest reports as skipped, where the tools are not installed.
# Usage: check-package.sh SOURCE_DIR
set -euo pipefail
source_dir=$1

missing=()
for tool in dpkg-buildpackage dpkg-checkbuilddeps dh lintian desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "skipped: not installed: ${missing[*]} (scripts/package installs them)"
    exit 77
fi
if ! unmet=$(cd "$source_dir" && dpkg-checkbuilddeps 2>&1); then
    echo "skipped: $unmet"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
if ! "$source_dir/scripts/package" --no-install-deps "$work/out" >"$work/build.log" 2>&1; then
    tail -n 60 "$work/build.log"
    echo "FAIL: the package did not build"
    exit 1
fi
deb=$(echo "$work"/out/vantrel_*.deb)

status=0
echo "lintian -I --pedantic $(basename "$deb"):"
lintian_status=0
lintian -I --pedantic --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
if [ "$lintian_status" -ne 0 ]; then
    echo "FAIL: lintian reported errors or warnings"
    status=1
fi

dpkg-deb -x "$deb" "$work/root"
for entry in "$work"/root/usr/share/applications/*.desktop; do
    desktop-file-validate "$entry" || { echo "FAIL: $(basename "$entry")"; status=1; }
done
for metainfo in "$work"/root/usr/share/metainfo/*.metainfo.xml; do
    appstreamcli validate --no-net "$metainfo" || { echo "FAIL: $(basename "$metainfo")"; status=1; }
done
exit $status
