#!/usr/bin/env bash
# Sets everything up and runs the program against the stand-in recognition service.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ ! -f tests/service/main.ts ]; then
  echo "run: the stand-in recognition service (tests/service) is not there yet; building the front end only."
  npm run --silent build
  echo "run: serving dist/ on http://127.0.0.1:4173 (no service to sign in against yet)"
  exec npx vite preview --config vite.config.ts --host 127.0.0.1 --port 4173 --strictPort
fi
exec npx tsx tests/service/main.ts --run-program
