#!/usr/bin/env bash
# make-deb.sh OUT_DIR [JOBS]: the source package, and the binary packages built from it by
# dpkg-buildpackage, all in OUT_DIR:
#   halvicor2_UPSTREAM.orig.tar.xz      the checkout's files without debian/
#   halvicor2_VERSION.debian.tar.xz     debian/
#   halvicor2_VERSION.dsc
#   halvicor2_VERSION_ARCH.deb, halvicor2-dbgsym_VERSION_ARCH.deb, .buildinfo, .changes
# The source is unpacked into OUT_DIR/halvicor2-UPSTREAM and built there, as a buildd
# builds it. Two runs on the same files give the same bytes: every time stamp is the
# changelog's, and the umask is fixed.
set -euo pipefail
umask 022
export LC_ALL=C.UTF-8
src=$(cd "$(dirname "$0")/.." && pwd -P)
out=${1:?usage: make-deb.sh OUT_DIR [JOBS]}
jobs=${2:-$(nproc)}

fail() { echo "make-deb: $*" >&2; exit 1; }
mkdir -p -- "$out"
out=$(cd -- "$out" && pwd -P)
case $out/ in
"$src"/debian/* | "$src"/.git/*) fail "OUT_DIR must not lie in debian/ or .git/" ;;
esac

changelog=$src/debian/changelog
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
upstream=${version#*:}
upstream=${upstream%-*}
# The upstream tarball's time is that of the upstream release (the oldest entry for this
# version), so that a new Debian revision keeps the same tarball.
upstream_epoch=$(dpkg-parsechangelog -l "$changelog" --all --format rfc822 |
  awk -v up="$upstream" '
    /^Version: / { v = $2; sub(/^[0-9]+:/, "", v); sub(/-[^-]*$/, "", v); same = (v == up)
                   if (!same && seen) exit }
    /^Timestamp: / && same { t = $2; seen = 1 }
    END { if (seen) print t }')
[ -n "$upstream_epoch" ] || fail "no changelog entry for $upstream"
# Everything else, as dpkg-buildpackage does: the time of the latest entry.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
export SOURCE_DATE_EPOCH

# The checkout's files: those git knows (tracked, or new and not ignored) that are there,
# so that nothing a build made goes into the source package.
git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1 ||
  fail "$src is no git checkout: the source package is made from a checkout's files"
list_files() {
  git -C "$src" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do
      [ -f "$src/$f" ] || [ -L "$src/$f" ] && printf '%s\0' "$f"
    done
}
archive() { # EPOCH PREFIX: the files on stdin (NUL-separated) as a tar stream, whatever
  # their times, owners and the umask they were checked out with
  tar --create --format=gnu --directory="$src" --sort=name --mtime="@$1" --owner=0 \
    --group=0 --numeric-owner --mode='u+rw,go-w,a+rX' --transform="s,^,$2,S" \
    --null --no-recursion --files-from=-
}

name=halvicor2-$upstream
orig=$out/halvicor2_$upstream.orig.tar.xz
files=$(mktemp)
trap 'rm -f "$files"' EXIT
list_files >"$files"
grep -qzx 'debian/control' "$files" || fail "no debian/control among the checkout's files"
grep -zv '^debian/' "$files" | archive "$upstream_epoch" "$name/" | xz -6 -T1 >"$orig.new"
mv -f -- "$orig.new" "$orig"

# The unpacked source with its debian/, built afresh.
rm -rf -- "${out:?}/$name"
mkdir -p -- "$out/$name"
tar -xJf "$orig" -C "$out"
grep -z '^debian/' "$files" | archive "$SOURCE_DATE_EPOCH" "" | tar -x -C "$out/$name"

cd "$out/$name"
DEB_BUILD_OPTIONS="parallel=$jobs${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}" \
  dpkg-buildpackage --sanitize-env -us -uc
