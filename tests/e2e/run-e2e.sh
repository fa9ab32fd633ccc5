#!/usr/bin/env bash
# run-e2e.sh SCENARIO PROGRAM
# Starts the program on its own X display, in a private mount namespace whose drive
# (a tmpfs under /mnt) holds a known folder tree, presses keys and checks what it said
# and showed.
set -euo pipefail
scenario=$1
program=$(readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)

if [ "${HALVICOR_E2E_INNER:-}" != 1 ]; then
  # A drive of our own needs a mount namespace (root, as in CI); without one, skip.
  if ! unshare -m true 2>/dev/null; then
    echo "SKIP ($scenario): no mount namespace here (needs root)"
    exit 77
  fi
  exec unshare -m env HALVICOR_E2E_INNER=1 bash "$0" "$@"
fi

fail() { echo "FAIL ($scenario): $*" >&2; [ -f "${log:-}" ] && sed 's/^/  log: /' "$log" >&2; exit 1; }

drive=/mnt/halvicor-e2e-$$
mkdir -p "$drive"
mount -t tmpfs -o size=16m tmpfs "$drive"
tmp=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  umount "$drive" 2>/dev/null || true
  rmdir "$drive" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# The tree: the working directory is alpha; the program lists the drive's root.
mkdir -p "$drive/alpha" "$drive/beta"
printf 'RIFF' >"$drive/alpha/song.wav"
printf 'ID3' >"$drive/alpha/tune.mp3"
printf 'RIFF' >"$drive/x.wav"
config_home="$tmp/config"
case "$scenario" in
deadends)
  # Folders that go away under the user.
  mkdir -p "$drive/alpha/gone" "$drive/alpha/sub/deeper"
  ;;
shrink)
  mkdir -p "$drive/alpha/many"
  for i in $(seq 10 39); do printf 'RIFF' >"$drive/alpha/many/t$i.wav"; done
  ;;
info)
  # A real WAV file and a tagged MP3 file beside the others in alpha.
  ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=1" -ac 2 -ar 44100 \
    "$drive/alpha/a1.wav" || fail "ffmpeg could not make the WAV file"
  lame --quiet -b 128 "$drive/alpha/a1.wav" "$drive/alpha/a2.mp3" || fail "lame failed"
  /usr/bin/python3 -c 'import sys; from mutagen.id3 import ID3, TIT2, TPE1
t = ID3(); t.add(TIT2(encoding=3, text=["Old"])); t.add(TPE1(encoding=3, text=["Band"]))
t.save(sys.argv[1], v2_version=3)' "$drive/alpha/a2.mp3" || fail "mutagen could not tag"
  ;;
deleteq)
  # Three WAV files; the middle one is converted, then the question asks about the last.
  for n in a b c; do
    ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=1 -ac 2 -y "$drive/alpha/$n.wav"
  done
  ;;
convert)
  # Real sound to convert both ways.
  ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=2 -ac 2 -y "$drive/alpha/song.wav"
  lame --quiet "$drive/alpha/song.wav" "$drive/alpha/tune.mp3"
  ;;
folder)
  # Real sound in beta for the folder's conversion (F7).
  for n in a b c; do
    ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=2" -ac 2 -y "$drive/beta/$n.wav"
  done
  lame --quiet "$drive/beta/a.wav" "$drive/beta/m1.mp3"
  ;;
unplayable)
  # Beside the damaged song.wav and tune.mp3: a compressed WAV file the mixer does not play.
  ffmpeg -loglevel error -f lavfi -i sine=duration=0.5 -c:a adpcm_ms -y "$drive/alpha/zz.wav" ||
    fail "ffmpeg could not make the ADPCM file"
  ;;
startfail)
  # The registry store cannot be written: its base is a file.
  config_home="$tmp/not-a-folder"
  : >"$config_home"
  ;;
