#!/usr/bin/env bash
# Sets everything up and runs the desktop program against the stand-in recognition service:
# builds the program (with the front end compiled in) for the stand-in's address, starts the
# stand-in, and starts the program. Ports can be changed with SERVICE_PORT and
# SERVICE_HTTPS_PORT; the build folder with SHELL_BUILD_DIR (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'TEXT'
run: no display. The program is a desktop window (GTK); on a machine without a display run it
under a virtual X server, for example:
    xvfb-run -a -s "-screen 0 1600x1200x24" bash scripts/run.sh
(with x11vnc on that display, or xwd -root -display <display>, you can look at it).
TEXT
  exit 2
fi

bash scripts/setup.sh

service_port=${SERVICE_PORT:-8787}
service_https_port=${SERVICE_HTTPS_PORT:-8788}
service_origin="http://127.0.0.1:${service_port}"
build=${SHELL_BUILD_DIR:-build}

echo "run: building the program for ${service_origin}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHELL_SERVICE_ORIGIN="$service_origin" \
  -DSHELL_UPDATE_ORIGIN="https://127.0.0.1:${service_https_port}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target velmoc-w >/dev/null

# The stand-in's console (with the text-message codes) goes to a file that is shown here.
log=$(mktemp)
node_modules/.bin/tsx tests/service/main.ts --http-port "$service_port" --https-port "$service_https_port" \
  >"$log" 2>&1 &
service_pid=$!
tail -n +1 -f "$log" &
tail_pid=$!
program_pid=""
stop_all() {
  for pid in $program_pid $service_pid $tail_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -f "$log"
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

澄禾显微AI runs as a desktop program against the local stand-in recognition service.
  Sign in:  type any 11-digit mobile number beginning with 1 (e.g. 13800000000) and press
            "获取验证码"; the stand-in prints the six-digit code on this console
            ("[短信] 发送至 … 的验证码：…"). Enter it, tick "我已阅读并同意" and press "登录".
            A number without an account is registered at its first sign-in.
  Stop:     close the window, or Ctrl+C (the stand-in keeps all state in memory).

TEXT
# The update checks go to the stand-in's HTTPS port, whose certificate is made at its start.
for _ in $(seq 50); do grep -q '(certificate ' "$log" && break; sleep 0.1; done
certificate=$(sed -n 's/.*(certificate \(.*\))$/\1/p' "$log" | head -1)
SSL_CERT_FILE=${certificate:-${SSL_CERT_FILE:-}} "$build/src/lib/velmoc-w" &
program_pid=$!
# Runs until the window is closed, Ctrl+C, or the stand-in ends.
wait -n "$service_pid" "$program_pid" || true
