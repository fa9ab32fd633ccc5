#!/usr/bin/env bash
# run-install-e2e.sh SCENARIO SOURCE_DIR BUILD_DIR
# Installs the build into a temporary home with make, starts the installed uninstaller
# on its own X display from another folder, and answers it: "uninstall" presses Enter
# and expects the home as it was except the program folder with config.ini and the
# registry value; "cancel" presses Esc and expects everything still there. Without the
# registry's Path and started from ~/notes, a folder of the user's look-alike files:
# "nopath" cleans the uninstaller's own folder and leaves ~/notes; "lookalikes" starts a
# copy of the uninstaller that lies in ~/notes, which holds no installation: nothing is
# removed and the status is 1. "held" keeps Return down in another window while the
# uninstaller opens: nothing happens until Return is let go and pressed again.
set -euo pipefail
scenario=$1
src=$(readlink -f "$2")
build=$(readlink -f "$3")
here=$(cd "$(dirname "$0")" && pwd)

# In a private mount namespace (root, as in CI) a file can be made that cannot be
# removed; elsewhere the run goes on without it.
if [ "${HALVICOR_E2E_INNER:-}" != 1 ] && unshare -m true 2>/dev/null; then
  exec unshare -m env HALVICOR_E2E_INNER=1 bash "$0" "$@"
fi
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || {
  echo "SKIP ($scenario): needs Xvfb and xdotool"
  exit 77
}

fail() { echo "FAIL ($scenario): $*" >&2; [ -f "${log:-}" ] && sed 's/^/  log: /' "$log" >&2; exit 1; }

tmp=$(mktemp -d)
busy=()
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${other:-}" ] && kill "$other" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  for b in "${busy[@]}"; do umount "$b" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# A home of its own, its desktop named by user-dirs.dirs as a localised one would be.
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data" XDG_CONFIG_HOME="$tmp/home/config"
unset XDG_DESKTOP_DIR MAKEFLAGS MFLAGS MAKELEVEL DESTDIR
mkdir -p "$HOME/Pulpit" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME" "$HOME/programs"
echo 'XDG_DESKTOP_DIR="$HOME/Pulpit"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
touch "$HOME/notes.txt"
prefix="$HOME/programs/Halvicor 2"
snapshot() { (cd "$HOME" && find . | LC_ALL=C sort); }
before=$(snapshot)

make -s --no-print-directory -C "$src" install-build BUILD="$build" PREFIX="$prefix" \
  >"$tmp/install.txt" 2>&1 || fail "make install failed: $(cat "$tmp/install.txt")"

group="$XDG_DATA_HOME/applications/halvicor2"
shortcut="$HOME/Pulpit/halvicor 2.desktop"
for f in "$prefix/halvicor2" "$prefix/uninstaller" "$prefix/ReadMe.txt" "$prefix/efc.dat" \
  "$prefix/hrt2.dat" "$prefix/pic.dat" \
  "$group/halvicor2.desktop" "$group/uninstaller.desktop" "$shortcut"; do
  [ -f "$f" ] || fail "not installed: $f"
done
[ -x "$prefix/uninstaller" ] || fail "the uninstaller is not executable"
[ "$(cat "$XDG_CONFIG_HOME/Tovimark/halvicor2/Path")" = "$prefix" ] ||
  fail "registry Path is not the program folder"
grep -qxF "Path=$prefix" "$group/uninstaller.desktop" || fail "uninstaller.desktop has no Path="
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$group/halvicor2.desktop" "$group/uninstaller.desktop" "$shortcut" ||
    fail "desktop-file-validate"
fi
echo "settings" >"$prefix/config.ini" # as the converter leaves it

case "$scenario" in
nopath | lookalikes)
  rm "$XDG_CONFIG_HOME/Tovimark/halvicor2/Path"
  mkdir "$HOME/notes"
  for f in README.TXT readme.txt PIC.DAT hrt2.DAT Uninstaller HALVICOR2 EFC.DAT; do
    echo mine >"$HOME/notes/$f"
  done
  ;;
esac
start="$prefix/uninstaller"
if [ "$scenario" = lookalikes ]; then
  cp "$prefix/uninstaller" "$HOME/notes/uninstaller"
  start="$HOME/notes/uninstaller"
fi
installed=$(snapshot)

if [ "$scenario" = uninstall ] && [ "${HALVICOR_E2E_INNER:-}" = 1 ]; then
  # Files that exist but cannot be removed: mount points.
  touch "$prefix/LAME.EXE"
  mkdir "$group/sub"
  touch "$group/sub/busy"
  for b in "$prefix/LAME.EXE" "$group/sub/busy"; do
    mount --bind /dev/null "$b" && busy+=("$b")
  done
fi

exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
xvfb=$!
read -r -t 20 dispnum <&3 || fail "Xvfb did not start"
export DISPLAY=":$dispnum"

log="$tmp/events.log"
: >"$log"
export HALVICOR_EVENT_LOG="$log" SDL_AUDIODRIVER=dummy
export LSAN_OPTIONS="suppressions=$here/../../scripts/lsan.supp:print_suppressions=0"
if [ "$scenario" = held ]; then
  # Return goes down in another window, as when the uninstaller is started with it.
  xlogo -geometry 100x100+0+0 2>/dev/null &
  other=$!
  owid=$(timeout 20 xdotool search --sync --onlyvisible --class xlogo | head -n 1) || fail "no xlogo window"
  xdotool mousemove --window "$owid" 50 50 keydown Return
