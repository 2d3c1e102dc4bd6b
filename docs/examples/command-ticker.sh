#!/bin/sh
# Shows a command's output on a running banner, run afresh for every pass.
#
# Usage: command-ticker.sh INSTANCE COMMAND [ARGUMENT ...]
#   command-ticker.sh default uptime -p
#   command-ticker.sh lobby sh -c 'curl -s http://localhost:8080/status'
# The output's line breaks show as blank cells; use /n in it for a gap as wide as the row.
set -eu
instance=$1
shift

while :; do
    # A text sent while the banner runs shows from the next pass on.
    vantrel-ctl --instance "$instance" text "$("$@" 2>&1)" || exit 0
    vantrel-ctl --instance "$instance" wait-pass || exit 0
done
