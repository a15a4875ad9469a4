#!/usr/bin/env bash
# Opens the bundle in JUCE's AudioPluginHost through ARA, with the host's ARA document made from
# one drum recording, and saves a picture of the plug-in's editor window once it has had time to
# analyse and draw the track's notes. Needs an X display (run under xvfb-run).
#   run-ara-editor.sh <AudioPluginHost> <zantic_ara_host_driver> <bundle.vst3> <audio.wav> <out.png> <home>
set -uo pipefail
[ $# -eq 6 ] || { echo "usage: $0 <AudioPluginHost> <driver> <bundle.vst3> <audio.wav> <out.png> <home>" >&2; exit 2; }
host="$1" driver="$2" bundle="$3" audio="$4" out="$5" home="$6"
# JUCE's host names a plug-in window after the plug-in and its format.
title="$(basename "$bundle" .vst3) (VST3)"

rm -rf "$home" && mkdir -p "$home"
export HOME="$home"
graph="$home/ara-editor.filtergraph"
"$driver" graph "$bundle" "$audio" "$graph" || exit 1

"$host" "$graph" > "$home/host.log" 2>&1 &
hostPid=$!
"$driver" capture "$title" "$out" --wait-ms 120000 --settle-ms "${ZANTIC_ARA_EDITOR_SETTLE_MS:-20000}"
rc=$?

if ! kill -0 "$hostPid" 2>/dev/null; then
    echo "FAIL: the AudioPluginHost ended early" >&2
    rc=1
fi
kill "$hostPid" 2>/dev/null
wait "$hostPid" 2>/dev/null
tail -n 40 "$home/host.log"
[ $rc -eq 0 ] && echo "PASS: the plug-in's ARA editor in the AudioPluginHost, captured to $out"
exit $rc
