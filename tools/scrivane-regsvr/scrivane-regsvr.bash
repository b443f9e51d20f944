# SPDX-License-Identifier: LGPL-2.1-or-later
# bash completion for scrivane-regsvr: its options, and modules (.ax and .dll files) to register.
_scrivane_regsvr() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '-s -u -h --help --version' -- "$cur")
        return
    fi
    mapfile -t COMPREPLY < <(
        compgen -f -X '!*.ax' -- "$cur"
        compgen -f -X '!*.dll' -- "$cur"
        compgen -d -- "$cur"
    )
}
complete -o filenames -F _scrivane_regsvr scrivane-regsvr
