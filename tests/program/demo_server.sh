# Sourced by the program tests: a new demo server in a folder of its own, removed at the end,
# with the settings, the log and the monitor's message folder beside it, and no display.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export STACKWRIGHT_DM_SERVER="$work/server" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" TEMP="$work"
export QT_QPA_PLATFORM=offscreen STACKWRIGHT_MONITOR_BUS="$work/bus"
# As under a scheduler: no runtime folder, so nothing the run makes may stay in TMPDIR.
unset XDG_RUNTIME_DIR
"$dm_tool" init "$STACKWRIGHT_DM_SERVER" --demo >/dev/null
