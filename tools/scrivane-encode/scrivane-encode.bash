# SPDX-License-Identifier: LGPL-2.1-or-later
# bash completion for scrivane-encode. The options and which of them take a value are read from the tool's
# own --help, which its option table prints, so the completion knows every option the installed tool has.

_scrivane_encode_help() {
    "${1:-scrivane-encode}" --help 2>/dev/null
}

_scrivane_encode() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local tool=${COMP_WORDS[0]}
    case $prev in
    --codec)
        mapfile -t COMPREPLY < <(compgen -W 'wma pro lossless' -- "$cur")
        return
        ;;
    --passes)
        mapfile -t COMPREPLY < <(compgen -W '1 2' -- "$cur")
        return
        ;;
    -o | --output-dir)
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
        ;;
    --picture)
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    esac
    # "  -b, --bitrate BPS": an option and the name of its value; nothing is offered for a value.
    local takesValue
    takesValue=$(_scrivane_encode_help "$tool" | sed -nE 's/^  (-([a-zA-Z]), )?(--[a-z-]+) [^ ].*/-\2 \3/p')
    local word
    for word in $takesValue; do
        if [[ $prev == "$word" ]]; then
            COMPREPLY=()
            return
        fi
    done
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_scrivane_encode_help "$tool" | grep -oE -- '^  (-[a-zA-Z], )?--[a-z-]+' | grep -oE -- '-{1,2}[a-zA-Z][a-z-]*')" -- "$cur")
        return
    fi
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -o filenames -F _scrivane_encode scrivane-encode
