#!/usr/bin/env bash
# clean-roots.sh SOURCE_DIR PACKAGE_DIR
# The source package in PACKAGE_DIR as Debian's build daemons and a new user's machine
# meet it, each in a clean `debootstrap --variant=minbase` root of Debian 12 (bookworm)
# from the mirror this machine's apt uses:
#   build  a root with only build-essential and the Build-Depends (scripts/install-deps
#          build, so its reading of debian/control is tried too) builds the .dsc as an
#          ordinary user;
#   run    another root takes the .deb it made with `apt-get install
#          --no-install-recommends`, and the program starts there under Xvfb as an ordinary
#          user: the title is spoken (event log), F1 draws the help picture, a WAV file is
#          converted to MP3 and back.
# The roots are kept between runs in HALVICOR_TEST_ROOTS (/var/cache/halvicor2-test-roots),
# each under a key made of the package lists it was made from (the mirror's indexes, the
# packages installed); a build of the same .dsc in the same root is kept too. Each run
# works on overlays of them, in a private mount namespace, and leaves them as they were.
set -euo pipefail
src=$(readlink -f "$1")
pkgdir=$(readlink -f "$2")
suite=bookworm
cache=${HALVICOR_TEST_ROOTS:-/var/cache/halvicor2-test-roots}
recipe=1 # raise when a root is made differently

skip() { echo "SKIP (clean roots): $*"; exit 77; }
if [ "${HALVICOR_ROOTS_INNER:-}" != 1 ]; then
  [ "$(id -u)" = 0 ] || skip "needs root, as in CI (debootstrap, chroot, mounts)"
  for tool in debootstrap chroot unshare Xvfb xdotool import python3; do
    command -v "$tool" >/dev/null || skip "needs $tool (scripts/install-deps tests)"
  done
  exec unshare --mount --propagation private env HALVICOR_ROOTS_INNER=1 bash "$0" "$@"
fi

