# bash completion for orvane: its commands, each command's options, the
# values of the options that take one of a fixed set, and file names where a
# command or option takes a file. Installed as
# share/bash-completion/completions/orvane, where bash-completion loads it
# the first time orvane is completed.

_orvane() {
    local cur prev words cword
    _init_completion -n = || return

    local commands="render info check preset help"
    local general="-h --help --version"
    local render_options="--demo -o --output -j --jobs --plugin --set --preset --program
        --automate --automation-step --block --bits --no-dither --seed --tail
        --no-latency-compensation --quiet --json -h --help"
    local info_options="--plugin --json -h --help"
    local check_options="--plugin --strict --only --hung-after --timeout --seed --repeat
        --fuzz --json --list --verbose -h --help"
    local preset_options="--plugin --preset --program --set -h --help"
    # Orvane's parameters, by the names --set and --automate take (two with a
    # space, offered escaped).
    local parameters=(rate min max "swap chan" "l/r phase" feedback)

    # The command is the first word after orvane that is not an option.
    local command="" i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} != -* ]]; then
            command=${words[i]}
            break
        fi
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$general" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    # Values of the option before the cursor.
    case $prev in
        --plugin)
            _filedir '@(so|dll|clap)'
            return
            ;;
        --preset)
            _filedir '@(fxp|fxb)'
            return
            ;;
        -o | --output)
            _filedir -d
            return
            ;;
        --bits)
            COMPREPLY=($(compgen -W "16 24 32" -- "$cur"))
            return
            ;;
        --tail)
            COMPREPLY=($(compgen -W "auto" -- "$cur"))
            return
            ;;
        --only)
            local checks
            checks=$("${words[0]}" check --list 2>/dev/null | awk '{print $1}')
            # A comma-separated list: complete the name after the last comma.
            local done_part="" last=$cur
            if [[ $cur == *,* ]]; then
                done_part=${cur%,*},
                last=${cur##*,}
            fi
            COMPREPLY=($(compgen -P "$done_part" -W "$checks" -- "$last"))
            return
            ;;
        --set | --automate)
            # NAME= from the parameters; --automate also takes a .json file.
            [[ $cur == *=* ]] && return
            local name
            for name in "${parameters[@]}"; do
                [[ $name == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$name")=")
            done
            [[ $prev == --automate ]] && _filedir json
            [[ ${#COMPREPLY[@]} -gt 0 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace
            return
            ;;
        -j | --jobs | --program | --automation-step | --block | --seed | --hung-after | \
            --timeout | --repeat | --fuzz)
            return
            ;;
    esac

    case $command in
        render)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "$render_options" -- "$cur"))
            else
                _filedir
            fi
            ;;
        info)
            COMPREPLY=($(compgen -W "$info_options" -- "$cur"))
            ;;
        check)
            COMPREPLY=($(compgen -W "$check_options" -- "$cur"))
            ;;
        preset)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "$preset_options" -- "$cur"))
            elif [[ $prev == preset ]]; then
                COMPREPLY=($(compgen -W "save" -- "$cur"))
            else
                _filedir '@(fxp|fxb)'
            fi
            ;;
        help)
            if [[ $prev == help ]]; then
                COMPREPLY=($(compgen -W "render info check preset" -- "$cur"))
            fi
            ;;
    esac
} &&
    complete -F _orvane orvane
