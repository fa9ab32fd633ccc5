#!/usr/bin/env bash
# run-package.sh STEP SOURCE_DIR PACKAGE_DIR PROJECT_VERSION
# The Debian package, STEP by STEP (each a ctest test):
#   build         make deb into PACKAGE_DIR (one build folder, reused from one run to the next)
#   contents      the binary package's file list, modes and owners, control fields,
#                 hardening and debugging symbols, menu entry, AppStream data, manual page
#                 and icons; the source package's files
#   lintian       the source and binary packages: no errors, and no warnings but the ones
#                 the closing note explains
#   reproducible  make deb once more, a second later, with another umask and into another
#                 folder: every file of the source and binary packages is the same
#   run           unpacked into a temporary root, its launcher under Xvfb with a temporary
#                 home: the title is spoken, the data files are found, and config.ini is
#                 written into the home's configuration folder only
#   launcher      the launcher alone, with a stand-in program: folders and arguments passed
#                 as they are, never read again by a shell
#   release       the version and release date read from debian/changelog, on changelogs
#                 made for the test
# (clean-roots.sh builds and installs the package in clean roots.)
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

version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
upstream=${version#*:}
upstream=${upstream%-*}
arch=$(dpkg --print-architecture)
deb="$pkgdir/halvicor2_${version#*:}_$arch.deb"
dbgsym="$pkgdir/halvicor2-dbgsym_${version#*:}_$arch.deb"
dsc="$pkgdir/halvicor2_${version#*:}.dsc"
orig="$pkgdir/halvicor2_$upstream.orig.tar.xz"
debian_tar="$pkgdir/halvicor2_${version#*:}.debian.tar.xz"
package_ready() {
  for f in "$deb" "$dbgsym" "$dsc" "$orig" "$debian_tar"; do
    [ -f "$f" ] || fail "no $f (the build step failed?)"
  done
}
# make deb as a user runs it, with at most four jobs; the make of `make test` must not
# hand its job server to this one.
make_deb() {
  local jobs
  jobs=$(nproc)
  [ "$jobs" -le 4 ] || jobs=4
  (unset MAKEFLAGS MFLAGS MAKELEVEL
    make -s --no-print-directory -C "$src" deb DEB_DIR="$1" JOBS="$jobs") >"$tmp/make.txt" 2>&1 ||
    fail "make deb failed: $(tail -n 40 "$tmp/make.txt")"
}
# What packaging/Release.cmake reads from a changelog: "VERSION DATE".
release_of() {
  cmake -DCHANGELOG="$1" -DPROJECT_VERSION="$2" -P "$src/packaging/Release.cmake" 2>&1
}

case $step in
build)
  mkdir -p "$pkgdir"
  rm -f "$pkgdir"/*.deb "$pkgdir"/*.dsc "$pkgdir"/*.tar.xz
  make_deb "$(readlink -f "$pkgdir")"
  package_ready
  ;;

contents)
  package_ready
  icon_sizes="16 32 48 64 128 256"
  # Every file and folder, with its mode and owner; nothing else.
  dpkg-deb --fsys-tarfile "$deb" | tar -tvf - |
    awk '{ sub(/^\.\//, "", $6); sub(/\/$/, "", $6); if ($6 != "") print $1, $2, $6 }' |
    LC_ALL=C sort -k3 >"$tmp/have"
  {
    for d in usr usr/bin usr/libexec usr/share usr/share/applications usr/share/doc \
      usr/share/doc/halvicor2 usr/share/halvicor2 usr/share/halvicor2/locale \
      usr/share/icons usr/share/icons/hicolor \
      usr/share/icons/hicolor/scalable usr/share/icons/hicolor/scalable/apps \
      usr/share/man usr/share/man/man1 usr/share/metainfo; do
      echo "drwxr-xr-x root/root $d"
    done
    for size in $icon_sizes; do
      echo "drwxr-xr-x root/root usr/share/icons/hicolor/${size}x$size"
      echo "drwxr-xr-x root/root usr/share/icons/hicolor/${size}x$size/apps"
      echo "-rw-r--r-- root/root usr/share/icons/hicolor/${size}x$size/apps/halvicor2.png"
    done
    # Every catalogue of po/Languages.txt but English, the language of the code.
    for code in $(awk '!/^#/ && NF && seen++ { print $1 }' "$src/po/Languages.txt"); do
      echo "-rw-r--r-- root/root usr/share/halvicor2/locale/$code.mo"
    done
    echo "-rwxr-xr-x root/root usr/bin/halvicor2"
    echo "-rwxr-xr-x root/root usr/libexec/halvicor2"
    for f in usr/share/halvicor2/pic.dat usr/share/halvicor2/efc.dat \
      usr/share/halvicor2/hrt2.dat usr/share/icons/hicolor/scalable/apps/halvicor2.svg \
      usr/share/applications/halvicor2.desktop usr/share/metainfo/halvicor2.metainfo.xml \
      usr/share/man/man1/halvicor2.1.gz usr/share/doc/halvicor2/copyright \
      usr/share/doc/halvicor2/changelog.Debian.gz usr/share/doc/halvicor2/ReadMe.txt; do
      echo "-rw-r--r-- root/root $f"
    done
  } | LC_ALL=C sort -k3 >"$tmp/want"
  diff -u "$tmp/want" "$tmp/have" >&2 || fail "the file list differs (- wanted, + in the package)"

  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = halvicor2 ] || fail "Package: $(field Package)"
  [ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
  [ "${version%-*}" = "$project_version" ] ||
    fail "the changelog's version $version is not the project's $project_version"
  [ "$(field Architecture)" = "$arch" ] || fail "Architecture"
  # The licence grants none of the free software freedoms.
  [ "$(field Section)" = non-free/sound ] || fail "Section: $(field Section)"
  # Nothing in it is for one architecture's programs to link against.
  [ "$(field Multi-Arch)" = foreign ] || fail "Multi-Arch: $(field Multi-Arch)"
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
  # The user's own speech service and the opener of web pages are recommended; the braille
  # server (a system service with some 40 packages) only suggested: libbrlapi is enough.
  [ "$(names Recommends | LC_ALL=C sort | tr '\n' ' ')" = "speech-dispatcher xdg-utils " ] ||
    fail "Recommends: $(field Recommends)"
  [ "$(names Suggests)" = brltty ] || fail "Suggests: $(field Suggests)"
  # The synopsis and its long description, as the policy wants them.
  synopsis=$(field Description | head -n 1)
  [ ${#synopsis} -le 80 ] && [ -n "$synopsis" ] || fail "synopsis: $synopsis"
  [ "$(field Description | wc -l)" -gt 2 ] || fail "no long description"

  root="$tmp/root"
  dpkg-deb -x "$deb" "$root"
  # Built with Debian's flags: position-independent, read-only relocations bound at start,
  # fortified calls; stripped, its symbols in the -dbgsym package under its build ID.
  program="$root/usr/libexec/halvicor2"
  elf=$(readelf -h -l -d -S -W --dyn-syms "$program")
  has() { grep -qE -- "$1" <<<"$elf"; }
  has 'Type: +DYN' || fail "the program is not position-independent"
  has GNU_RELRO || fail "no read-only relocations"
  has BIND_NOW || fail "relocations are not bound at start"
  has '__[a-z_]+_chk@' || fail "no fortified calls"
  has '__stack_chk_fail@' || fail "no stack protector"
  ! has '\.symtab' || fail "the program is not stripped"
  ! has '\.debug_info' || fail "the program holds debugging data"
  build_id=$(readelf -n "$program" | sed -n 's/^ *Build ID: *//p')
  [ -n "$build_id" ] || fail "the program has no build ID"
  [ "$(dpkg-deb -f "$dbgsym" Package)" = halvicor2-dbgsym ] || fail "the -dbgsym package's name"
  [ "$(dpkg-deb -f "$dbgsym" Build-Ids)" = "$build_id" ] || fail "the -dbgsym package's build ID"
  dpkg-deb -x "$dbgsym" "$tmp/dbgsym"
  debug="$tmp/dbgsym/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"
  [ -f "$debug" ] && readelf -S -W "$debug" | grep -c '\.debug_info' >/dev/null ||
    fail "no debugging data in $debug"

  # The source package: the upstream tarball is the checkout without debian/ or anything
  # a build made, in one folder; debian/ is in the Debian tarball.
  grep -qx 'Format: 3.0 (quilt)' "$dsc" || fail "the source format: $(grep Format "$dsc")"
  grep -q '^Build-Depends: debhelper-compat (= 13), cmake' "$dsc" || fail "Build-Depends"
  tar -tJf "$orig" >"$tmp/orig.list"
  ! grep -qvx "halvicor2-$upstream/.*" "$tmp/orig.list" ||
    fail "outside halvicor2-$upstream/: $(grep -vx "halvicor2-$upstream/.*" "$tmp/orig.list" | head -n 3)"
  made='(debian|build[^/]*|obj-[^/]*|\.git)/'
  ! grep -qE "^halvicor2-$upstream/$made" "$tmp/orig.list" ||
    fail "the upstream tarball holds $(grep -E "^halvicor2-$upstream/$made" "$tmp/orig.list" | head -n 3)"
  for f in CMakeLists.txt converter/main.cpp packaging/halvicor2.sh; do
    grep -qx "halvicor2-$upstream/$f" "$tmp/orig.list" || fail "the upstream tarball lacks $f"
  done
  tar -tvJf "$debian_tar" | grep -q '^-rwxr-xr-x .* debian/rules$' || fail "debian/rules"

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
  # The release is the upstream one, with the date of its first entry in the changelog.
  release=$(release_of "$src/debian/changelog" "$project_version")
  release_date=${release#* }
  grep -qF "<release version=\"$project_version\" date=\"$release_date\"/>" \
    "$root/usr/share/metainfo/halvicor2.metainfo.xml" ||
    fail "the AppStream release is not $project_version of $release_date"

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
  zcat "$page" | grep -qxF ".TH HALVICOR2 1 \"$release_date\" \"Halvicor 2 $project_version\" \"User Commands\"" ||
    fail "the manual's heading: $(zcat "$page" | grep '^\.TH')"
  for word in XDG_CONFIG_HOME HALVICOR_EVENT_LOG TMPDIR config.ini "EXIT STATUS" "EVENT LOG"; do
    zcat "$page" | grep -qF "$word" || fail "the manual does not mention $word"
  done

  # copyright in the machine-readable format; the changelog is the package's.
  head -n 1 "$root/usr/share/doc/halvicor2/copyright" |
    grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    fail "copyright is not machine-readable"
  zcat "$root/usr/share/doc/halvicor2/changelog.Debian.gz" | head -n 1 |
    grep -qF "halvicor2 ($version)" || fail "changelog.Debian is not for $version"

  # Each icon a PNG of the size its folder names, and the SVG picture the same drawing.
  for size in $icon_sizes; do
    png="$root/usr/share/icons/hicolor/${size}x$size/apps/halvicor2.png"
    dims=$(python3 -c 'import struct, sys
b = open(sys.argv[1], "rb").read(24)
assert b[:8] == b"\x89PNG\r\n\x1a\n" and b[12:16] == b"IHDR"
print("%dx%d" % struct.unpack(">II", b[16:24]))' "$png") || fail "$png is no PNG"
    [ "$dims" = "${size}x$size" ] || fail "$png is $dims"
  done
  svg="$root/usr/share/icons/hicolor/scalable/apps/halvicor2.svg"
  python3 -c 'import sys, xml.etree.ElementTree as ET
r = ET.parse(sys.argv[1]).getroot()
assert r.tag == "{http://www.w3.org/2000/svg}svg" and r.get("viewBox") == "0 0 256 256"' "$svg" ||
    fail "$svg is no SVG picture"
  rsvg-convert -w 64 -h 64 -o "$tmp/svg64.png" "$svg" || fail "rsvg-convert cannot draw $svg"
  # Only the edges' smoothing may differ (RMSE as a fraction of the full scale).
  rmse=$(compare -metric RMSE "$root/usr/share/icons/hicolor/64x64/apps/halvicor2.png" \
    "$tmp/svg64.png" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p') || true
  awk -v e="$rmse" 'BEGIN { exit !(e != "" && e < 0.05) }' ||
    fail "the SVG icon is not the PNG's drawing (RMSE $rmse)"
  # The data files are the build's, whole.
  built="$pkgdir/halvicor2-$upstream/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)"
  for f in pic.dat efc.dat hrt2.dat; do
    cmp -s "$root/usr/share/halvicor2/$f" "$built/$f" || fail "$f differs from the build's"
  done
  ;;

lintian)
  package_ready
  # The source package and both binary packages. The warnings left are explained in the
  # package's notes: no year is known for the maker's copyright, and the package is not
  # uploaded to Debian, so it closes no bug.
  lintian --fail-on error,warning \
    --suppress-tags copyright-without-copyright-notice,initial-upload-closes-no-bugs \
    "$pkgdir/halvicor2_${version#*:}_$arch.changes" >"$tmp/lintian.txt" 2>&1 ||
    fail "lintian: $(cat "$tmp/lintian.txt")"
  cat "$tmp/lintian.txt"
  ;;

reproducible)
  package_ready
  again="$(readlink -f "$pkgdir")-again"
  rm -rf "$again"
  sleep 1
  [ "$(umask)" = 0002 ] && other=0022 || other=0002
  (umask "$other" && make_deb "$again")
  for f in "$dsc" "$orig" "$debian_tar" "$deb" "$dbgsym"; do
    name=$(basename "$f")
    [ -f "$again/$name" ] || fail "the second build made no $name"
    [ "$(sha256sum <"$f")" = "$(sha256sum <"$again/$name")" ] ||
      fail "$name differs between two builds: $(diff <(tar -tvf "$f" 2>/dev/null ||
        dpkg-deb -c "$f") <(tar -tvf "$again/$name" 2>/dev/null || dpkg-deb -c "$again/$name") |
        head -n 10)"
  done
  rm -rf "$again"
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
  mkdir -p "$root/usr/bin" "$root/usr/libexec" "$tmp/links"
  cp "$src/packaging/halvicor2.sh" "$root/usr/bin/halvicor2"
  cat >"$root/usr/libexec/halvicor2" <<'EOF'