killed)
  # A stand-in for the decoding tool, first on PATH, that tells its pid and runs on.
  ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=1 -ac 2 -y "$drive/alpha/song.wav"
  lame --quiet "$drive/alpha/song.wav" "$drive/alpha/tune.mp3"
  mkdir -p "$tmp/bin"
  printf '#!/bin/sh\necho $$ >"%s/lame.pid.tmp"; mv "%s/lame.pid.tmp" "%s/lame.pid"\nexec sleep 60\n' \
    "$tmp" "$tmp" "$tmp" >"$tmp/bin/lame"
  chmod +x "$tmp/bin/lame"
  export PATH="$tmp/bin:$PATH"
  ;;
options)
  # A stand-in for the desktop's opener, first on PATH, that records what it was given.
  mkdir -p "$tmp/bin"
  printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s/opened"\n' "$tmp" >"$tmp/bin/xdg-open"
  chmod +x "$tmp/bin/xdg-open"
  export PATH="$tmp/bin:$PATH"
  ;;
esac
if [ "$scenario" = play ]; then
  # Three seconds of tone as WAV, and the same encoded to MP3.
  python3 - "$drive/x.wav" <<'PY'
import math, struct, sys, wave
w = wave.open(sys.argv[1], "wb")
w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050)
w.writeframes(b"".join(struct.pack("<h", int(3000 * math.sin(k * 0.12))) for k in range(3 * 22050)))
w.close()
PY
  lame --quiet "$drive/x.wav" "$drive/y.mp3"
fi
# The working directory holds no data files: the program finds the build's beside itself.

# A display of our own.
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
xvfb=$!
read -r -t 20 dispnum <&3 || fail "Xvfb did not start"
export DISPLAY=":$dispnum"

log="$tmp/events.log"
: >"$log"
mkdir -p "$tmp/t"
# Without a sound device: an audio driver that cannot start.
audio_driver=dummy
[ "$scenario" = nosound ] && audio_driver=no-such-driver
export HALVICOR_EVENT_LOG="$log" SDL_AUDIODRIVER=$audio_driver XDG_CONFIG_HOME="$config_home" TMPDIR="$tmp/t"
export LSAN_OPTIONS="suppressions=$here/../../scripts/lsan.supp:print_suppressions=0"
(cd "$drive/alpha" && exec "$program") >"$tmp/out.txt" 2>&1 &
app=$!

# Waits until the log has a line matching the pattern (a fixed string), at most 20 s.
expect_line() {
  local want=$1
  for _ in $(seq 200); do
    grep -qxF -- "$want" "$log" && return 0
    kill -0 "$app" 2>/dev/null || fail "the program ended early: $(cat "$tmp/out.txt")"
    sleep 0.1
  done
  fail "no log line '$want'"
}
# The lines after the ones seen so far.
mark() { seen=$(wc -l <"$log"); }
# Each match moves the mark to just after the matched line, so a later line written at
# the same time can still be expected.
expect_next() {
  local want=$1 n
  for _ in $(seq 200); do
    n=$(tail -n +"$((seen + 1))" "$log" | grep -nxF -m1 -- "$want" | cut -d: -f1) || true
    [ -n "$n" ] && { seen=$((seen + n)); return 0; }
    sleep 0.1
  done
  fail "no new log line '$want'"
}
# The same with a regular expression.
expect_next_match() {
  local want=$1 n
  for _ in $(seq 200); do
    n=$(tail -n +"$((seen + 1))" "$log" | grep -nxE -m1 -- "$want" | cut -d: -f1) || true
    [ -n "$n" ] && { seen=$((seen + n)); return 0; }
    sleep 0.1
  done
  fail "no new log line matching '$want'"
}
# Waits until the log holds the line (a fixed string) n times.
expect_count() {
  for _ in $(seq 200); do
    [ "$(grep -cxF -- "$1" "$log")" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "'$1' not $2 times in the log"
}
# Keys go through the X test extension to the window under the pointer, as typed.
key() {
  xdotool mousemove 640 512 key "$1"
}
# A new size for the program's window: the window system then has it redrawn.
resize() {
  local win
  win=$(xdotool search --pid "$app" 2>/dev/null | head -n 1)
  [ -n "$win" ] || fail "no window of the program"
  xdotool windowsize "$win" "$1" "$2"
}
# How many pixels of the screen's rectangle WxH+X+Y are white.
white_pixels() {
  import -display "$DISPLAY" -window root -crop "$1" -depth 8 txt:- 2>/dev/null | grep -c '#FFFFFF' || true
}
# The colour of a pixel of the screen, as "r,g,b".
pixel() {
  import -display "$DISPLAY" -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1,\2,\3/p' | head -n 1
}
expect_pixel() {
  local got
  for _ in $(seq 50); do
    got=$(pixel "$1" "$2")
    [ "$got" = "$3" ] && return 0
    sleep 0.1
  done
  fail "pixel ($1,$2) is $got, not $3"
}
stop_program() {
  kill -TERM "$app"
  local rc=0
  wait "$app" || rc=$?
  app=""
  [ "$rc" = 0 ] || fail "the program exited with $rc: $(cat "$tmp/out.txt")"
}

TAB=$'\t'
expect_line "speak${TAB}0${TAB}English (Great Britain)"
expect_line "speak${TAB}2${TAB}Halvicor for blinds"
mark

case "$scenario" in
startup)
  [ "$(grep -c "^speak${TAB}0${TAB}English (Great Britain)$" "$log")" = 3 ] ||
    fail "three voice descriptions expected"
  # The drive's root, a real mount point, lists no ".." (Linux lists one there).
  key ctrl
  expect_next "speak${TAB}0${TAB}alpha"
  ;;
