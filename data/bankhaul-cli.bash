# bash completion for bankhaul-cli
#
# The commands and options come from the program's own --help, so the completion follows the
# program as it grows; file arguments complete as files, --out as directories.

_bankhaul_cli_words() {
    # Commands are the first words of the lines under the "Commands:" (or "Subcommands:")
    # heading; options are every --word the help of the command mentions.
    local what=$1 cmd=$2 help
    if [[ $what == commands ]]; then
        help=$("$3" --help 2>/dev/null) || return
        awk '/^(Sub)?[Cc]ommands:/ { on = 1; next }
             on && /^[^ ]/ { on = 0 }
             on && /^  [a-z][a-z0-9-]*/ { print $1 }' <<<"$help"
    else
        help=$("$3" "$cmd" --help 2>/dev/null) || return
        grep -oE -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u
    fi
}

_bankhaul_cli() {
    local cur prev prog=${COMP_WORDS[0]}
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}

    local i cmd=""
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} != -* ]]; then
            cmd=${COMP_WORDS[i]}
            break
        fi
    done

    if [[ -z $cmd ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$(_bankhaul_cli_words commands "" "$prog")" -- "$cur"))
        fi
        return
    fi

    case $prev in
        -o | --out)
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        --line | --table-at | --song | --loops | --fade | --rate | --bank | --max-seconds)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_bankhaul_cli_words options "$cmd" "$prog")" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
        compopt -o filenames 2>/dev/null
    fi
}

complete -F _bankhaul_cli bankhaul-cli