#!/bin/sh
{ pwd -P; echo "$#"; printf '%s\0' "$@"; } >"$RECORD"
EOF
  chmod +x "$root/usr/bin/halvicor2" "$root/usr/libexec/halvicor2"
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
  rm "$root/usr/libexec/halvicor2"
  status=0
  env -i PATH=/usr/bin:/bin HOME="$tmp/h" RECORD="$RECORD" "$root/usr/bin/halvicor2" 2>"$tmp/err" ||
    status=$?
  [ "$status" = 2 ] && grep -q "the program is missing" "$tmp/err" ||
    fail "without the program: $status $(cat "$tmp/err")"
  ;;

release)
  # Each case: the entries (newest first, "VERSION DAY-MONTH-YEAR"), the project's version,
  # and what is read: "VERSION DATE", or "error: TEXT" when the configuration stops so.
  cases=(
    "2.0-1 21-Dec-2026|2.0|2.0-1 2026-12-21"
    "2.0-2 04-Jan-2027,2.0-1 21-Dec-2026|2.0|2.0-2 2026-12-21"
    "1:2.1-1 01-Feb-2027,2.0-2 04-Jan-2027,2.0-1 21-Dec-2026|2.1|1:2.1-1 2027-02-01"
    "2.1-2 03-Mar-2027,2.1-1 01-Feb-2027,2.0-1 21-Dec-2026|2.1|2.1-2 2027-02-01"
    "2.0-2 04-Jan-2027,2.0-1 21-Dec-2026|2.1|error: add an entry for 2.1-1"
    "2.0 21-Dec-2026|2.0|error: has no Debian revision"
  )
  for c in "${cases[@]}"; do
    IFS='|' read -r entries project want <<<"$c"
    : >"$tmp/changelog"
    IFS=',' read -ra list <<<"$entries"
    for e in "${list[@]}"; do
      d=$(LC_ALL=C date -u -R -d "$(tr '-' ' ' <<<"${e#* }") 06:00")
      printf 'halvicor2 (%s) unstable; urgency=medium\n\n  * An entry.\n\n -- A Maker <maker@example.org>  %s\n\n' \
        "${e% *}" "$d" >>"$tmp/changelog"
    done
    status=0
    got=$(release_of "$tmp/changelog" "$project") || status=$?
    case $want in
    error:*)
      [ "$status" != 0 ] && tr -s ' \n' '  ' <<<"$got" | grep -qF "${want#error: }" ||
        fail "$entries for $project: '$got', not an error '${want#error: }'"
      ;;
    *) [ "$status" = 0 ] && [ "$got" = "$want" ] || fail "$entries for $project: '$got', not '$want'" ;;
    esac
  done
  ;;

*) fail "unknown step" ;;
esac
echo "package $step: passed"