browse)
  # The drive's root: alpha, beta, x.wav and no way up.
  key Up
  expect_next "speak${TAB}0${TAB}alpha"
  key Down
  expect_next "speak${TAB}0${TAB}beta"
  key Down
  expect_next "speak${TAB}0${TAB}x.wav"
  expect_pixel 640 500 "0,128,0" # a WAV file: the upper picture is green
  key Up
  expect_next "speak${TAB}0${TAB}beta"
  key Up
  expect_next "speak${TAB}0${TAB}alpha"
  expect_pixel 640 500 "0,0,0"
  key Return
  sleep 0.5
  key Down
  expect_next "speak${TAB}0${TAB}song.wav"
  key Down
  expect_next "speak${TAB}0${TAB}tune.mp3"
  expect_pixel 640 500 "0,0,255" # an MP3 file: blue
  key ctrl+Up
  expect_next "speak${TAB}0${TAB}song wav"
  # Back up to the drive's root, which has no ".." to go further.
  key Home
  expect_next "speak${TAB}0${TAB}up"
  key Return
  sleep 0.5
  key Home
  expect_next "speak${TAB}0${TAB}alpha"
  key End
  expect_next "speak${TAB}0${TAB}x.wav"
  ;;
convert)
  key ctrl
  expect_next "speak${TAB}0${TAB}alpha"
  key Return
  sleep 0.5
  key Down
  expect_next "speak${TAB}0${TAB}song.wav"
  key shift
  # "converting" is heard as soon as the encoding starts, before it ends.
  expect_next "convert${TAB}$drive/alpha/song.wav${TAB}$drive/alpha/SONG.mp3"
  expect_next "speak${TAB}2${TAB}converting"
  expect_next "converted${TAB}$drive/alpha/SONG.mp3"
  expect_count "speak${TAB}2${TAB}finish" 1
  mark
  ffprobe -v error -show_entries stream=channels -of csv=p=0 "$drive/alpha/SONG.mp3" |
    grep -qx 2 || fail "SONG.mp3 is no stereo MP3"
  # The list now holds .., SONG.mp3, song.wav, tune.mp3; the cursor stays on song.wav.
  key Down
  expect_next "speak${TAB}0${TAB}tune.mp3"
  key shift
  expect_line "speak${TAB}2${TAB}converting $drive/alpha/tune.mp3 to wav"
  expect_line "convert${TAB}$drive/alpha/tune.mp3${TAB}$drive/alpha/tune.wav"
  expect_line "converted${TAB}$drive/alpha/tune.wav"
  expect_count "speak${TAB}2${TAB}finish" 2
  ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$drive/alpha/tune.wav" |
    grep -qx pcm_s16le || fail "tune.wav is no WAV file"
  ;;
