#!/usr/bin/env bash
# Builds the browser version and serves it on this machine only; Ctrl-C stops the server.
# Usage: bash tools/serve-web.sh [port]   (default 8016)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8016}

bash tools/build-web.sh
echo "Open http://127.0.0.1:$port/  (add #t=31.5 to start 31.5 s in)"
exec /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web/site
