# Bash completion of promptwright. The options come from the program's own --help texts and the
# names from its listings (which never write a file), so the completion follows the installed program.

# The option lines of "promptwright COMMAND [ACTION] --help": "-m" "--model" ... ; with "values",
# only the options that take a value.
_promptwright_options()
{
    "$1" "${@:3}" --help 2>/dev/null | sed -nE 's/^  (-[A-Za-z]), (--[a-z-]+)( [A-Z|-]+)?  .*/\1 \2\3/p; s/^      (--[a-z-]+)( [A-Z|-]+)?  .*/\1\2/p' |
        while IFS=' ' read -r first second third; do
            local short="" long=$first value=$second
            if [[ $first != --* ]]; then
                short=$first long=$second value=$third
            fi
            if [[ $2 == all || -n $value ]]; then
                echo "$short $long"
            fi
        done
}

# The names in the first column of "promptwright models" or "promptwright tasks".
_promptwright_names()
{
    "$1" "$2" "${@:3}" 2>/dev/null | tail -n +2 | cut -f1
}

# COMPREPLY: the words of a list, one a line (names may hold blanks), that start with the current word.
_promptwright_reply()
{
    local IFS=$'\n'
    COMPREPLY=($(compgen -W "$1" -- "$cur"))
}

_promptwright()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local program=${COMP_WORDS[0]} command=${COMP_WORDS[1]} action="" data=() i
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "run serve tasks models history help --help --version" -- "$cur"))
        return
    fi
    if [[ ($command == tasks || $command == models || $command == history) && $COMP_CWORD -gt 2 ]]; then
        case ${COMP_WORDS[2]} in add | edit | remove | show | diff | export | available) action=${COMP_WORDS[2]} ;; esac
    fi
    for ((i = 2; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        -d | --data) data=(--data "${COMP_WORDS[i + 1]}") ;;
        --data=*) data=(--data "${COMP_WORDS[i]#--data=}") ;;
        esac
    done

    case $prev in
    -m | --model | --default | --fallback)
        [[ $command == models && -n $action ]] && return
        _promptwright_reply "$(_promptwright_names "$program" models "${data[@]}")"
        return
        ;;
    -t | --task)
        _promptwright_reply "$(_promptwright_names "$program" tasks "${data[@]}")"
        return
        ;;
    --status)
        _promptwright_reply $'Finished\nFailed\nSkipped\nRetrying\nAbandoned\nInterrupted'
        return
        ;;
    --format)
        _promptwright_reply $'jsonl\nmd'
        return
        ;;
    -d | --data)
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
        ;;
    -i | --input | -o | --output | --schema)
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    esac
    if [[ $prev == -* ]]; then
        local takes
        takes=$(_promptwright_options "$program" values "$command" $action | tr ' ' '\n')
        if grep -qxF -- "$prev" <<<"$takes"; then
            return # a value of the user's own
        fi
    fi
    if [[ $command == help ]]; then
        ((COMP_CWORD == 2)) && _promptwright_reply $'run\nserve\ntasks\nmodels\nhistory'
        return
    fi
    if [[ $cur == -* ]]; then
        _promptwright_reply "$(_promptwright_options "$program" all "$command" $action | tr ' ' '\n')"
        return
    fi
    if [[ ($command == tasks || $command == models || $command == history) && $COMP_CWORD -eq 2 ]]; then
        local actions=$'add\nedit\nremove\navailable\nlist'
        [[ $command == tasks ]] && actions=$'add\nedit\nremove\nshow\nlist'
        [[ $command == history ]] && actions=$'show\ndiff\nexport'
        _promptwright_reply "$actions"
        return
    fi
    if [[ $action == edit || $action == remove || $action == available || ($command == tasks && $action == show) ]]; then
        _promptwright_reply "$(_promptwright_names "$program" "$command" "${data[@]}")"
        return
    fi
    if [[ $command == run ]]; then
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}
complete -F _promptwright promptwright
