#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds each man page to its program: every option and command the program's --help lists is in
# the page, and man and lexgrog read the page without a warning.
# Exits 77, which CTest reports as skipped, where man or lexgrog is not installed.
# Usage: check-manpages.sh MAN_DIR PROGRAM...
set -euo pipefail
man_dir=$1
shift

for tool in man lexgrog; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

status=0
for program in "$@"; do
    name=$(basename "$program")
    page="$man_dir/$name.1"
    if [ ! -f "$page" ]; then
        echo "FAIL: $name has no man page"
        status=1
        continue
    fi
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "FAIL: $page: $warnings"
        status=1
    fi
    lexgrog "$page" >/dev/null || { echo "FAIL: lexgrog cannot read the NAME section of $page"; status=1; }

    # The page as text with roff's escaped hyphens plain, as the options are spelt in --help.
    text=$(sed 's/\\-/-/g' "$page")
    help=$("$program" --help)
    # Option lines: "  -h, --help  ..." and "  --text <TEXT>  ...".
    options=$(grep -E '^ +-' <<<"$help" | grep -oE '(^| )--?[a-z][a-z-]*' | tr -d ' ' | sort -u)
    for option in $options; do
        grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$text" ||
            { echo "FAIL: $name --help lists $option, its man page does not"; status=1; }
    done
    # Commands, where the program has them: the first word of each line under "Commands:".
    commands=$(sed -n '/^Commands:/,/^$/p' <<<"$help" | grep -E '^  [a-z]' | awk '{print $1}' || true)
    for command in $commands; do
        grep -qE "^\.B[IR]? $command( |\$)" <<<"$text" ||
            { echo "FAIL: $name --help lists the command $command, its man page does not"; status=1; }
    done
done
exit $status
