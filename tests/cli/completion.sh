#!/bin/bash
# completion.sh COMPLETION TESSARO: the bash completion offers tessaro's
# commands, subcommands, boxes, groups and options, as tessaro's help lists them.
set -u
COMPLETION=${1:?completion script}; TESSARO=${2:?tessaro}
export LC_ALL=C.UTF-8
HOME=$(mktemp -d); trap 'rm -rf "$HOME"' EXIT
export HOME XDG_CONFIG_HOME="$HOME/config"
mkdir -p "$XDG_CONFIG_HOME/TessaroNet"
printf '[Language]\nLanguage=1\n' >"$XDG_CONFIG_HOME/TessaroNet/Config.ini"
# shellcheck source=/dev/null
. "$COMPLETION"
status=0

# The words offered for a command line whose last word is being typed.
offered() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tessaro
  printf '%s\n' "${COMPREPLY[@]}" | sort | xargs
}

check() {  # LINE EXPECTED...
  local line=$1; shift
  local got; got=$(offered "$line")
  local want; want=$(printf '%s\n' "$@" | sort | xargs)
  [[ $got == "$want" ]] || { echo "FAIL: '$line' offers '$got', not '$want'"; status=1; }
}

check "tessaro " status usage pin puk sms contacts connect disconnect wait answer decline monitor help
check "tessaro wait " ready registered connected
check "tessaro --json st" status
check "tessaro sms " list read mark send cancel delete
check "tessaro sms list " inbox outbox
check "tessaro sms read " inbox outbox
check "tessaro sms mark inbox 3 " read unread
check "tessaro sms read inbox 3 "
check "tessaro contacts " list add delete
check "tessaro contacts list " pc sim all
check "tessaro answer " switch first-run
check "tessaro answer switch " yes no
check "tessaro pin --side " umts cdma
check "tessaro connect --w" --wait
check "tessaro contacts add --s" --sim

# Against tessaro's own help: every command, and every option of each.
help=$("$TESSARO" --help)
global=$(echo "$help" | sed -n '/^Options:/,/^$/p')
commands=$(echo "$help" | sed -n '/^Commands:/,/^$/p' | grep '^  [a-z]' |
  awk '{ c = $1; if ($2 ~ /^[a-z][a-z-]*$/) c = c " " $2; print c }')
for top in $(echo "$commands" | awk '{ print $1 }' | sort -u); do
  offered "tessaro " | grep -qw -- "$top" || { echo "FAIL: the command $top is not offered"; status=1; }
done
while read -r c; do
  [[ $c == *" "* ]] && { offered "tessaro ${c% *} " | grep -qw -- "${c#* }" ||
    { echo "FAIL: '$c' is not offered"; status=1; }; }
  # The command's own options (its usage line) and the global ones.
  given=$(offered "tessaro $c -")
  for option in $({ "$TESSARO" $c --help | head -n 1; echo "$global"; } | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    [[ " $given " == *" $option "* ]] || { echo "FAIL: '$c' does not offer $option"; status=1; }
  done
done <<<"$commands"
[[ $status -eq 0 ]] && echo "completion matches the help of $(echo "$commands" | wc -l) commands"
exit $status
