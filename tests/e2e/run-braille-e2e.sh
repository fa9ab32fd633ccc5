#!/usr/bin/env bash
# run-braille-e2e.sh PROGRAM
# The real program with a braille display: a brltty of our own with its virtual display
# driver, whose display this script reads and whose keys it presses, and the program on its
# own X display in a private mount namespace whose drive (a tmpfs under /mnt) holds a
# known tree. What the program says is read from its event log; the display shows what the
# screen shows at the cursor, whatever is said.
set -euo pipefail
program=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v brltty >/dev/null; then
  echo "SKIP (braille): brltty is not installed (scripts/install-deps installs it)"
  exit 77
fi
if [ "${HALVICOR_E2E_INNER:-}" != 1 ]; then
  if ! unshare -m true 2>/dev/null; then
    echo "SKIP (braille): no mount namespace here (needs root)"
    exit 77
  fi
  exec unshare -m env HALVICOR_E2E_INNER=1 bash "$0" "$@"
fi

tmp=$(mktemp -d)
drive=/mnt/halvicor-braille-$$
fail() {
  echo "FAIL (braille): $*" >&2
  [ -f "$tmp/events.log" ] && sed 's/^/  log: /' "$tmp/events.log" >&2
  [ -f "$tmp/display.txt" ] && sed 's/^/  display: /' "$tmp/display.txt" >&2
  exit 1
}
stop_brltty() {
  if [ -n "${brltty:-}" ]; then
    kill "$brltty" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$brltty" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$brltty" 2>/dev/null || true
    wait "$brltty" 2>/dev/null || true
    brltty=""
  fi
  [ -n "${display:-}" ] && { kill "$display" 2>/dev/null || true; wait "$display" 2>/dev/null || true; }
  display=""
  rm -f "/var/lib/BrlAPI/$number" "/var/lib/BrlAPI/.$number"
}
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  stop_brltty
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  umount "$drive" 2>/dev/null || true
  rmdir "$drive" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$drive"
mount -t tmpfs -o size=16m tmpfs "$drive"
mkdir -p "$drive/alpha" "$drive/beta"
printf 'RIFF' >"$drive/x.wav"
long="Track 07 - Moonlight Sonata, first movement, Adagio sostenuto.wav"
printf 'RIFF' >"$drive/$long"
cp "$(dirname "$program")"/{pic,efc,hrt2}.dat "$drive/alpha/"

# The server's BrlAPI socket: a number nobody uses, and a key of our own.
while :; do
  number=$((20000 + RANDOM % 40000))
  [ -e "/var/lib/BrlAPI/$number" ] || [ -e "/var/lib/BrlAPI/.$number" ] || break
done
head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$tmp/key"