folder)
  key ctrl
  expect_next "speak${TAB}0${TAB}alpha"
  key Down
  expect_next "speak${TAB}0${TAB}beta"
  key Return
  sleep 0.5
  # First each file with Shift, one at a time; the cursor stays on the file converted.
  key Down
  expect_next "speak${TAB}0${TAB}a.wav"
  for n in a b c; do
    [ "$n" = a ] || { key Down; expect_next "speak${TAB}0${TAB}$n.wav"; }
    key shift
    expect_next "converted${TAB}$drive/beta/${n^^}.mp3"
    expect_next "speak${TAB}2${TAB}finish"
  done
  mkdir "$tmp/single"
  mv "$drive/beta/"[ABC].mp3 "$tmp/single/"
  # Then the whole folder at once, on the file the cursor is on.
  key F7
  expect_next "speak${TAB}2${TAB}Convert 3 WAV files to MP3? NO"
  key Up
  expect_next "speak${TAB}2${TAB}YES"
  key Return
  expect_next "speak${TAB}2${TAB}3 files converted"
  for n in A B C; do
    grep -qxF "convert${TAB}$drive/beta/${n,,}.wav${TAB}$drive/beta/$n.mp3" "$log" ||
      fail "no conversion of ${n,,}.wav"
    cmp "$tmp/single/$n.mp3" "$drive/beta/$n.mp3" || fail "$n.mp3 is not the one Shift makes"
  done
  # MP3 to WAV: m1.mp3 with Shift, then the four MP3 files of the folder at once.
  key Down
  expect_next "speak${TAB}0${TAB}m1.mp3"
  key shift
  expect_next "converted${TAB}$drive/beta/m1.wav"
  expect_next "speak${TAB}2${TAB}finish"
  mv "$drive/beta/m1.wav" "$tmp/single/"
  key F7
  expect_next "speak${TAB}2${TAB}Convert 4 MP3 files to WAV? NO"
  key Right
  key Return
  expect_next "speak${TAB}2${TAB}4 files converted"
  cmp "$tmp/single/m1.wav" "$drive/beta/m1.wav" || fail "m1.wav is not the one Shift makes"
  for n in A B C; do
    [ -s "$drive/beta/$n.wav" ] || fail "no $n.wav"
  done
  if ls "$tmp"/t/halvicor-decode-*/TMP.* >/dev/null 2>&1; then fail "the tools' files are left"; fi
  ;;
deleteq)
  key ctrl
  expect_next "speak${TAB}0${TAB}alpha"
  key Return
  sleep 0.5
  # .., a.wav, b.wav, c.wav, song.wav, tune.mp3; B.mp3 will sort in above b.wav.
  key Down
  expect_next "speak${TAB}0${TAB}a.wav"
  key Down
  expect_next "speak${TAB}0${TAB}b.wav"
  # The end of the encoding is heard at once: "finish" is the line right after
  # "converted", with the list read again (B.mp3 above b.wav, the cursor still on b.wav).
  key shift
  expect_next "converted${TAB}$drive/alpha/B.mp3"
  converted_at=$seen
  expect_next "speak${TAB}2${TAB}finish"
  [ "$seen" = $((converted_at + 1)) ] || fail "something came between the end and \"finish\""
  # The question asks about the file below, in the list the new file moved.
  xdotool mousemove 640 512 key Down key F8
  expect_next "speak${TAB}0${TAB}c.wav"
  expect_next "speak${TAB}2${TAB}delete file c.wavchoose. yes or no."
  mark
  # The question is on the screen: the list's rows would be black there.
  expect_pixel 17 40 "0,128,0"
  key Up
  expect_next "speak${TAB}2${TAB}YES"
  key Return
  for _ in $(seq 50); do [ -e "$drive/alpha/c.wav" ] || break; sleep 0.1; done
  [ ! -e "$drive/alpha/c.wav" ] || fail "c.wav was not deleted"
  for f in a.wav b.wav B.mp3; do [ -e "$drive/alpha/$f" ] || fail "$f was deleted"; done
  key ctrl # the cursor stays at c.wav's place, now the next file
  expect_next "speak${TAB}0${TAB}song.wav"
  ;;
