#!/usr/bin/env bash
# Puts the pinned ONNX Runtime shared library into the user's cache, outside the source tree.
# It comes from the npm package onnxruntime-node, fetched with `npm pack` so that none of the
# package's install scripts run; only its Linux library is kept. The build copies it beside the
# plug-in binary as libonnxruntime_hlnd.so.
set -euo pipefail

ORT_VERSION="1.30.0"
ORT_INTEGRITY="sha512-twhs1C2C/BFkz1yc5OY0KIU2GUq6DURO7hD4bx5Q2Qy3nAMJwRXW8xU3NVczE29VA9lolLOYepoD8fjTGOfIqw=="

cache="${XDG_CACHE_HOME:-$HOME/.cache}/zantic-drums/onnxruntime"
library="$cache/lib/libonnxruntime.so.1"
stamp="$cache/VERSION"

if [ -f "$library" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$ORT_VERSION" ]; then
    exit 0
fi

case "$(uname -m)" in
    x86_64)  arch=x64 ;;
    aarch64) arch=arm64 ;;
    *) echo "onnxruntime: no prebuilt library for $(uname -m); analysis will be disabled" >&2; exit 0 ;;
esac

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

(cd "$work" && npm pack --silent --ignore-scripts "onnxruntime-node@$ORT_VERSION" >/dev/null)
tarball="$work/onnxruntime-node-$ORT_VERSION.tgz"

# The registry's answer is checked against the digest pinned here, not only against its own metadata.
actual="sha512-$(node -e 'const c=require("crypto"),f=require("fs");process.stdout.write(c.createHash("sha512").update(f.readFileSync(process.argv[1])).digest("base64"))' "$tarball")"
if [ "$actual" != "$ORT_INTEGRITY" ]; then
    echo "onnxruntime: onnxruntime-node@$ORT_VERSION does not match its pinned digest" >&2
    exit 1
fi

member="package/bin/napi-v6/linux/$arch/libonnxruntime.so.1"
tar -xzf "$tarball" -C "$work" "$member"

mkdir -p "$cache/lib"
install -m 0644 "$work/$member" "$library.tmp"
mv -f "$library.tmp" "$library"
echo "$ORT_VERSION" > "$stamp"
echo "onnxruntime: installed $library ($ORT_VERSION)"
