#!/bin/sh
# Starts Halvicor 2 from the installed tree in the user's own configuration folder, so that
# its settings file config.ini is the user's and never written where the program lies.
# The program is found relative to this file (../libexec/halvicor2), so that an unpacked
# copy of the package works the same. Every argument is passed on unchanged.
#
# No value from the user or the environment is run or re-read by the shell: every one is
# quoted, and paths are cut with the shell's own pattern removal.
set -u

fail() {
    printf 'halvicor2: %s\n' "$1" >&2
    exit 2
}

# This file's own path, with links resolved (/bin may be a link to /usr/bin).
self=$(readlink -f -- "$0") || fail "cannot find where this launcher lies"
case $self in
/*/*) ;;
*) fail "cannot find where this launcher lies" ;;
esac
bin=${self%/*}
program=${bin%/*}/libexec/halvicor2
[ -x "$program" ] || fail "the program is missing: $program"

# The XDG base folder of configuration: the variable when it holds an absolute path.
case ${XDG_CONFIG_HOME-} in
/*) config_home=$XDG_CONFIG_HOME ;;
*)
    case ${HOME-} in
    /*) config_home=$HOME/.config ;;
    *) fail "neither XDG_CONFIG_HOME nor HOME names a folder for the settings" ;;
    esac
    ;;
esac
folder=$config_home/halvicor2

# A configuration base made here is the user's alone, as the base folders ought to be.
if [ ! -d "$config_home" ]; then
    (umask 077 && mkdir -p -- "$config_home") || fail "cannot make the folder $config_home"
fi
mkdir -p -- "$folder" || fail "cannot make the folder $folder"
cd -P -- "$folder" || fail "cannot enter the folder $folder"
exec "$program" "$@"
