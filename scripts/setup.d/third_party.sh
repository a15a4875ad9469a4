#!/usr/bin/env bash
# Finds the third-party sources the build compiles (JUCE 8.0.8, the ARA SDK 2.2.0, the VST3 SDK
# and pluginval): $ZANTIC_THIRD_PARTY, else ../shared/third_party beside the repository. On a
# machine with neither it clones the same tagged releases into the user's cache, where the
# build looks next.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

JUCE=JUCE-8.0.8
ARA=ARA_SDK-2.2.0
VST3=vst3sdk-v3.7.1_build_50
PLUGINVAL=pluginval-1.0.3-15-g6b028fd

complete() { [ -f "$1/$JUCE/CMakeLists.txt" ] && [ -d "$1/$ARA/ARA_API" ] && [ -d "$1/$VST3/pluginterfaces" ] && [ -f "$1/$PLUGINVAL/CMakeLists.txt" ]; }

for candidate in "${ZANTIC_THIRD_PARTY:-}" "$here/../shared/third_party"; do
    if [ -n "$candidate" ] && complete "$candidate"; then
        echo "third_party: $(cd "$candidate" && pwd)"
        exit 0
    fi
done

cache="${XDG_CACHE_HOME:-$HOME/.cache}/zantic-drums/third_party"
complete "$cache" && { echo "third_party: $cache"; exit 0; }
mkdir -p "$cache"

# clone NAME URL REF [--recursive]: one tagged release, no history.
clone() {
    local name="$1" url="$2" ref="$3"; shift 3
    [ -e "$cache/$name/.done" ] && return 0
    rm -rf "$cache/$name.part"
    git clone --quiet --depth 1 --branch "$ref" "$@" "$url" "$cache/$name.part"
    touch "$cache/$name.part/.done"
    rm -rf "$cache/$name"
    mv "$cache/$name.part" "$cache/$name"
}

clone "$JUCE" https://github.com/juce-framework/JUCE.git 8.0.8
clone "$ARA" https://github.com/Celemony/ARA_SDK.git releases/2.2.0 --recurse-submodules --shallow-submodules
clone "$VST3" https://github.com/steinbergmedia/vst3sdk.git v3.7.1_build_50 --recurse-submodules --shallow-submodules

# pluginval's release is a commit on its development branch; its own copy of JUCE is not used.
if [ ! -e "$cache/$PLUGINVAL/.done" ]; then
    rm -rf "$cache/$PLUGINVAL.part"
    git init --quiet "$cache/$PLUGINVAL.part"
    git -C "$cache/$PLUGINVAL.part" fetch --quiet --depth 1 https://github.com/Tracktion/pluginval.git 6b028fd2e77759eb5c6acdefea7b0e3c34429192
    git -C "$cache/$PLUGINVAL.part" checkout --quiet FETCH_HEAD
    touch "$cache/$PLUGINVAL.part/.done"
    mv "$cache/$PLUGINVAL.part" "$cache/$PLUGINVAL"
fi
echo "third_party: $cache"
