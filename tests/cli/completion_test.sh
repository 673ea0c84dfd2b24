#!/usr/bin/env bash
# The shell completion of corvanta-cli: the bash script is sourced and asked
# for candidates as bash asks it; both scripts must offer for every
# subcommand exactly the options that "corvanta-cli CMD --help" lists; the
# zsh script must load.
set -uo pipefail
cli=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
bash_script=$source_dir/completion/corvanta-cli.bash
zsh_script=$source_dir/completion/_corvanta-cli
source "$source_dir/tests/cli/help_listing.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }

source "$bash_script"
complete -p corvanta-cli >/dev/null || fail "the bash script does not register a completion for corvanta-cli"

# candidates LINE: the sorted candidates bash would offer with the cursor at
# the end of LINE (words split at blanks; "=" is a word of its own, as bash
# splits it). The first word is the program's path, so that completions that
# ask the program find it.
candidates() {
  local line=${1//=/ = }
  read -ra COMP_WORDS <<<"$line"
  COMP_WORDS[0]=$cli
  [[ $1 == *" " || $1 == *"=" ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$1
  COMP_POINT=${#1}
  COMPREPLY=()
  _corvanta_cli corvanta-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  if ((${#COMPREPLY[@]})); then printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'; fi
}

# check LINE EXPECTED: the candidates for LINE are EXPECTED (sorted, blank
# separated).
check() {
  local got
  got=$(candidates "$1")
  if [ "$got" = "$2" ]; then
    passed=$((passed + 1))
  else
    fail "\"$1\": offered \"$got\", expected \"$2\""
  fi
}

# Files of every kind, in a folder of their own.
mkdir -p "$work/files/plans" "$work/files/more.cvs.d"
touch "$work/files/"{walk.cvs,OLD.CVS,office.cvr,site.json,plan.png,photo.JPG,notes.txt,walk.cvs.bak,walk.cvs.journal,grid.csv,out.kmz}
cd "$work/files"

subcommands="adapters collect convert export-spectrum georef gps heatmap help info kmz merge recover report report-template scan simulate spectrum"
while IFS='|' read -r line expected; do
  check "$line" "$expected"
done <<EOF
corvanta-cli |$subcommands
corvanta-cli re|recover report report-template
corvanta-cli -|--help --quiet --verbose --version -q -v
corvanta-cli --q|--quiet
corvanta-cli help |${subcommands/help /}
corvanta-cli help re|recover report report-template
corvanta-cli help -|--help -h
corvanta-cli convert -|--flavour --help --json --overwrite --quiet --verbose -h -q -v
corvanta-cli info walk.cvs -|--help --json --quiet --verbose -h -q -v
corvanta-cli report office.cvr --p|--paper
corvanta-cli convert walk.cvs x.cvs --flavour |report survey
corvanta-cli convert walk.cvs x.cvs --flavour r|report
corvanta-cli report office.cvr --units |feet metres
corvanta-cli georef walk.cvs --units=|feet metres
corvanta-cli georef walk.cvs --units=m|metres
corvanta-cli heatmap walk.cvs --value r|rtt rx-errors
corvanta-cli heatmap walk.cvs --aps N|Networked Non-Associated Non-Networked
corvanta-cli heatmap walk.cvs --cells |all strongest
corvanta-cli heatmap walk.cvs --spectrum |avg max
corvanta-cli export-spectrum walk.cvs --format |csv wsr24 wsr5
corvanta-cli report office.cvr --image-res |0 1 2
corvanta-cli info |OLD.CVS more.cvs.d plans walk.cvs
corvanta-cli info w|walk.cvs
corvanta-cli merge walk.cvs |OLD.CVS more.cvs.d plans walk.cvs
corvanta-cli report |more.cvs.d office.cvr plans
corvanta-cli simulate |more.cvs.d plans site.json
corvanta-cli heatmap walk.cvs -o |more.cvs.d photo.JPG plan.png plans
corvanta-cli heatmap walk.cvs --detail 5 |OLD.CVS more.cvs.d plans walk.cvs
corvanta-cli heatmap walk.cvs --detail |
corvanta-cli heatmap walk.cvs --estimate |OLD.CVS more.cvs.d plans walk.cvs
corvanta-cli heatmap walk.cvs --grid-csv |grid.csv more.cvs.d plans
corvanta-cli report office.cvr --temp-dir |more.cvs.d plans
corvanta-cli report office.cvr --survey |OLD.CVS more.cvs.d plans walk.cvs
corvanta-cli kmz walk.cvs --output=|more.cvs.d out.kmz plans
corvanta-cli kmz walk.cvs --set GEDetail|GEDetailLevel=
corvanta-cli scan --simulate |more.cvs.d plans site.json
corvanta-cli collect --simulate |more.cvs.d plans site.json
corvanta-cli collect --gps --source |garmin gpsd serial
corvanta-cli recover |more.cvs.d plans walk.cvs.journal
corvanta-cli recover walk.cvs.journal -o |OLD.CVS more.cvs.d plans walk.cvs
EOF
cd "$work"

# Drift: every subcommand the program lists is completed, with exactly the
# options its --help lists, by both scripts.
mapfile -t listed < <(help_subcommands)
[ "${#listed[@]}" -ge 12 ] || fail "corvanta-cli --help lists ${#listed[@]} subcommands"
offered=" $(candidates "corvanta-cli ") "
for command in "${listed[@]}"; do
  [[ $offered == *" $command "* ]] || fail "bash: subcommand $command is not completed"
  grep -q "^        ($command)\$" "$zsh_script" || fail "zsh: subcommand $command is not completed"
  program=$(help_options "$command" | tr '\n' ' ')
  bash_options=$(candidates "corvanta-cli $command -" | tr ' ' '\n' | sort -u | tr '\n' ' ')
  # The zsh block of the subcommand: options follow a quote, a brace, a
  # comma, a star or an exclusion list ('--json[...]', {-o+,--output=},
  # '*--set=[...]', '(--set)--clear[...]');
  # $help, $json and $overwrite are the shared specifications.
  zsh_options=$(awk -v start="        ($command)" '$0 == start { inside = 1; next } inside && /^ *;;/ { exit } inside' "$zsh_script" |
    sed -e 's/\$help/{-h,--help} {-q,--quiet} {-v,--verbose}/' -e "s/\\\$overwrite/'--overwrite/" -e "s/\\\$json/'--json/" |
    grep -oE "['\"{,*)]--?[a-z0-9][a-z0-9-]*" | cut -c2- | sort -u | tr '\n' ' ')
  if [ "$bash_options" = "$program" ]; then passed=$((passed + 1)); else
    fail "bash: $command offers \"$bash_options\", the program lists \"$program\""
  fi
  if [ "$zsh_options" = "$program" ]; then passed=$((passed + 1)); else
    fail "zsh: $command offers \"$zsh_options\", the program lists \"$program\""
  fi
done

# zsh: the script parses, and compinit picks it up for corvanta-cli.
if zsh -n "$zsh_script"; then passed=$((passed + 1)); else fail "zsh: the script does not parse"; fi
registered=$(HOME=$work zsh -fc "fpath=($source_dir/completion \$fpath); autoload -Uz compinit; compinit -u -d $work/zcompdump
  print -r -- \${_comps[corvanta-cli]}" 2>&1)
if [ "$registered" = "_corvanta-cli" ]; then passed=$((passed + 1)); else
  fail "zsh: compinit does not register _corvanta-cli for corvanta-cli: \"$registered\""
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