started=$(date +%s)
say() { echo "[$(($(date +%s) - started)) s] $*" >&2; }
fail() { echo "FAIL (clean roots): $*" >&2; exit 1; }
work=$(mktemp -d /tmp/halvicor-roots.XXXXXX)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  # The mounts end with the namespace; the overlays' upper layers are in $work.
  umount -R "$work"/*/merged 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
dsc=$pkgdir/halvicor2_${version#*:}.dsc
[ -f "$dsc" ] || fail "no $dsc (the build step failed?)"

# One run at a time: another waits for the roots this one makes.
mkdir -p "$cache"
exec 9>"$cache/lock"
flock -w 2400 9 || fail "the roots stay locked by another run"

# --- The mirror and the root's apt settings, as this machine's apt has them. ---
# Each Debian source of this release: "URI SUITE COMPONENTS", from the one-line and the
# deb822 lists.
host_sources() {
  {
    [ -f /etc/apt/sources.list ] &&
      sed -n 's/^[[:space:]]*deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?//p' /etc/apt/sources.list
    for f in /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?//p' "$f"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk 'BEGIN { RS = ""; FS = "\n" }
        { types = uris = suites = comps = ""; on = 1
          for (i = 1; i <= NF; i++) {
            if ($i ~ /^Types:/) types = substr($i, 7)
            if ($i ~ /^URIs:/) uris = substr($i, 6)
            if ($i ~ /^Suites:/) suites = substr($i, 8)
            if ($i ~ /^Components:/) comps = substr($i, 12)
            if ($i ~ /^Enabled: *no/) on = 0
          }
          if (!on || types !~ /(^| )deb( |$)/) next
          n = split(uris, u, " "); m = split(suites, s, " ")
          for (a = 1; a <= n; a++) for (b = 1; b <= m; b++) print u[a], s[b], comps }' "$f"
    done
  } | awk -v suite="$suite" '$2 ~ "^" suite "([-/]|$)" { $1 = $1; print }'
}
sources=$(host_sources | awk '!seen[$0]++')
[ -n "$sources" ] || sources="http://deb.debian.org/debian $suite main"
mirror=$(awk -v suite="$suite" '$2 == suite { print $1; exit }' <<<"$sources")
[ -n "$mirror" ] || fail "no source of $suite itself among: $sources"
# The settings that let this machine reach its mirror: proxies, and the checks of the
# indexes' dates that a fixed snapshot of the archive cannot pass.
apt_settings=$(apt-config dump | grep -E '^Acquire::(https?::Proxy|Check-Valid-Until|Check-Date) ' || true)
# The state of the mirror's indexes as this machine last read them.
lists_state=$(cat /var/lib/apt/lists/*Release 2>/dev/null | sha256sum | cut -c1-16)

key() { printf '%s\n' "$@" | sha256sum | cut -c1-16; }
mount_root_fs() { # ROOT: what programs in a root expect
  mount -t proc proc "$1/proc"
  mount -t tmpfs -o mode=1777 tmpfs "$1/tmp"
  mkdir -p "$1/dev/shm"
  mount -t tmpfs -o mode=1777 tmpfs "$1/dev/shm"
}
in_root() { # ROOT COMMAND...: as root, with a plain environment
  local root=$1
  shift
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
# made_root KIND KEY MAKER [ARG...]: the cached root KIND-KEY, made by MAKER DIR ARG...
# when it is not there; roots of the same kind under other keys are removed.
made_root() {
  local kind=$1 key=$2 maker=$3
  shift 3
  local root=$cache/$kind-$key
  if [ ! -d "$root" ]; then
    say "making the $kind root $key"
    for old in "$cache/$kind"-*; do [ -e "$old" ] && rm -rf "$old"; done
    local new=$cache/.new-$kind
    rm -rf "$new"
    "$maker" "$new" "$@" >"$work/$kind-root.log" 2>&1 ||
      fail "cannot make the $kind root: $(tail -n 30 "$work/$kind-root.log")"
    mv "$new" "$root"
  fi
  echo "$root"
}
# overlay ROOT NAME: a writable view of ROOT at $work/NAME/merged; ROOT stays as it is.
overlay() {
  local layer=$work/$2
  mkdir -p "$layer/upper" "$layer/work" "$layer/merged"
  mount -t overlay overlay -o "lowerdir=$1,upperdir=$layer/upper,workdir=$layer/work" \
    "$layer/merged"
  mount_root_fs "$layer/merged"
  echo "$layer/merged"
}

make_base() { # DIR: debootstrap's minimal root, with this machine's sources
  debootstrap --variant=minbase "$suite" "$1" "$mirror"
  awk '{ uri = $1; suite = $2; $1 = $2 = ""; sub(/^ +/, ""); print "deb", uri, suite, $0 }' \
    <<<"$sources" >"$1/etc/apt/sources.list"
  [ -z "$apt_settings" ] || printf '%s\n' "$apt_settings" >"$1/etc/apt/apt.conf.d/90host"
  # No service starts inside a root.
  printf '#!/bin/sh\nexit 101\n' >"$1/usr/sbin/policy-rc.d"
  chmod 755 "$1/usr/sbin/policy-rc.d"
  mount_root_fs "$1"
  in_root "$1" apt-get update -q
  in_root "$1" apt-get clean
  umount "$1/dev/shm" "$1/tmp" "$1/proc"
}
make_derived() { # DIR BASE SETUP...: a copy of BASE, then SETUP DIR in it
  local dir=$1 base=$2
  shift 2
  cp -a "$base" "$dir"
  mount_root_fs "$dir"
  # The archive may have moved on since the base was made.
  in_root "$dir" apt-get update -q
  "$@" "$dir"
  in_root "$dir" apt-get clean
  umount "$dir/dev/shm" "$dir/tmp" "$dir/proc"
}
builder_uid=2000 # the build's ordinary user, in the build root
tester_uid=2001  # the user who runs the program, in the run root
setup_build() {
  in_root "$1" apt-get install -y -q --no-install-recommends "${build_packages[@]}"
  in_root "$1" useradd --uid "$builder_uid" --user-group --home-dir /build --no-create-home builder
}
setup_run() {
  cp "$built_deb" "$1/tmp/halvicor2.deb"
  in_root "$1" apt-get install -y -q --no-install-recommends /tmp/halvicor2.deb
  # Only what its dependencies brought stays; each run installs the package itself.
  in_root "$1" dpkg --purge halvicor2
}

base=$(made_root base "$(key "$recipe" "$suite" minbase "$sources" "$apt_settings" "$lists_state")" \
  make_base)
say "base root: $base"

# --- Build: the .dsc in a root with build-essential and the Build-Depends alone. ---
mapfile -t build_packages < <(bash "$src/scripts/install-deps" --print build)
build_root=$(made_root build "$(key "$base" "${build_packages[@]}")" make_derived "$base" setup_build)
say "build root: $build_root"
built=$cache/built-$(key "$build_root" "$(sha256sum <"$dsc")")
if [ ! -d "$built" ]; then
  say "building $(basename "$dsc") in the build root"
  merged=$(overlay "$build_root" build)
  out=$work/build-out
  mkdir -p "$out" "$merged/build"
  cp "$dsc" "$out/"
  for f in $(awk '/^Files:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $3 }' "$dsc"); do
    cp "$pkgdir/$f" "$out/"
  done
  chown -R "$builder_uid:$builder_uid" "$out"
  mount --bind "$out" "$merged/build"
  jobs=$(nproc)
  [ "$jobs" -le 4 ] || jobs=4
  chroot --userspec="$builder_uid:$builder_uid" "$merged" env -i HOME=/build \
    PATH=/usr/bin:/bin LC_ALL=C.UTF-8 DEB_BUILD_OPTIONS="parallel=$jobs" sh -ec '
      cd /build
      dpkg-source -x "$1" source
      cd source
      dpkg-buildpackage -us -uc -b' sh "$(basename "$dsc")" >"$work/build.log" 2>&1 ||
    fail "the build in the clean root failed: $(tail -n 40 "$work/build.log")"
  for old in "$cache"/built-*; do [ -e "$old" ] && rm -rf "$old"; done
  mkdir -p "$built.new"
  cp "$out"/*.deb "$built.new/"
  mv "$built.new" "$built"
  umount -R "$merged"
else
  say "the same source package was built in the same root before: $built"
fi
built_deb=$built/halvicor2_${version#*:}_$arch.deb
[ -f "$built_deb" ] || fail "the build made no $(basename "$built_deb")"
[ -f "$built/halvicor2-dbgsym_${version#*:}_$arch.deb" ] || fail "the build made no -dbgsym package"
if cmp -s "$built_deb" "$pkgdir/$(basename "$built_deb")"; then
  say "the clean root's package is the same, byte for byte, as make deb's"
else
  say "the clean root's package differs from make deb's (other versions of the tools here)"
fi

# --- Run: installed with apt in a root with nothing else, then started. ---
run_key=$(key "$base" "$(dpkg-deb -f "$built_deb" Pre-Depends Depends)")
run_root=$(made_root run "$run_key" make_derived "$base" setup_run)
say "run root: $run_root"
root=$(overlay "$run_root" run)
cp "$built_deb" "$root/tmp/halvicor2.deb"
in_root "$root" apt-get install -y --no-install-recommends /tmp/halvicor2.deb >"$work/apt.log" 2>&1 ||
  fail "apt-get could not install it: $(cat "$work/apt.log")"
grep -q '^0 upgraded, 1 newly installed' "$work/apt.log" ||
  fail "apt-get installed more than the package: $(grep -E 'newly installed|^  ' "$work/apt.log")"
# The home is a drive of its own (a RAM disk under /mnt), so that the program's first list
# is the home.
in_root "$root" useradd --uid "$tester_uid" --user-group --home-dir /mnt/home \
  --no-create-home tester
home=$root/mnt/home
mkdir -p "$home"
mount -t tmpfs -o "size=64m,mode=700,uid=$tester_uid,gid=$tester_uid" tmpfs "$home"
python3 - "$home/song.wav" <<'PY'
import math, struct, sys, wave
w = wave.open(sys.argv[1], "wb")
w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
w.writeframes(b"".join(struct.pack("<hh", s, s) for s in
              (int(8000 * math.sin(k * 2 * math.pi * 440 / 44100)) for k in range(44100))))
w.close()
PY
chown "$tester_uid:$tester_uid" "$home/song.wav"
log=$root/tmp/events.log
: >"$log"
chown "$tester_uid:$tester_uid" "$log"

exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
xvfb=$!
read -r -t 20 dispnum <&3 || fail "Xvfb did not start"
export DISPLAY=":$dispnum"
say "starting the installed program"
chroot --userspec="$tester_uid:$tester_uid" "$root" env -i PATH=/usr/bin:/bin \
  HOME=/mnt/home DISPLAY=":$dispnum" SDL_AUDIODRIVER=dummy HALVICOR_EVENT_LOG=/tmp/events.log \
  halvicor2 >"$work/out.txt" 2>&1 &
app=$!

TAB=$'\t'
expect_line() { # a line of the log, as a regular expression
  for _ in $(seq 300); do
    grep -qxE -- "$1" "$log" && return 0
    kill -0 "$app" 2>/dev/null || fail "the program ended early: $(cat "$work/out.txt")"
    sleep 0.1
  done
  fail "no log line '$1': $(cat "$log")"
}
key() { xdotool mousemove 640 512 key "$1"; }
# The pixels of the help picture's yellow headband on the screen.
yellow() {
  import -display ":$dispnum" -window root -depth 8 -format %c histogram:info:- 2>/dev/null |
    awk '/#FFDD00/ { n += $1 } END { print n + 0 }'
}

expect_line "speak${TAB}2${TAB}Halvicor for blinds"
[ "$(yellow)" = 0 ] || fail "yellow on the screen before the help menu"
key F1
expect_line "speak${TAB}2${TAB}help menu arrow up and down escape exit\\."
for _ in $(seq 50); do [ "$(yellow)" -gt 1000 ] && break; sleep 0.1; done
[ "$(yellow)" -gt 1000 ] || fail "the help picture is not shown: pic.dat not found?"
key Escape
sleep 0.3
# The home's list: the settings' folder and song.wav.
for k in ctrl Down Down; do
  grep -qx "speak${TAB}0${TAB}song.wav" "$log" && break
  key "$k"
  sleep 0.5
done
expect_line "speak${TAB}0${TAB}song\\.wav"
key shift
expect_line "converted${TAB}/mnt/home/SONG\\.mp3"
python3 - "$home/SONG.mp3" <<'PY' || fail "SONG.mp3 is no MP3 file"
import sys
b = open(sys.argv[1], "rb").read()
if b[:3] == b"ID3":
    b = b[10 + ((b[6] << 21) | (b[7] << 14) | (b[8] << 7) | b[9]):]
assert len(b) > 1000 and b[0] == 0xFF and b[1] & 0xE0 == 0xE0
PY
# Back to WAV with the lame tool, which the package depends on.
sleep 0.5
key Up
expect_line "speak${TAB}0${TAB}SONG.mp3"
key shift
expect_line "converted${TAB}/mnt/home/SONG\\.wav"
[ "$(head -c 4 "$home/SONG.wav")" = RIFF ] || fail "SONG.wav is no WAV file"
grep -q "^box" "$log" && fail "a message box: $(grep "^box" "$log")"
kill -TERM "$app"
rc=0
wait "$app" || rc=$?
app=""
[ "$rc" = 0 ] || fail "the program exited with $rc: $(cat "$work/out.txt")"
say "passed"
