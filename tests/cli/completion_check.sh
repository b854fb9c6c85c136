#!/usr/bin/env bash
# The bash completion of tamsel-cli against the program itself: the commands and the options its help
# names, each command's own options, files where a file goes, and the names stored in the local
# database for export, read without creating a database.
# Usage: completion_check.sh <tamsel-cli> <completion file> <tamsel-sim>
set -euo pipefail
cli=$(realpath "$1") completion=$2 simulator=$3
scratch=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$scratch/bin" "$scratch/home"
ln -s "$cli" "$scratch/bin/tamsel-cli"
export PATH=$scratch/bin:$PATH HOME=$scratch/home TAMSEL_LANG=en
unset TAMSEL_PORT TAMSEL_PORT2
# shellcheck source=/dev/null
source "$completion"

# What Tab offers for the words given (the last one being completed), sorted, one per line.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tamsel_cli
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}
same() { # what, expected, offered
  [ "$2" = "$3" ] || fail "$1: expected [$(echo $2)], offered [$(echo $3)]"
}
options_of() { tamsel-cli "$@" --help | grep -oE '^  --[a-z][a-z-]*' | sed 's/^  //' | sort -u; }

commands=$(tamsel-cli --help | sed -n 's/^  \([a-z][a-z-]*\)\( .*\)\?$/\1/p')
same "the commands" "$(printf '%s\n' $commands help | sort)" "$(offered tamsel-cli '')"
globals=$(options_of)
same "the global options" "$globals" "$(offered tamsel-cli --)"
for command in $commands; do
  same "$command's options" "$(printf '%s\n' $(options_of "$command") $globals | sort -u)" \
    "$(offered tamsel-cli --port /tmp/x "$command" --)"
done
same "help's commands" "$(printf '%s\n' $commands | sort)" "$(offered tamsel-cli help '')"

touch "$scratch/report.pdf" "$scratch/week.tamseldat"
same "a file after --pdf" "$scratch/report.pdf" "$(offered tamsel-cli download --pdf "$scratch/rep")"
same "the backup file" "$scratch/week.tamseldat" "$(offered tamsel-cli restore "$scratch/wee")"

# Names: none while there is no database, and none is made for asking.
same "names without a database" "" "$(offered tamsel-cli export '')"
[ ! -e "$HOME/Tamsel" ] || fail "completing a name created $HOME/Tamsel"
"$simulator" --link "$scratch/logger" --model 41 --records 20 >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -e "$scratch/logger" ] && break; sleep 0.1; done
for name in room.1 freezer.2; do
  TAMSEL_PACING=0.1 tamsel-cli --port "$scratch/logger" download --store "$name" >/dev/null || fail "download $name"
done
same "the stored names" "$(printf 'freezer.2\nroom.1\n')" "$(offered tamsel-cli export '')"
same "the stored names from r" "room.1" "$(offered tamsel-cli export r)"
same "no second name" "" "$(offered tamsel-cli export room.1 '')"
same "names of another database" "" "$(offered tamsel-cli --db "$scratch/none.db" export '')"
[ ! -e "$scratch/none.db" ] || fail "completing a name created $scratch/none.db"
echo "completion offers what tamsel-cli takes"
