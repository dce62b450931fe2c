#!/bin/sh
# Installs the browser test's npm packages (playwright-core, exactly as tests/web/package-lock.json
# names it) into tests/web/node_modules. The browser is Debian's chromium (scripts/install-deps.sh
# --tests); no browser is downloaded. Run before ctest, where the network is still reachable.
set -eu
cd "$(dirname "$0")/../tests/web"
if ! command -v npm >/dev/null 2>&1; then
    echo "web-test-deps.sh: npm is missing; the browser test will be skipped" >&2
    exit 0
fi
# Already as the lock file has it: nothing to fetch (so a machine without a registry still runs it).
if [ -d node_modules/playwright-core ] && node -e "process.exit(require('./node_modules/playwright-core/package.json').version === require('./package-lock.json').packages['node_modules/playwright-core'].version ? 0 : 1)" 2>/dev/null; then
    exit 0
fi
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts
