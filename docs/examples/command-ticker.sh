#!/bin/sh
# Shows a command's output on a banner, run afresh shortly before every pass ends, so that each
# pass shows output made just before it began. The pass under way is never cut: the banner takes
# the new text when it prepares the next pass. A banner that is stopped, not started yet or
# restarting is waited for; the script ends only when interrupted.
#
# Usage: command-ticker.sh INSTANCE COMMAND [ARGUMENT ...]
#   command-ticker.sh default uptime -p
#   command-ticker.sh lobby sh -c 'curl -s http://localhost:8080/status'
# LEAD_MS (default 2000) is how long before a pass ends the command runs: more than it takes.
# vantrel-feed --command does the same, and can join web feeds and MQTT messages to it.
set -u
instance=$1
shift
lead=${LEAD_MS:-2000}

while :; do
    # 0: the pass has at least LEAD_MS to run. 1: the banner stopped, or is not running;
    # 3: there is no banner of that name. Either way, try again shortly.
    if vantrel-ctl --instance "$instance" wait-pass --before "$lead" 2>/dev/null; then
        # --literal: the output's slashes are text, not the banner's /n, /d and /t.
        vantrel-ctl --instance "$instance" next-text --literal -- "$("$@" 2>&1)" || sleep 1
    else
        # Stopped: the text waits for the next Start. Gone: it is handed to the banner that comes.
        vantrel-ctl --instance "$instance" next-text --literal -- "$("$@" 2>&1)" >/dev/null 2>&1 ||
            sleep 1
        vantrel-ctl --instance "$instance" status 2>/dev/null | grep -q '"running":true' || sleep 1
    fi
done