fi
# Started from elsewhere: the folder to clean comes from the registry (or is its own).
from="$tmp"
case "$scenario" in nopath | lookalikes) from="$HOME/notes" ;; esac
(cd "$from" && exec "$start") >"$tmp/out.txt" 2>&1 &
app=$!

wid=$(timeout 20 xdotool search --sync --name '^Halvicor2 - Uninstaller$' | head -n 1) ||
  fail "no window: $(cat "$tmp/out.txt")"
geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
[ "$geometry" = 600x440 ] || fail "window is $geometry, not 600x440"
grep -qxF "sound	opening" "$log" || fail "no opening sound"
sleep 0.3

case "$scenario" in
uninstall | nopath | lookalikes) xdotool mousemove --window "$wid" 100 100 key Return ;;
cancel) xdotool mousemove --window "$wid" 100 100 key Escape ;;
held)
  # The held key's events reach the uninstaller's window, the first looking like a press.
  xdotool mousemove --window "$wid" 100 100
  sleep 1.5
  kill -0 "$app" 2>/dev/null || fail "the uninstaller ended while Return was held"
  xdotool keyup Return
  sleep 0.5
  kill -0 "$app" 2>/dev/null || fail "the uninstaller ended when Return was let go"
  grep -q "^step" "$log" && fail "a held Return started the removal"
  [ "$(snapshot)" = "$installed" ] || fail "something changed while Return was held"
  xdotool key Return
  ;;
*) fail "unknown scenario" ;;
esac

rc=0
timeout 30 tail --pid="$app" -f /dev/null || fail "the uninstaller did not end"
wait "$app" || rc=$?
app=""

TAB=$'\t'
case "$scenario" in
uninstall | nopath | held)
  [ "$rc" = 0 ] || fail "exit status $rc, not 0: $(cat "$tmp/out.txt")"
  grep -qxF "step${TAB}5${TAB}Removing halvicor2.desktop" "$log" || fail "no step 2"
  grep -qxF "step${TAB}15${TAB}Removing $group" "$log" || fail "no group step"
  grep -qxF "step${TAB}50${TAB}Removing uninstaller" "$log" || fail "no self-removal step"
  grep -qxF "step${TAB}50${TAB}Removing efc.dat" "$log" || fail "no efc.dat step"
  [ "$(tail -n 2 "$log" | head -n 1)" = "step${TAB}50${TAB}Removing ReadMe.txt" ] ||
    fail "the last step is not ReadMe.txt"
  [ "$(tail -n 1 "$log")" = "exit${TAB}0" ] || fail "no exit line"
  if [ ${#busy[@]} = 2 ]; then
    grep -qxF "step${TAB}50${TAB}Removing LAME.EXE" "$log" || fail "LAME.EXE not reported"
    [ -e "$group/sub/busy" ] || fail "the group's busy file went"
    umount "${busy[@]}" && busy=()
    rm -rf "$prefix/LAME.EXE" "$group"
  fi
  [ "$(cat "$prefix/config.ini")" = settings ] || fail "config.ini is gone"
  # The home as before, but for what stays: the program folder with config.ini, the
  # registry key (with its value, when there was one) and the user's look-alikes.
  stays=("./programs/Halvicor 2" "./programs/Halvicor 2/config.ini" ./config/Tovimark
    ./config/Tovimark/halvicor2)
  if [ "$scenario" = nopath ]; then
    stays+=(./notes)
    for f in README.TXT readme.txt PIC.DAT hrt2.DAT Uninstaller HALVICOR2 EFC.DAT; do
      stays+=("./notes/$f")
      [ "$(cat "$HOME/notes/$f")" = mine ] || fail "notes/$f changed"
    done
  else
    stays+=(./config/Tovimark/halvicor2/Path)
  fi
  want=$(printf '%s\n' "$before" "${stays[@]}" | LC_ALL=C sort)
  [ "$(snapshot)" = "$want" ] || fail "the home differs: $(diff <(echo "$want") <(snapshot))"
  ;;
cancel)
  [ "$rc" = 1 ] || fail "exit status $rc, not 1: $(cat "$tmp/out.txt")"
  [ "$(tail -n 2 "$log")" = "sound${TAB}cancel"$'\n'"exit${TAB}1" ] || fail "no cancel, exit 1"
  grep -q "^step" "$log" && fail "a step ran"
  [ "$(snapshot)" = "$installed" ] || fail "something changed: $(diff <(echo "$installed") <(snapshot))"
  ;;
lookalikes)
  [ "$rc" = 1 ] || fail "exit status $rc, not 1: $(cat "$tmp/out.txt")"
  [ "$(tail -n 3 "$log")" = "message${TAB}Halvicor 2 was not found here."$'\n'"sound${TAB}notfound"$'\n'"exit${TAB}1" ] ||
    fail "no message, exit 1"
  grep -q "^step" "$log" && fail "a step ran"
  [ "$(snapshot)" = "$installed" ] || fail "something changed: $(diff <(echo "$installed") <(snapshot))"
  ;;
esac
echo "e2e install $scenario: passed"
