#!/usr/bin/env bash
# Completes command lines with orvane's bash completion as bash-completion
# does on Tab, and checks the words offered: the commands, each command's
# options (the same as its --help lists), the values of the options with a
# fixed set, and file names where a file goes.
#
# Usage: completion_test.sh ORVANE COMPLETION_FILE
# Prints "SKIPPED: ..." and succeeds when bash-completion is not installed.
set -uo pipefail
orvane=$1
completion=$2
if [ ! -r /usr/share/bash-completion/bash_completion ]; then
    echo "SKIPPED: bash-completion is not installed (apt-get install bash-completion)"
    exit 0
fi
# bash-completion expects an interactive shell's settings.
source /usr/share/bash-completion/bash_completion
source "$completion"
# compopt acts only inside a completion bash runs itself.
compopt() { :; }

# A folder of files to complete, and orvane by the name the completion is for.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/files/takes"
ln -s "$(realpath "$orvane")" "$work/bin/orvane"
touch "$work/files/guitar.wav" "$work/files/deep.fxp" "$work/files/other.so" \
      "$work/files/keys.json" "$work/files/notes.txt"
cd "$work/files"
PATH="$work/bin:$PATH"

failures=0
# complete LINE: what Tab offers at the end of LINE, sorted, one per line.
complete_line() {
    COMP_LINE=$1
    COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    if [[ $COMP_LINE == *" " ]]; then COMP_WORDS+=(""); fi
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _orvane orvane "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort
}
expect() {
    local line=$1 expected got
    expected=$(printf '%s\n' "${@:2}" | sort)
    got=$(complete_line "$line")
    if [ "$got" != "$expected" ]; then
        echo "FAIL: '$line<Tab>' offers [$(echo $got)], expected [$(echo $expected)]"
        failures=$((failures + 1))
    fi
}
# The options a command's --help lists, as the man page test reads them.
help_options() {
    orvane "$@" --help | grep -oE '^\s+(-[a-z]|--[a-z][-a-z0-9]*)(, --[a-z][-a-z0-9]*)?' |
        grep -oE -- '--?[a-z][-a-z0-9]*' | sort -u
}

expect "orvane " render info check preset help
expect "orvane re" render
expect "orvane --v" --version
expect "orvane help " render info check preset
expect "orvane preset " save
expect "orvane render --bits " 16 24 32
expect "orvane render --tail " auto
expect "orvane render --set fe" feedback=
expect "orvane render --set swap" 'swap\ chan='
expect "orvane render --automate " rate= min= max= 'swap\ chan=' 'l/r\ phase=' feedback= keys.json takes
expect "orvane check --only lo" load
expect "orvane check --only load,op" load,open-close load,opcodes
expect "orvane render --plugin " other.so takes
expect "orvane render --preset " deep.fxp takes
expect "orvane render -o " takes
expect "orvane render gu" guitar.wav
expect "orvane render guitar.wav " deep.fxp guitar.wav keys.json notes.txt other.so takes
expect "orvane preset save d" deep.fxp
for words in render info check "preset save"; do
    # shellcheck disable=SC2086
    expect "orvane $words -" $(help_options $words)
done

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "completion offers the commands, options, values and files"
