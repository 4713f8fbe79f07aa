#!/bin/sh
# Starts qvx-phone --rfc2217 on a free loopback port with the profile given, runs a program
# (a Windows one through its launcher too) with $QVX_TEST_RFC2217 naming the phone's URL, then
# stops the phone. Exit status 77 (a skip to CTest) when there is no qvx-phone to start.
#
#   run_beside_qvx_phone.sh QVX_PHONE PROFILE PROGRAM [ARGUMENTS...]
set -eu
phone=$1
profile=$2
shift 2
if [ ! -x "$phone" ]; then
  echo "no qvx-phone at $phone (the Linux build's, made by the ci preset)" >&2
  exit 77
fi
address_file=$(mktemp)
"$phone" --rfc2217 0 --profile "$profile" >"$address_file" &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -f "$address_file"' EXIT
# Its first line is 127.0.0.1:PORT, once it listens.
tries=0
until [ -s "$address_file" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 200 ] || ! kill -0 $pid 2>/dev/null; then
    echo "qvx-phone did not start" >&2
    exit 1
  fi
  sleep 0.05
done
QVX_TEST_RFC2217="rfc2217://$(head -n 1 "$address_file")" "$@"