# The virtual display: 40 cells; every text it is sent goes on a line of display.txt, and
# every line written to the FIFO keys is a key of the driver's protocol ("LnDn").
mkfifo "$tmp/keys"
start_brltty() {
  rm -f "$tmp/vr.sock"
  : >"$tmp/display.txt"
  brltty -n -e -q -f /dev/null -F /dev/null -W "$tmp" -U "$tmp" -b vr -d "server:$tmp/vr.sock" \
    -x no -s no -A "host=:$number,auth=keyfile:$tmp/key" -L "$tmp/brltty.log" >/dev/null 2>&1 &
  brltty=$!
  python3 - "$tmp/vr.sock" "$tmp/display.txt" "$tmp/keys" <<'PY' &
import os, re, select, socket, sys, time
path, shown, keys = sys.argv[1:]
s = socket.socket(socket.AF_UNIX)
for _ in range(200):
    try:
        s.connect(path)
        break
    except OSError:
        time.sleep(0.05)
else:
    sys.exit("no virtual display socket")
s.sendall(b"cells 40\n")
fifo = os.open(keys, os.O_RDWR | os.O_NONBLOCK)
buf, pending = b"", b""
def unquote(t):
    t = re.sub(r"\\[Xx]([0-9A-Fa-f]{2})", lambda m: chr(int(m.group(1), 16)), t)
    return t.replace('\\"', '"').replace("\\\\", "\\")
while True:
    r, _, _ = select.select([s, fifo], [], [], 0.1)
    if s in r:
        data = s.recv(4096)
        if not data:
            break
        buf += data
        while b"\n" in buf:
            line, buf = buf.split(b"\n", 1)
            m = re.match(r'Visual "(.*)"\r?$', line.decode("utf-8", "replace"))
            if m:
                with open(shown, "a") as f:
                    f.write(unquote(m.group(1)).rstrip(" ") + "\n")
    if fifo in r:
        pending += os.read(fifo, 4096)
        while b"\n" in pending:  # one command at a time: the driver reads one per turn
            line, pending = pending.split(b"\n", 1)
            s.sendall(line + b"\n")
            time.sleep(0.1)
PY
  display=$!
  for _ in $(seq 100); do [ -s "$tmp/display.txt" ] && return 0; sleep 0.1; done
  fail "brltty did not start: $(cat "$tmp/brltty.log" 2>/dev/null)"
}
start_brltty
press() { printf '%s\n' "$1" >"$tmp/keys"; }
# Waits until the display shows the text, at most 20 s.
expect_display() {
  for _ in $(seq 200); do
    [ "$(tail -n 1 "$tmp/display.txt")" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the display does not show '$1' (it shows '$(tail -n 1 "$tmp/display.txt")')"
}

exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
xvfb=$!
read -r -t 20 dispnum <&3 || fail "Xvfb did not start"
export DISPLAY=":$dispnum"

log="$tmp/events.log"
: >"$log"
mkdir -p "$tmp/t"
export HALVICOR_EVENT_LOG="$log" SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$tmp/config" TMPDIR="$tmp/t"
export BRLAPI_HOST=":$number" BRLAPI_AUTH="$tmp/key"
export LSAN_OPTIONS="suppressions=$here/../../scripts/lsan.supp:print_suppressions=0"
(cd "$drive/alpha" && exec "$program") >"$tmp/out.txt" 2>&1 &
app=$!

seen=0
expect_next() {
  local want=$1 n
  for _ in $(seq 200); do
    n=$(tail -n +"$((seen + 1))" "$log" | grep -nxF -m1 -- "$want" | cut -d: -f1) || true
    [ -n "$n" ] && { seen=$((seen + n)); return 0; }
    kill -0 "$app" 2>/dev/null || fail "the program ended early: $(cat "$tmp/out.txt")"
    sleep 0.1
  done
  fail "no new log line '$want'"
}
key() { xdotool mousemove 640 512 key "$1"; }

TAB=$'\t'
# At start the title is said, and the display shows the list's first entry: the drive's
# root has no "..".
expect_next "speak${TAB}2${TAB}Halvicor for blinds"
expect_display "alpha"
expect_next "braille${TAB}alpha"

# The entry said again: the display, unchanged, is not written again.
key ctrl
expect_next "speak${TAB}0${TAB}alpha"
expect_display "alpha"

# Into a folder and back: nothing is said, the display shows the new current entry.
key Return
expect_next "braille${TAB}.."
expect_display ".."
key Return
expect_next "braille${TAB}alpha"
expect_display "alpha"

# The help menu shows its line, and Esc the list's entry again.
key F1
expect_next "speak${TAB}2${TAB}help menu arrow up and down escape exit."
expect_display "Move - arrow, enter"
key Escape
expect_display "alpha"

# The display's line down does what Down does; a long name pans a word at a time.
press LnDn
expect_next "speak${TAB}0${TAB}beta"
expect_display "beta"
press LnDn
expect_next "speak${TAB}0${TAB}$long"
expect_display "Track 07 - Moonlight Sonata, first"
expect_next "braille${TAB}$long"
press FWinRt
expect_display "movement, Adagio sostenuto.wav"
press FWinLt
expect_display "Track 07 - Moonlight Sonata, first"

# Its escape asks what Esc asks; the question and its choice are shown.
press KEY_ESCAPE
expect_next "speak${TAB}2${TAB}Exit program? no "
expect_display "EXIT ? NO"
press "Route 1" # Enter with no chosen: back to the list
expect_display "Track 07 - Moonlight Sonata, first"
press LnUp
expect_next "speak${TAB}0${TAB}beta"
expect_display "beta"

# brltty restarted: the next change reaches the display again.
stop_brltty
key Down # said while the server is away
expect_next "speak${TAB}0${TAB}$long"
start_brltty
key Down
expect_next "speak${TAB}0${TAB}x.wav"
expect_display "x.wav"
expect_next "braille${TAB}x.wav"
# Up says the name with its dashes and dots as blanks; the display shows it as it is.
press LnUp
expect_next "speak${TAB}0${TAB}Track 07   Moonlight Sonata, first movement, Adagio sostenuto wav"
expect_display "Track 07 - Moonlight Sonata, first"

kill -TERM "$app"
rc=0
wait "$app" || rc=$?
app=""
[ "$rc" = 0 ] || fail "the program exited with $rc: $(cat "$tmp/out.txt")"
grep -qi braille "$tmp/out.txt" && fail "the program complained: $(cat "$tmp/out.txt")"
echo "PASS (braille)"
