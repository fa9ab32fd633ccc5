#!/usr/bin/env bash
# run-package.sh STEP SOURCE_DIR PACKAGE_DIR PROJECT_VERSION
# The Debian package, STEP by STEP (each a ctest test):
#   build     make deb into PACKAGE_DIR (one build folder, reused from run to run)
#   contents  its file list, modes and owners, control fields, menu entry, AppStream data,
#             manual page and icons
#   lintian   no errors, and no warnings but the ones the closing note explains
#   apt       apt-get resolves its dependencies on this system
#   run       unpacked into a temporary root, its launcher under Xvfb with a temporary
#             home: the title is spoken, the data files are found, and config.ini is
#             written into the home's configuration folder only
#   launcher  the launcher alone, with a stand-in program: folders and arguments passed
#             as they are, never read again by a shell
set -euo pipefail
step=$1
src=$(readlink -f "$2")
pkgdir=$3
project_version=$4

fail() { echo "FAIL (package $step): $*" >&2; exit 1; }
tmp=$(readlink -f "$(mktemp -d)")
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

version=$(dpkg-parsechangelog -l "$src/packaging/changelog" -S Version)
deb="$pkgdir/halvicor2_${version}_$(dpkg --print-architecture).deb"
package_ready() { [ -f "$deb" ] || fail "no package $deb (the build step failed?)"; }

case $step in
build)
  # The make of `make test` must not hand its job server to this one.
  unset MAKEFLAGS MFLAGS MAKELEVEL
  rm -f "$deb"
  make -s --no-print-directory -C "$src" deb DEB_DIR="$(readlink -f "$pkgdir")" \
    >"$tmp/make.txt" 2>&1 || fail "make deb failed: $(tail -n 40 "$tmp/make.txt")"
  [ -f "$deb" ] || fail "make deb made no $deb: $(tail -n 20 "$tmp/make.txt")"
  ;;

