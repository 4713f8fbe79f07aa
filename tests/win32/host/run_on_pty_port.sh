#!/bin/sh
# Makes COM port PORT of a wine prefix the pseudo-terminal named in $QVX_PTY_DEVICE, runs a
# Windows program there with $QVX_PTY_PEER=PORT, and puts the prefix back.
#
#   run_on_pty_port.sh WINE_RUN PREFIX PORT PROGRAM [ARGUMENTS...]
#
# Wine links dosdevices/comN to its serial devices each time a session starts, taking
# HKLM\Software\Wine\Ports first; so the value is set, the session ended, and the program
# starts a new session in which dosdevices/comN leads to the terminal.
set -eu
wine_run=$1
prefix=$2
port=$3
shift 3
key='HKLM\Software\Wine\Ports'
link="$prefix/dosdevices/$(echo "$port" | tr 'A-Z' 'a-z')"
WINEPREFIX=$prefix
export WINEPREFIX

"$wine_run" reg add "$key" /v "$port" /t REG_SZ /d "$QVX_PTY_DEVICE" /f >/dev/null
wineserver -w

status=0
QVX_PTY_PEER=$port "$wine_run" "$@" || status=$?
if [ "$(readlink "$link")" != "$QVX_PTY_DEVICE" ]; then
  echo "$link does not lead to $QVX_PTY_DEVICE: the program did not talk to the terminal" >&2
  status=1
fi

"$wine_run" reg delete "$key" /v "$port" /f >/dev/null || true
wineserver -w
exit $status
