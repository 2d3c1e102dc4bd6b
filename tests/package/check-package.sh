#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package with scripts/package into a folder of its own and holds it to what a
# distribution checks: lintian with no errors and no warnings (its infos are printed), and the
# menu entry and the software-centre metadata the package installs. Then to what a user reads and
# copies from it: the README speaks of installed paths that are there, the examples are all
# installed, and the autostart example, launched as a desktop launches it (GLib's gio) in a fresh
# home folder, makes its text file and starts the program in the installed glyph set.
# Exits 77, which CTest reports as skipped, where the tools are not installed.
# Usage: check-package.sh SOURCE_DIR
set -euo pipefail
source_dir=$1

missing=()
for tool in dpkg-buildpackage dpkg-checkbuilddeps dh lintian desktop-file-validate appstreamcli gio; do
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

doc="$work/root/usr/share/doc/vantrel"
# debhelper compresses documents of more than 4 kB.
readme=
for candidate in "$doc/README.md" "$doc/README.md.gz"; do
    [ -f "$candidate" ] && readme=$candidate
done
if [ -z "$readme" ]; then
    echo "FAIL: no /usr/share/doc/vantrel/README.md"
    status=1
else
    zcat -f "$readme" >"$work/README.md"
    if grep -n -e 'build/' -e 'scripts/' "$work/README.md"; then
        echo "FAIL: the installed README speaks of the source tree (above)"
        status=1
    fi
    grep -q '/usr/share/vantrel/glyphs/led-amber' "$work/README.md" ||
        { echo "FAIL: the installed README does not name the installed glyph set"; status=1; }
    while read -r path; do
        [ -e "$work/root$path" ] || { echo "FAIL: the installed README names $path, not in the package"; status=1; }
    done < <(grep -o '/usr/[^][ `"()<>]*' "$work/README.md" | sed 's/[.,;:]*$//' | sort -u)
fi

for example in "$source_dir"/docs/examples/*; do
    name=$(basename "$example")
    if [ ! -f "$doc/examples/$name" ]; then
        echo "FAIL: examples/$name is not installed"
        status=1
    elif [ -x "$example" ] && [ ! -x "$doc/examples/$name" ]; then
        echo "FAIL: examples/$name is installed without its executable bit"
        status=1
    fi
done

# The autostart example as a desktop starts it, with a stand-in vantrel that writes down its
# arguments (a file renamed into place, so that a half-written one is never read); the home folder
# has a space in its name to catch quoting that only works without.
ticker_entry="$doc/examples/vantrel-ticker.desktop"
if [ -f "$ticker_entry" ]; then
    desktop-file-validate "$ticker_entry" || { echo "FAIL: examples/vantrel-ticker.desktop"; status=1; }
    mkdir -p "$work/stub" "$work/fresh home"
    cat >"$work/stub/vantrel" <<'STUB'
#!/bin/sh
printf '%s\n' "$@" >"$STUB_ARGS.new" && mv "$STUB_ARGS.new" "$STUB_ARGS"
STUB
    chmod +x "$work/stub/vantrel"
    home="$work/fresh home"
    ticker="$home/.local/share/vantrel/ticker.txt"
    launch_ticker() {
        rm -f "$work/args"
        env -i PATH="$work/stub:/usr/bin:/bin" HOME="$home" STUB_ARGS="$work/args" gio launch "$ticker_entry" ||
            return 1
        for _ in $(seq 100); do
            [ -f "$work/args" ] && return 0
            sleep 0.1
        done
        return 1
    }
    if ! launch_ticker; then
        echo "FAIL: the autostart example did not start vantrel"
        status=1
    else
        mapfile -t args <"$work/args"
        folder=
        text=
        for ((i = 0; i < ${#args[@]}; i++)); do
            [ "${args[i]}" = --picture-folder ] && folder=${args[i + 1]:-}
            [[ "${args[i]}" = --text=* ]] && text=${args[i]#--text=}
        done
        [ -n "$text" ] && [ "$text" = "$(cat "$ticker" 2>/dev/null)" ] ||
            { echo "FAIL: the autostart example shows '$text', not the text of its own file"; status=1; }
        if [ -z "$folder" ] || [ ! -f "$work/root$folder/space.bmp" ]; then
            echo "FAIL: the autostart example draws from '$folder', not a glyph set the package installs"
            status=1
        fi
        # A text file that is there already is the user's: left as it is.
        if [ ! -s "$ticker" ]; then
            echo "FAIL: the autostart example did not make its text file"
            status=1
        elif ! printf 'My own text' >"$ticker" || ! launch_ticker; then
            echo "FAIL: the autostart example did not start vantrel a second time"
            status=1
        elif [ "$(cat "$ticker")" != 'My own text' ]; then
            echo "FAIL: the autostart example changed the text file that was there"
            status=1
        elif ! grep -qx -- '--text=My own text' "$work/args"; then
            echo "FAIL: the autostart example does not show the text written into its file"
            status=1
        fi
    fi
fi
exit $status
