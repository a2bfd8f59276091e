#!/usr/bin/env bash
# Installs what is missing, builds and starts the desktop program.
# With no arguments it runs on the built-in emulator (a Gorvane); pass
# arguments to choose, e.g. `--simulate axilon`, or `--port` to use orvant.cfg's COM port.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target orvant orvant-cli orvant-sim
if [ $# -eq 0 ]; then set -- --simulate gorvane; fi
demo=true
if [ "$1" = "--port" ]; then shift; demo=false; fi
# The program keeps orvant.cfg in the folder it runs from: give it one under
# build/, so the source folder is never written to.
mkdir -p build/run
cd build/run
# The emulator demo starts on a settings file of defaults, written by the
# program itself, so a first run opens on the main window rather than on the
# "No config file found" message. A real port keeps that message the first time.
if $demo && [ ! -e orvant.cfg ]; then
    ../src/app/orvant --write-default-config orvant.cfg
fi
exec ../src/app/orvant "$@"