deadends)
  key ctrl # alpha
  expect_next "speak${TAB}0${TAB}alpha"
  key Return
  sleep 0.5
  key Down # gone
  expect_next "speak${TAB}0${TAB}gone"
  rmdir "$drive/alpha/gone"
  key Return
  expect_next "speak${TAB}2${TAB}Cannot open folder."
  key ctrl # still in alpha at the same row, which now holds the next folder
  expect_next "speak${TAB}0${TAB}sub"
  key Return
  sleep 0.5
  key Down
  expect_next "speak${TAB}0${TAB}deeper"
  key Return
  sleep 0.5
  rm -rf "$drive/alpha/sub"
  resize 1000 800 # the repaint finds the folder gone
  expect_next "speak${TAB}2${TAB}Cannot open folder."
  key ctrl
  expect_next "speak${TAB}0${TAB}.."
  key Down
  expect_next "speak${TAB}0${TAB}song.wav" # alpha, the nearest folder that lists
  ;;
shrink)
  key Return # into alpha
  sleep 0.5
  key Down
  expect_next "speak${TAB}0${TAB}many"
  key Return
  sleep 0.5
  key End
  expect_next "speak${TAB}0${TAB}t39.wav"
  rm -f "$drive/alpha/many"/t[23]?.wav # ten files are left
  resize 1000 800
  sleep 0.5
  key Up
  expect_next "speak${TAB}0${TAB}t18 wav"
  ;;
info)
  key Return # into alpha
  sleep 0.5
  key Down
  expect_next "speak${TAB}0${TAB}a1.wav"
  key F3
  expect_next "speak${TAB}2${TAB} 16 bits per sample"
  key Down
  expect_next "effect${TAB}3"
  expect_next "speak${TAB}2${TAB} 2 channels"
  key Escape
  sleep 0.3
  key Down
  expect_next "speak${TAB}0${TAB}a2.mp3"
  key F3
  expect_next "speak${TAB}2${TAB}MP3 Bit Rate 128"
  key Escape
  sleep 0.3
  key F4
  expect_next "speak${TAB}2${TAB}Title Old"
  key Down
  expect_next "speak${TAB}2${TAB}Artist Band"
  key Up
  key Return # type a new title
  expect_next "speak${TAB}2${TAB}Title Old"
  key h
  expect_next "speak${TAB}2${TAB}H"
  key shift+i
  expect_next "speak${TAB}2${TAB}I"
  expect_next "cue${TAB}2" # the cue of a two-letter text, once a second
  key Return
  expect_next "speak${TAB}2${TAB}Title HI"
  sleep 2
  [ "$(tail -n +"$((seen + 1))" "$log" | grep -c "^cue")" = 0 ] || fail "the cue goes on after Enter"
  key Escape
  sleep 0.3
  key ctrl
  expect_next "speak${TAB}0${TAB}a2.mp3"
  title=$(/usr/bin/python3 -c 'import sys; from mutagen.id3 import ID3
t = ID3(sys.argv[1]); print(t["TIT2"].text[0], t["TPE1"].text[0])' "$drive/alpha/a2.mp3")
  [ "$title" = "HI Band" ] || fail "the file holds '$title'"
  ;;
unplayable)
  # The real decoders' own texts never reach the user; the error output keeps them.
  key Up
  expect_next "speak${TAB}0${TAB}alpha"
  key Return
  sleep 0.5
  key Down
  expect_next "speak${TAB}0${TAB}song.wav"
  key Return
  expect_next "speak${TAB}2${TAB}This file cannot be played. It is not a WAV file."
  key Down
  expect_next "speak${TAB}0${TAB}tune.mp3"
  key Return
  expect_next "speak${TAB}2${TAB}This file cannot be played. It is damaged: no MP3 sound was found in it."
  grep -q "cannot play $drive/alpha/tune.mp3: " "$tmp/out.txt" ||
    fail "stderr does not keep the decoder's reason: $(cat "$tmp/out.txt")"
  key Down
  expect_next "speak${TAB}0${TAB}zz.wav"
  key Return
  expect_next "speak${TAB}2${TAB}This file cannot be played. It is compressed (ADPCM), which the player does not play."
  grep -q "^open" "$log" && fail "an unplayable file was opened"
  ;;
