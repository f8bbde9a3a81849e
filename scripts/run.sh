#!/usr/bin/env bash
# Sets everything up and runs the program against the stand-in recognition service: builds the
# front end for the stand-in's address, starts the stand-in, and serves the front end locally in
# the browser form. Ports can be changed with SERVICE_PORT, SERVICE_HTTPS_PORT and PAGE_PORT.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

service_port=${SERVICE_PORT:-8787}
service_https_port=${SERVICE_HTTPS_PORT:-8788}
page_port=${PAGE_PORT:-4173}
service_origin="http://127.0.0.1:${service_port}"

echo "run: building the front end for ${service_origin}"
SERVICE_ORIGIN="$service_origin" npm run --silent build

npx tsx tests/service/main.ts --http-port "$service_port" --https-port "$service_https_port" &
service_pid=$!
page_pid=""
stop_all() {
  for pid in $page_pid $service_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# Wait until the stand-in listens (or give up when it has ended).
until (exec 3<>"/dev/tcp/127.0.0.1/${service_port}") 2>/dev/null; do
  if ! kill -0 "$service_pid" 2>/dev/null; then
    echo "run: the stand-in service did not start (is port ${service_port} in use?)" >&2
    exit 1
  fi
  sleep 0.2
done

cat <<TEXT

澄禾显微AI runs in the browser form against the local stand-in recognition service.
  Open:     http://127.0.0.1:${page_port}
  Sign in:  type any 11-digit mobile number beginning with 1 (e.g. 13800000000) and press
            "获取验证码"; the stand-in prints the six-digit code on this console
            ("[短信] 发送至 … 的验证码：…"). Enter it, tick "我已阅读并同意" and press "登录".
            A number without an account is registered at its first sign-in.
  Stop:     Ctrl+C (all state of the stand-in lives in memory and ends with it).

TEXT
npx vite preview --config vite.config.ts --host 127.0.0.1 --port "$page_port" --strictPort &
page_pid=$!
# Runs until Ctrl+C or until either process ends.
wait -n "$service_pid" "$page_pid" || true
