#!/bin/sh
# Feeds a banner from a list of lines, one line a pass: each line is written to the banner's file
# as soon as a pass ends, so the file is never seen half-written (a temporary file in the same
# folder, then a rename over the old one).
#
# Usage: feed-file.sh LINES-FILE [INSTANCE]
# The banner must be running from the ticker file, e.g. started with
#   vantrel --file ~/.local/share/vantrel/ticker.txt --start --instance ticker
set -eu
lines=$1
instance=${2:-ticker}
ticker=${TICKER_FILE:-$HOME/.local/share/vantrel/ticker.txt}

while :; do
    while IFS= read -r line; do
        tmp=$(mktemp "$ticker.XXXXXX")
        printf '%s' "$line" >"$tmp"
        mv -f "$tmp" "$ticker"
        # The pass now running was prepared before the rename; the next one reads the new line.
        # A banner that stops (or is closed) ends the feeder.
        vantrel-ctl --instance "$instance" wait-pass || exit 0
    done <"$lines"
done