nosound)
  # Nothing can be heard: the window says so in large letters (right of where the list's
  # short names would be), stderr why.
  for _ in $(seq 50); do [ "$(white_pixels 700x120+300+0)" -gt 200 ] && break; sleep 0.1; done
  [ "$(white_pixels 700x120+300+0)" -gt 200 ] || fail "no message on the window"
  grep -q "no audio device" "$tmp/out.txt" || fail "stderr does not say why: $(cat "$tmp/out.txt")"
  key Down # takes the message away; the list is back, its cursor on alpha
  expect_pixel 20 10 "0,255,255"
  key ctrl
  expect_next "speak${TAB}0${TAB}alpha"
  ;;
startfail)
  expect_line "box${TAB}Failed to set data for 'Version'"
  # Said after the title, not cut off by it.
  last=$(grep "^speak" "$log" | tail -n 1)
  [ "$last" = "speak${TAB}2${TAB}Failed to set data for 'Version'" ] ||
    { sleep 1; last=$(grep "^speak" "$log" | tail -n 1); }
  [ "$last" = "speak${TAB}2${TAB}Failed to set data for 'Version'" ] || fail "last said: $last"
  key ctrl # the program goes on
  expect_next "speak${TAB}0${TAB}alpha"
  ;;
options)
  key F5
  expect_next "speak${TAB}2${TAB}Options"
  key Right
  expect_next "speak${TAB}2${TAB}MP3 BIT RATE 320"
  key Escape
  config="$drive/alpha/config.ini"
  for _ in $(seq 50); do [ -f "$config" ] && break; sleep 0.1; done
  [ "$(head -n 1 "$config" 2>/dev/null)" = $'5\r' ] || fail "config.ini begins: $(head -c 40 "$config" | od -c)"
  [ "$(wc -l <"$config")" = 10 ] || fail "config.ini has $(wc -l <"$config") lines"
  key F1
  expect_next "speak${TAB}2${TAB}help menu arrow up and down escape exit."
  for _ in $(seq 10); do key Down; done
  expect_next "speak${TAB}2${TAB}Using Lame mp3 coding engine - press enter to visit Lame site."
  key Return
  for _ in $(seq 50); do [ -s "$tmp/opened" ] && break; sleep 0.1; done
  [ "$(cat "$tmp/opened" 2>/dev/null)" = "https://lame.sourceforge.io/" ] ||
    fail "the opener was given: $(cat "$tmp/opened" 2>/dev/null)"
  # The opener has ended and been reaped: no child of the program is left a zombie.
  sleep 0.5
  if ps -o stat= --ppid "$app" | grep -q Z; then fail "a zombie child is left"; fi
  ;;
german)
  # The language line walks on past Polish to German: the options screen and the help
  # menu are heard as German's catalogue beside the program has them. With the built-in
  # voice the voice lines follow the language to its first voice, and say so.
  german() {
    python3 -c 'import gettext, sys
t = gettext.GNUTranslations(open(sys.argv[1], "rb"))
print(t.pgettext(sys.argv[3], sys.argv[2]) if len(sys.argv) > 3 else t.gettext(sys.argv[2]))' \
      "$(dirname "$program")/locale/de.mo" "$@" || fail "cannot read the German catalogue"
  }
  # Said with whichever voice the options line now has.
  expect_said() {
    expect_next_match "speak${TAB}[0-9]+${TAB}$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|/]/\\&/g')"
  }
  key F5
  expect_next "speak${TAB}2${TAB}Options"
  for _ in $(seq 9); do key Down; done
  expect_next "speak${TAB}2${TAB}Language version "
  key Right
  expect_said "Wersja językowa Głosy przeniesione na język polski: pliki, katalogi, opcje."
  key Right
  moved="$(german "Voices moved to English: " "voices moved to this language")"
  moved+="$(german files "voice line"), $(german directories "voice line"), $(german options "voice line")."
  expect_said "$(german "Language version ")$moved"
  key Escape
  config="$drive/alpha/config.ini"
  for _ in $(seq 50); do [ -f "$config" ] && break; sleep 0.1; done
  [ "$(sed -n 10p "$config" 2>/dev/null)" = $'2\r' ] || fail "config.ini keeps: $(sed -n 10p "$config" | od -c)"
  key F1
  expect_said "$(german "help menu arrow up and down escape exit.")"
  key Down
  expect_said "$(german "Play, Stop plaing Enter, position arrow left, right")"
  ;;
