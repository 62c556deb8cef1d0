#!/bin/sh
# help-manual.sh TESSARO MANPAGE: tessaro's help and its manual page name the
# same commands, options and exit codes, and the page renders without
# warnings.
set -eu
TESSARO=${1:?tessaro}; MAN=${2:?manual page}
export LC_ALL=C.UTF-8
# The English texts, whatever the user running the test chose.
HOME=$(mktemp -d); trap 'rm -rf "$HOME"' EXIT
export HOME XDG_CONFIG_HOME="$HOME/config"
mkdir -p "$XDG_CONFIG_HOME/TessaroNet"
printf '[Language]\nLanguage=1\n' >"$XDG_CONFIG_HOME/TessaroNet/Config.ini"
status=0
fail() { echo "FAIL: $*"; status=1; }

help=$("$TESSARO" --help)
# "  sms send [--report] ..." -> "sms send": the command's words before its arguments.
help_commands=$(echo "$help" | sed -n '/^Commands:/,/^$/p' | grep '^  [a-z]' |
  awk '{ c = $1; if ($2 ~ /^[a-z][a-z-]*$/) c = c " " $2; print c }' | sort -u)
man_commands=$(sed -n '/^\.SH COMMANDS/,/^\.SH /p' "$MAN" | grep -A1 '^\.TP' | grep '^\.B' |
  sed -e 's/^\.B[IR]* *//' -e 's/"//g' -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' |
  awk '$1 !~ /^-/ { c = $1; if ($2 ~ /^[a-z][a-z-]*$/ && $2 != "box" && $2 != "id" && $2 != "name") c = c " " $2; print c }' | sort -u)
[ -n "$help_commands" ] || fail "--help lists no commands"
[ "$help_commands" = "$man_commands" ] || { fail "the commands of --help and the manual page differ"
  echo "--help:"; echo "$help_commands"; echo "manual page:"; echo "$man_commands"; }

# Every option of any help, and every option the page names.
# A command's own options are in its usage line.
help_options=$( { echo "$help" | sed -n '/^Options:/,/^$/p'
  echo "$help_commands" | while read -r c; do "$TESSARO" $c --help | head -n 1; done; } |
  grep -o -- '--[a-z][a-z-]*' | sort -u)
man_options=$(sed 's/\\-/-/g' "$MAN" | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ "$help_options" = "$man_options" ] || { fail "the options of --help and the manual page differ"
  echo "--help:"; echo "$help_options"; echo "manual page:"; echo "$man_options"; }

help_codes=$(echo "$help" | sed -n '/^Exit codes:/,$p' | awk '$1 ~ /^[0-9]+$/ { print $1 }' | sort -n)
man_codes=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$MAN" | awk '$1 == ".B" && $2 ~ /^[0-9]+$/ { print $2 }' | sort -n)
[ "$help_codes" = "$man_codes" ] || { fail "the exit codes of --help and the manual page differ"
  echo "--help:" $help_codes; echo "manual page:" $man_codes; }

if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$MAN" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
fi
[ $status -eq 0 ] && echo "commands: $(echo $help_commands | wc -w), options: $(echo $help_options)"
exit $status
