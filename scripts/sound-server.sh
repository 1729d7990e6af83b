#!/usr/bin/env bash
# A private PulseAudio server for a test run: its own runtime folder, one null sink ("pelorin_null",
# 44 100 Hz mono) as the default output and its monitor, as the source "pelorin_in", the default
# input, reached through PULSE_SERVER only. Nothing of the user's own sound server is touched.
#
#   eval "$(scripts/sound-server.sh start)"   starts it and prints the exports for its clients
#                                             (PULSE_SERVER, PELORIN_SOUND_DIR)
#   scripts/sound-server.sh stop DIR          stops the server of folder DIR and removes the folder
#
# Runs as root too (CI): the server is a per-user one (--system=no), kept up while idle.
set -euo pipefail
case "${1:-}" in
start)
    command -v pulseaudio >/dev/null || { echo "sound-server: pulseaudio is not installed" >&2; exit 1; }
    dir="$(mktemp -d "${TMPDIR:-/tmp}/pelorin-sound.XXXXXX")"
    mkdir -p "$dir/runtime" "$dir/home"
    chmod 700 "$dir" "$dir/runtime"
    # The server's own environment only: its runtime folder, home and no session bus.
    if ! env -u DBUS_SESSION_BUS_ADDRESS -u PULSE_SERVER HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" \
        PULSE_RUNTIME_PATH="$dir/runtime" XDG_CONFIG_HOME="$dir/home" \
        pulseaudio --system=no --daemonize=yes -n --exit-idle-time=-1 --use-pid-file=yes \
            --disallow-module-loading=no --log-target="file:$dir/server.log" \
            --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
            --load="module-null-sink sink_name=pelorin_null rate=44100 channels=1 sink_properties=device.description=PelorinNull" \
            >"$dir/start.log" 2>&1; then
        echo "sound-server: pulseaudio did not start:" >&2
        cat "$dir/start.log" "$dir/server.log" >&2 2>/dev/null || true
        rm -rf "$dir"
        exit 1
    fi
    # Up in a moment; a loaded machine (a test run beside other work) can take seconds: 30 s at most.
    for _ in $(seq 300); do
        [ -S "$dir/native" ] && PULSE_SERVER="unix:$dir/native" pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done
    if ! PULSE_SERVER="unix:$dir/native" pactl info >/dev/null 2>&1; then
        echo "sound-server: pulseaudio does not answer" >&2
        "$0" stop "$dir"
        exit 1
    fi
    # The server is the tests' listener: where this user may (root, or an rtprio limit), all its
    # threads take the real-time class that its own sink thread has, so that a loaded machine does
    # not hold up what it hands between the program and the recording, and what is judged is the
    # program. Elsewhere it keeps its own priorities.
    chrt -a -r -p 5 "$(cat "$dir/runtime/pid")" >/dev/null 2>&1 || true
    # Qt lists no monitor as an input: the monitor is also a plain source, the default input.
    if ! PULSE_SERVER="unix:$dir/native" pactl load-module module-remap-source master=pelorin_null.monitor \
            source_name=pelorin_in channels=1 source_properties=device.description=PelorinIn >/dev/null ||
       ! PULSE_SERVER="unix:$dir/native" pactl set-default-source pelorin_in; then
        echo "sound-server: the input from the monitor could not be made" >&2
        "$0" stop "$dir"
        exit 1
    fi
    echo "export PULSE_SERVER='unix:$dir/native' PELORIN_SOUND_DIR='$dir'"
    ;;
stop)
    dir="${2:?the folder printed by start}"
    pid="$(cat "$dir/runtime/pid" 2>/dev/null || true)"
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 start | stop DIR" >&2
    exit 2
    ;;
esac