play)
  key ctrl
  expect_next "speak${TAB}0${TAB}alpha"
  for name in beta x.wav; do
    key Down
    expect_next "speak${TAB}0${TAB}$name"
  done
  key Return
  expect_next "open${TAB}$drive/x.wav"
  expect_next "play${TAB}0"
  sleep 0.5
  key Right
  expect_next_match "seek${TAB}[0-9]+"
  expect_next_match "play${TAB}[0-9]+"
  key Left
  expect_next_match "seek${TAB}[0-9]+"
  key Down
  expect_next "speak${TAB}0${TAB}y.mp3"
  key Return
  expect_next "open${TAB}$drive/y.mp3"
  expect_next "play${TAB}0"
  key F8
  expect_next "close${TAB}$drive/y.mp3"
  expect_next "speak${TAB}2${TAB}delete file y.mp3choose. yes or no."
  # Below the answers, in the rounded rectangle's lower right corner.
  expect_pixel 1245 780 "0,0,255"
  key Up
  expect_next "speak${TAB}2${TAB}YES"
  expect_pixel 1245 780 "255,0,0"
  key Return
  for _ in $(seq 50); do [ -e "$drive/y.mp3" ] || break; sleep 0.1; done
  [ ! -e "$drive/y.mp3" ] || fail "y.mp3 was not deleted"
  key Escape
  expect_next "speak${TAB}2${TAB}Exit program? no "
  key Right
  expect_next "speak${TAB}2${TAB}YES"
  key Return
  expect_next "effect${TAB}1"
  expect_next "exit${TAB}1"
  rc=0
  wait "$app" || rc=$?
  app=""
  [ "$rc" = 1 ] || fail "the program exited with $rc, not 1: $(cat "$tmp/out.txt")"
  grep -q "^box" "$log" && fail "a box was shown"
  echo "e2e $scenario: passed"
  exit 0
  ;;
killed)
  # Killed outright mid-decoding: nothing of the program runs, and its tool goes with it.
  key Return # into alpha
  sleep 0.5
  key Down
  key Down
  expect_next "speak${TAB}0${TAB}tune.mp3"
  key shift
  expect_line "convert${TAB}$drive/alpha/tune.mp3${TAB}$drive/alpha/tune.wav"
  for _ in $(seq 100); do [ -s "$tmp/lame.pid" ] && break; sleep 0.1; done
  tool=$(cat "$tmp/lame.pid" 2>/dev/null) || fail "the decoding tool did not start"
  kill -KILL "$app"
  wait "$app" 2>/dev/null || true
  app=""
  gone=""
  for _ in $(seq 50); do
    state=$(sed 's/.*) \(.\).*/\1/' "/proc/$tool/stat" 2>/dev/null) || { gone=1; break; }
    [ "$state" = Z ] && { gone=1; break; }
    sleep 0.1
  done
  [ -n "$gone" ] || { kill -KILL "$tool"; fail "the decoding tool outlived the program"; }
  echo "e2e $scenario: passed"
  exit 0
  ;;
*) fail "unknown scenario" ;;
esac
stop_program
# The decoder's private folder goes with the program.
left=$(ls -A "$tmp/t" | grep '^halvicor-' || true)
[ -z "$left" ] || fail "left behind: $left"
echo "e2e $scenario: passed"