contents)
  package_ready
  # Every file and folder, with its mode and owner; nothing else.
  dpkg-deb --fsys-tarfile "$deb" | tar -tvf - |
    awk '{ sub(/^\.\//, "", $6); sub(/\/$/, "", $6); if ($6 != "") print $1, $2, $6 }' |
    LC_ALL=C sort -k3 >"$tmp/have"
  {
    for d in usr usr/bin usr/lib usr/lib/halvicor2 usr/share usr/share/applications \
      usr/share/doc usr/share/doc/halvicor2 usr/share/icons usr/share/icons/hicolor \
      usr/share/man usr/share/man/man1 usr/share/metainfo; do
      echo "drwxr-xr-x root/root $d"
    done
    for size in 48 64 128 256; do
      echo "drwxr-xr-x root/root usr/share/icons/hicolor/${size}x$size"
      echo "drwxr-xr-x root/root usr/share/icons/hicolor/${size}x$size/apps"
      echo "-rw-r--r-- root/root usr/share/icons/hicolor/${size}x$size/apps/halvicor2.png"
    done
    echo "-rwxr-xr-x root/root usr/bin/halvicor2"
    echo "-rwxr-xr-x root/root usr/lib/halvicor2/halvicor2"
    for f in usr/lib/halvicor2/pic.dat usr/lib/halvicor2/efc.dat usr/lib/halvicor2/hrt2.dat \
      usr/share/applications/halvicor2.desktop usr/share/metainfo/halvicor2.metainfo.xml \
      usr/share/man/man1/halvicor2.1.gz usr/share/doc/halvicor2/copyright \
      usr/share/doc/halvicor2/changelog.Debian.gz; do
      echo "-rw-r--r-- root/root $f"
    done
  } | LC_ALL=C sort -k3 >"$tmp/want"
  diff -u "$tmp/want" "$tmp/have" >&2 || fail "the file list differs (- wanted, + in the package)"

  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = halvicor2 ] || fail "Package: $(field Package)"
  [ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
  [ "${version%-*}" = "$project_version" ] ||
    fail "the changelog's version $version is not the project's $project_version"
  [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture"
  [ "$(field Section)" = sound ] || fail "Section: $(field Section)"
  [ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
  [ -n "$(field Maintainer)" ] || fail "no Maintainer"
  # Each relation as a name, one a line.
  names() { field "$1" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | sed '/^$/d'; }
  depends=$(names Depends)
  # What the program starts or opens by name, then the libraries it is linked against.
  for p in lame espeak-ng-data fonts-dejavu-core liblouis-data libc6 libstdc++6 libsdl2-2.0-0 \
    libsdl2-mixer-2.0-0 libsdl2-ttf-2.0-0 libespeak-ng1 libmp3lame0 liblouis20; do
    grep -qx "$p" <<<"$depends" || fail "Depends lacks $p: $(field Depends)"
  done
  recommends=$(names Recommends)
  for p in speech-dispatcher brltty; do
    grep -qx "$p" <<<"$recommends" || fail "Recommends lacks $p: $(field Recommends)"
  done
  # The synopsis and its long description, as the policy wants them.
  synopsis=$(field Description | head -n 1)
  [ ${#synopsis} -le 80 ] && [ -n "$synopsis" ] || fail "synopsis: $synopsis"
  [ "$(field Description | wc -l)" -gt 2 ] || fail "no long description"

  root="$tmp/root"
  dpkg-deb -x "$deb" "$root"
  entry="$root/usr/share/applications/halvicor2.desktop"
  desktop-file-validate "$entry" >&2 || fail "desktop-file-validate"
  grep -qx "Exec=halvicor2" "$entry" || fail "the entry does not start halvicor2"
  grep -qx "Icon=halvicor2" "$entry" || fail "the entry has not the package's icon"
  # The second action: the program with the user's own speech service.
  awk '/^\[Desktop Action system-voice\]$/ { on = 1; next } /^\[/ { on = 0 } on' "$entry" \
    >"$tmp/action"
  grep -qx "Name=Halvicor 2 with the system voice" "$tmp/action" || fail "no system-voice action"
  grep -qx "Exec=halvicor2 --speech=system" "$tmp/action" || fail "the action's Exec"
  grep -qx "Actions=system-voice;" "$entry" || fail "the action is not listed"
  appstreamcli validate --no-net "$root/usr/share/metainfo/halvicor2.metainfo.xml" >&2 ||
    fail "appstreamcli validate"
  grep -qF "<release version=\"$project_version\"" "$root/usr/share/metainfo/halvicor2.metainfo.xml" ||
    fail "the AppStream release is not $project_version"

  # The manual page: valid for man, and its KEYS section is the key table's, every key of
  # every screen of the converter.
  page="$root/usr/share/man/man1/halvicor2.1.gz"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || true
  [ -z "$warnings" ] || fail "man warns: $warnings"
  zcat "$page" | awk '/^\.SH KEYS/ { on = 1; next } /^\.SH / { on = 0 } on' >"$tmp/keys.roff"
  awk -F '\t' '/^#/ || /^$/ { next }
    $1 == "screen" { on = ($2 == "halvicor2"); if (on) print "heading\t" $3; next }
    on { print "key\t" $1 "\t" $2 }' "$src/install/Keys.tsv" >"$tmp/keys.want"
  awk '/^\.SS / { sub(/^\.SS "/, ""); sub(/"$/, ""); print "heading\t" $0; next }
    /^\.TP$/ { getline k; getline w; sub(/^\\fB/, "", k); sub(/\\fR$/, "", k)
      gsub(/\\fB|\\fR/, "`", w); print "key\t" k "\t" w }' "$tmp/keys.roff" >"$tmp/keys.have"
  diff -u "$tmp/keys.want" "$tmp/keys.have" >&2 || fail "the manual's keys are not Keys.tsv's"
  zcat "$page" | grep -q '^\.SH ENVIRONMENT' || fail "no ENVIRONMENT section"
  for word in XDG_CONFIG_HOME HALVICOR_EVENT_LOG TMPDIR config.ini "EXIT STATUS" "EVENT LOG"; do
    zcat "$page" | grep -qF "$word" || fail "the manual does not mention $word"
  done

  # copyright in the machine-readable format; the changelog is the package's.
  head -n 1 "$root/usr/share/doc/halvicor2/copyright" |
    grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    fail "copyright is not machine-readable"
  zcat "$root/usr/share/doc/halvicor2/changelog.Debian.gz" | head -n 1 |
    grep -qF "halvicor2 ($version)" || fail "changelog.Debian is not for $version"

  # Each icon a PNG of the size its folder names.
  for size in 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${size}x$size/apps/halvicor2.png"
    dims=$(python3 -c 'import struct, sys
b = open(sys.argv[1], "rb").read(24)
assert b[:8] == b"\x89PNG\r\n\x1a\n" and b[12:16] == b"IHDR"
print("%dx%d" % struct.unpack(">II", b[16:24]))' "$png") || fail "$png is no PNG"
    [ "$dims" = "${size}x$size" ] || fail "$png is $dims"
  done
  # The data files are the build's, whole.
  for f in pic.dat efc.dat hrt2.dat; do
    cmp -s "$root/usr/lib/halvicor2/$f" "$pkgdir/$f" || fail "$f differs from the build's"
  done
  ;;

lintian)
  package_ready
  # The warnings left are explained in the package's notes: no year is known for the
  # maker's copyright, and the package is not uploaded to Debian, so it closes no bug.
  lintian --fail-on error,warning \
    --suppress-tags copyright-without-copyright-notice,initial-upload-closes-no-bugs \
    "$deb" >"$tmp/lintian.txt" 2>&1 || fail "lintian: $(cat "$tmp/lintian.txt")"
  cat "$tmp/lintian.txt"
  ;;

apt)
  package_ready
  cp "$deb" "$tmp/"
  (cd "$tmp" && apt-get install --simulate --no-install-recommends "./$(basename "$deb")") \
    >"$tmp/apt.txt" 2>&1 || fail "apt-get: $(cat "$tmp/apt.txt")"
  grep -q "^Inst halvicor2 " "$tmp/apt.txt" && grep -q "^Conf halvicor2 " "$tmp/apt.txt" ||
    fail "apt-get would not install it: $(cat "$tmp/apt.txt")"
  ;;

run)
  package_ready
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null ||
    { echo "SKIP: needs Xvfb, xdotool and ImageMagick"; exit 77; }
  root="$tmp/root"
  dpkg-deb -x "$deb" "$root"
  home="$tmp/home"
  mkdir -p "$home" "$tmp/elsewhere" "$tmp/t"
  snapshot() { (cd "$1" && find . -printf '%p %s %m %T@\n' | LC_ALL=C sort); }
  root_before=$(snapshot "$root")
  # Everything but the home, as it was before.
  outside() { (cd "$tmp" && find . -path ./home -prune -o -path ./t -prune -o -print | LC_ALL=C sort); }

  exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
  xvfb=$!
  read -r -t 20 dispnum <&3 || fail "Xvfb did not start"
  export DISPLAY=":$dispnum"
  log="$tmp/events.log"
  : >"$log"
  : >"$tmp/out.txt"
  outside_before=$(outside)
  # A clean environment: only what a desktop session would give it.
  (cd "$tmp/elsewhere" && exec env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY=":$dispnum" \
    SDL_AUDIODRIVER=dummy HALVICOR_EVENT_LOG="$log" TMPDIR="$tmp/t" \
    "$root/usr/bin/halvicor2") >"$tmp/out.txt" 2>&1 &
  app=$!

  TAB=$'\t'
  expect_line() {
    for _ in $(seq 200); do
      grep -qxF -- "$1" "$log" && return 0
      kill -0 "$app" 2>/dev/null || fail "the program ended early: $(cat "$tmp/out.txt")"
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
  for _ in $(seq 50); do
    window=$(xdotool search --pid "$app" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window"
  caption=$(xdotool getwindowname "$window")
  [ "$caption" = "Halvicor 2 v$project_version - www.tovimark.pl" ] ||
    fail "the caption '$caption' does not name version $project_version"
  [ "$(yellow)" = 0 ] || fail "yellow on the screen before the help menu"
  key F1
  expect_line "speak${TAB}2${TAB}help menu arrow up and down escape exit."
  for _ in $(seq 50); do [ "$(yellow)" -gt 1000 ] && break; sleep 0.1; done
  [ "$(yellow)" -gt 1000 ] || fail "the help picture is not shown: pic.dat not found?"
  key Escape
  sleep 0.3
  key F5
  expect_line "speak${TAB}2${TAB}Options"
  key Down
  expect_line "effect${TAB}5"
  key Escape
  config="$home/.config/halvicor2/config.ini"
  for _ in $(seq 50); do [ -f "$config" ] && break; sleep 0.1; done
  [ -f "$config" ] || fail "no $config"
  [ "$(wc -l <"$config")" = 10 ] || fail "config.ini has $(wc -l <"$config") lines"
  grep -q "^box" "$log" && fail "a message box: $(grep "^box" "$log")"

  kill -TERM "$app"
  rc=0
  wait "$app" || rc=$?
  app=""
  [ "$rc" = 0 ] || fail "the program exited with $rc: $(cat "$tmp/out.txt")"
  # The program's version is recorded in the home too.
  [ "$(cat "$home/.config/Tovimark/HalviApp/Version")" = "$project_version" ] ||
    fail "the recorded version is not $project_version"
  [ "$(cat "$home/.config/Tovimark/HalviApp/Path")" = "$home/.config/halvicor2" ] ||
    fail "the recorded folder is not the configuration folder"
  # Written: into the home's configuration folder only; the unpacked tree is untouched.
  [ "$(snapshot "$root")" = "$root_before" ] || fail "the unpacked tree was changed"
  [ "$(outside)" = "$outside_before" ] || fail "written outside the home: $(diff <(echo "$outside_before") <(outside))"
  strays=$(cd "$home" && find . -mindepth 1 ! -path ./.config ! -path './.config/*')
  [ -z "$strays" ] || fail "written into the home outside .config: $strays"
  [ "$(find "$tmp" -name config.ini)" = "$config" ] || fail "config.ini elsewhere: $(find "$tmp" -name config.ini)"
  ;;

launcher)
  # The launcher from the source tree, in a tree of its own whose folder ends in a line
  # break, with a stand-in program that records its working folder and arguments.
  root="$tmp/r"$'\n'
  mkdir -p "$root/usr/bin" "$root/usr/lib/halvicor2" "$tmp/links"
  cp "$src/packaging/halvicor2.sh" "$root/usr/bin/halvicor2"
  cat >"$root/usr/lib/halvicor2/halvicor2" <<'EOF'
#!/bin/sh
{ pwd -P; echo "$#"; printf '%s\0' "$@"; } >"$RECORD"
EOF
  chmod +x "$root/usr/bin/halvicor2" "$root/usr/lib/halvicor2/halvicor2"
  # Started through a link in another folder, as /bin/halvicor2 reaches /usr/bin's.
  ln -s "$root/usr/bin/halvicor2" "$tmp/links/halvicor2"
  export RECORD="$tmp/record"
  args=('a b' '$(touch "$RECORD.ran")' '`touch x`' '*' '' '-n' $'two\nlines' '%s\n')

  # XDG_CONFIG_HOME with blanks, a command substitution and a pattern: used as it is, its
  # missing base made for its owner only.
  config_home="$tmp/my config \$(touch ran) *"
  (cd "$tmp/links" && env -i PATH=/usr/bin:/bin HOME="$tmp/h" XDG_CONFIG_HOME="$config_home" \
    RECORD="$RECORD" ./halvicor2 "${args[@]}") || fail "the launcher failed"
  printf '%s\n%s\n' "$config_home/halvicor2" "${#args[@]}" >"$tmp/want"
  printf '%s\0' "${args[@]}" >>"$tmp/want"
  cmp -s "$tmp/want" "$RECORD" || fail "working folder or arguments changed: $(od -c "$RECORD" | head)"
  [ "$(stat -c %a "$config_home")" = 700 ] || fail "the made base is $(stat -c %a "$config_home")"
  [ ! -e "$RECORD.ran" ] && [ ! -e "$tmp/links/ran" ] && [ ! -e "$tmp/links/x" ] &&
    [ ! -e "$tmp/ran" ] || fail "a shell ran a part of a value"
  [ ! -e "$tmp/h" ] || fail "the home was used although XDG_CONFIG_HOME was given"

  # A relative XDG_CONFIG_HOME is ignored: the home's .config, made with the folder.
  rm -f "$RECORD"
  mkdir -p "$tmp/home two"
  env -i PATH=/usr/bin:/bin HOME="$tmp/home two" XDG_CONFIG_HOME=relative RECORD="$RECORD" \
    "$root/usr/bin/halvicor2" || fail "the launcher failed with a relative XDG_CONFIG_HOME"
  [ "$(head -n 1 "$RECORD")" = "$tmp/home two/.config/halvicor2" ] ||
    fail "started in $(head -n 1 "$RECORD")"
  [ "$(stat -c %a "$tmp/home two/.config")" = 700 ] || fail ".config is not the owner's alone"
  [ "$(sed -n 2p "$RECORD")" = 0 ] || fail "arguments where there were none"

  # Nowhere for the settings, or no program: status 2 and the reason on stderr.
  status=0
  env -i PATH=/usr/bin:/bin RECORD="$RECORD" "$root/usr/bin/halvicor2" 2>"$tmp/err" || status=$?
  [ "$status" = 2 ] && grep -q "nor HOME names a folder" "$tmp/err" || fail "without HOME: $status $(cat "$tmp/err")"
  rm "$root/usr/lib/halvicor2/halvicor2"
  status=0
  env -i PATH=/usr/bin:/bin HOME="$tmp/h" RECORD="$RECORD" "$root/usr/bin/halvicor2" 2>"$tmp/err" ||
    status=$?
  [ "$status" = 2 ] && grep -q "the program is missing" "$tmp/err" ||
    fail "without the program: $status $(cat "$tmp/err")"
  ;;

*) fail "unknown step" ;;
esac
echo "package $step: passed"
