#!/bin/sh
# Feeds a banner from a list of lines, one line a pass: each line is handed over shortly before a
# pass ends, and the banner shows it from the next pass, which is never cut short. The lines are
# shown as they are: /n, /d and /t in them are text.
#
# Usage: feed-file.sh LINES-FILE [INSTANCE]
# LEAD_MS (default 500) is how long before a pass ends the next line goes over.
# A banner that stops (or is closed) ends the feeder.
set -eu
lines=$1
instance=${2:-ticker}
lead=${LEAD_MS:-500}

while :; do
    while IFS= read -r line; do
        vantrel-ctl --instance "$instance" wait-pass --before "$lead" || exit 0
        vantrel-ctl --instance "$instance" next-text --literal -- "$line" || exit 0
    done <"$lines"
done
