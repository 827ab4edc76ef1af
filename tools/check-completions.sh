#!/bin/sh
# Checks quildot-pic's shell completions where each shell looks for them under a prefix: bash
# (bash-completion's loader, through XDG_DATA_DIRS), zsh (site-functions or Debian's
# vendor-completions in fpath, completing in an interactive shell under zpty) and fish
# (vendor_completions.d, through XDG_DATA_DIRS). Each must complete every command and every
# option of `export` that quildot-pic's own --help lists.
#   tools/check-completions.sh PREFIX QUILDOT_PIC     (PREFIX: the folder holding share/)
set -eu
prefix=$(realpath "$1")
pic=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# A new home, so that no user's own shell set-up takes part; the program on PATH, as fish only
# loads the completions of a command it finds.
export HOME="$work" XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_CONFIG_HOME="$work/config"
PATH="$(dirname "$pic"):$PATH"
fail() {
    echo "check-completions: FAILED: $*" >&2
    exit 1
}

# What the program itself says it has: its commands, and the long options of export.
commands=$("$pic" --help | awk '/^Subcommands:/ { on = 1; next } on && !NF { exit } on { print $1 }')
options=$("$pic" export --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$commands" ] && [ -n "$options" ] || fail "no commands or options in quildot-pic --help"

# Whether every word of $2 is among the words of $1.
has_all() {
    for word in $2; do
        printf '%s\n' $1 | grep -qx -- "$word" || return 1
    done
}

# bash: the loader finds the file by the command's name.
bash_complete() {
    bash -c '
        . /usr/share/bash-completion/bash_completion
        _completion_loader quildot-pic
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        $(complete -p quildot-pic | sed "s/.*-F \([^ ]*\) .*/\1/") quildot-pic "${COMP_WORDS[COMP_CWORD]}" ""
        printf "%s\n" "${COMPREPLY[@]}"' bash "$@"
}
has_all "$(bash_complete quildot-pic '')" "$commands" || fail "bash does not complete the commands"
has_all "$(bash_complete quildot-pic export --)" "$options" ||
    fail "bash does not complete the options of export"
echo "check-completions: bash completes the commands and the options of export"

# fish: the completions of a command are loaded on first use.
fish_complete() { fish -c "complete -C'$1'" | cut -f1; }
has_all "$(fish_complete 'quildot-pic ')" "$commands" || fail "fish does not complete the commands"
has_all "$(fish_complete 'quildot-pic export --')" "$options" ||
    fail "fish does not complete the options of export"
echo "check-completions: fish completes the commands and the options of export"

# zsh: an interactive shell with compinit, a Tab typed, and the listing read back.
cat >"$work/complete.zsh" <<'ZSH'
zmodload zsh/zpty
zpty -b z zsh -f -i
zpty -w z "fpath=($1/share/zsh/site-functions $1/share/zsh/vendor-completions \$fpath)"
zpty -w z "autoload -Uz compinit; compinit -u -D; PROMPT='> '; LISTMAX=1000; unsetopt beep"
zpty -w z "zstyle ':completion:*' list-separator ''; bindkey '^I' complete-word"
zpty -w -n z "$2"$'\t'
sleep 1
out=""
while zpty -r -t z chunk; do out+=$chunk; done
zpty -d z
print -r -- "$out" | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr ' \r' '\n\n' | grep -v '^$'
ZSH
zsh_complete() { timeout 30 zsh -f "$work/complete.zsh" "$prefix" "$1"; }
has_all "$(zsh_complete 'quildot-pic ')" "$commands" || fail "zsh does not complete the commands"
has_all "$(zsh_complete 'quildot-pic export --')" "$options" ||
    fail "zsh does not complete the options of export"
echo "check-completions: zsh completes the commands and the options of export"
