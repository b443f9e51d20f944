# SPDX-License-Identifier: LGPL-2.1-or-later
# bash completion for scrivane-reg: its commands, the root keys, and files where a command takes one.
_scrivane_reg() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    if ((COMP_CWORD == 1)); then
        mapfile -t COMPREPLY < <(compgen -W 'export import query --help --version' -- "$cur")
        return
    fi
    local roots='HKEY_LOCAL_MACHINE HKEY_CURRENT_USER HKEY_CLASSES_ROOT HKLM HKCU HKCR'
    case ${COMP_WORDS[1]}:$COMP_CWORD in
    export:2 | query:2)
        mapfile -t COMPREPLY < <(compgen -W "$roots" -- "$cur")
        ;;
    export:3 | import:2)
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        ;;
    *)
        COMPREPLY=()
        ;;
    esac
}
complete -o filenames -F _scrivane_reg scrivane-reg
