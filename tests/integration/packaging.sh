#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a packager checks:
# every installed program answers --version and --help without a display, the
# desktop entry and the AppStream metainfo validate, and every manual page
# formats without a warning.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }

for program in orvant orvant-cli orvant-sim; do
    exe=$prefix/bin/$program
    [ -x "$exe" ] || fail "$program is not installed in bin"
    version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" --version) ||
        fail "$program --version exits $?"
    [[ $version == "$program "[0-9]* ]] || fail "$program --version printed '$version'"
    help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" --help) || fail "$program --help exits $?"
    grep -q -- "--simulate\|--model" <<<"$help" || fail "$program --help says nothing of its options"

    page=$prefix/share/man/man1/$program.1
    [ -f "$page" ] || fail "no manual page for $program"
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "$program.1: $warnings"
    if command -v man >/dev/null; then
        MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" || fail "man -l $program.1 shows no NAME section"
        # The page reads in an 80-column terminal without a line running over.
        wide=$(MANWIDTH=80 man -l "$page" 2>/dev/null | awk 'length > 80')
        [ -z "$wide" ] || fail "$program.1 runs past 80 columns: $wide"
    else
        echo "packaging: no man here, the pages' rendering is not checked"
    fi
done

# Each installed page lists what its program takes today.
MANWIDTH=200 man -l "$prefix/share/man/man1/orvant-cli.1" 2>/dev/null | grep -q "firmware program FILE" ||
    fail "orvant-cli.1 does not list the firmware commands"

desktop-file-validate "$prefix/share/applications/com.kelvast.orvant.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/com.kelvast.orvant.metainfo.xml" >/dev/null
[ -f "$prefix/share/icons/hicolor/scalable/apps/com.kelvast.orvant.svg" ] || fail "no icon"
[ -f "$prefix/share/orvant/orvant.txt" ] || fail "no help file"
[ -f "$prefix/share/bash-completion/completions/orvant-cli" ] || fail "no bash completion"
[ -f "$prefix/share/doc/orvant/LICENSE" ] || fail "no licence"

# The completion offers the program's commands.
completions=$(PATH="$prefix/bin:$PATH" bash -c '
    source "$1"; COMP_WORDS=(orvant-cli fir); COMP_CWORD=1; _orvant_cli; echo "${COMPREPLY[*]}"' _ \
    "$prefix/share/bash-completion/completions/orvant-cli")
[ "$completions" = firmware ] || fail "completion of 'fir' gave '$completions'"

# complete WORD...: what the completion offers for the last word.
complete_words() {
    PATH="$prefix/bin:$PATH" bash -c '
        source "$1"; shift; COMP_WORDS=(orvant-cli "$@"); COMP_CWORD=$#; _orvant_cli
        echo "${COMPREPLY[*]}"' _ "$prefix/share/bash-completion/completions/orvant-cli" "$@"
}
# After set it offers the setting names, and the program takes every one of
# them (a bad value is refused as a value, not the name as unknown).
settings=$(complete_words set "")
[ "$settings" = "zero span alarm warning c-mask e1-mask e2-mask vtsa-min vtsa-max" ] ||
    fail "completion after 'set' gave '$settings'"
for name in $settings; do
    refused=$("$prefix/bin/orvant-cli" --simulate quorin-qdx set "$name" x 2>&1) && fail "set $name x was taken"
    [[ $refused != *"unknown setting"* ]] || fail "completion offers $name, orvant-cli refuses it: $refused"
done
[ "$(complete_words set e)" = "e1-mask e2-mask" ] || fail "completion of 'set e' gave '$(complete_words set e)'"
# The options are the real ones: the help's --opt=value prose is none.
options=$(complete_words --)
[[ " $options " == *" --simulate "* && " $options " == *" --read-twice "* ]] || fail "completion of '--' gave '$options'"
[[ " $options " != *" --opt "* ]] || fail "completion offers --opt"

# The desktop program: its completion offers its own options, --user-config
# among them, and the models after --simulate; its page tells where
# --user-config keeps the settings; the menu entry starts it with that option.
complete_orvant() {
    PATH="$prefix/bin:$PATH" bash -c '
        source "$1"; shift; COMP_WORDS=(orvant "$@"); COMP_CWORD=$#; _orvant
        echo "${COMPREPLY[*]}"' _ "$prefix/share/bash-completion/completions/orvant" "$@"
}
[ "$(complete_orvant --us)" = --user-config ] || fail "completion of 'orvant --us' gave '$(complete_orvant --us)'"
[ "$(complete_orvant --write)" = --write-default-config ] ||
    fail "completion of 'orvant --write' gave '$(complete_orvant --write)'"
[ "$(complete_orvant --simulate gorv)" = "gorvane gorvane-early" ] ||
    fail "completion of 'orvant --simulate gorv' gave '$(complete_orvant --simulate gorv)'"
MANWIDTH=200 man -l "$prefix/share/man/man1/orvant.1" 2>/dev/null | grep -q "orvant/orvant.cfg" ||
    fail "orvant.1 does not say where --user-config keeps the settings"
grep -qx "Exec=orvant --user-config" "$prefix/share/applications/com.kelvast.orvant.desktop" ||
    fail "the desktop entry does not start orvant --user-config"
echo "packaging: all checks passed"
