#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The browser test: Debian's chromium, headless, driven by playwright-core from npm. Installs the
# browser and node where they are missing, and playwright-core with npm ci where node_modules is.
# Exits 77 (skipped) only where no browser can be installed.
# Environment: VANTREL_PROGRAM and VANTREL_GLYPH_DIR, the banner to start and its glyphs, or
# VANTREL_WEB_URL and VANTREL_WEB_TOKEN, a banner already serving; CHROMIUM, SHOT_DIR (page.test.mjs).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
chromium=${CHROMIUM:-/usr/bin/chromium}

if [ ! -x "$chromium" ] || ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    "$here/../../../scripts/install-deps" chromium nodejs npm >&2 || true
fi
if [ ! -x "$chromium" ]; then
    echo "browser test skipped: no chromium at $chromium, and it could not be installed"
    exit 77
fi
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "browser test: node and npm are missing and could not be installed" >&2
    exit 1
fi
if [ ! -d "$here/node_modules/playwright-core" ]; then
    (cd "$here" && npm ci --no-audit --no-fund --loglevel=error) >&2 || {
        echo "browser test: npm ci could not install playwright-core" >&2
        exit 1
    }
fi
export CHROMIUM=$chromium
exec node "$here/page.test.mjs"
