#!/usr/bin/env bash
# The man page corvanta-cli(1): it renders without a warning, and it has a
# section for every subcommand the program lists, describing every option
# that the subcommand's --help lists.
set -uo pipefail
cli=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
page=$source_dir/docs/corvanta-cli.1
source "$source_dir/tests/cli/help_listing.sh"

passed=0
failed=0
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }

# Rendering: groff's own warnings (-ww) and those man shows.
warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -z "$warnings" ]; then passed=$((passed + 1)); else fail "groff warns: $warnings"; fi
warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
if [ -z "$warnings" ]; then passed=$((passed + 1)); else fail "man warns: $warnings"; fi

mapfile -t listed < <(help_subcommands)
[ "${#listed[@]}" -ge 12 ] || fail "corvanta-cli --help lists ${#listed[@]} subcommands"
for command in "${listed[@]}"; do
  # The SYNOPSIS names it, and it has a section (".SS info \fIFILE.cvs\fP")
  # up to the next section.
  awk '/^\.SH SYNOPSIS/ { s = 1; next } /^\.SH/ { s = 0 } s' "$page" | grep -qxF ".B $command" ||
    fail "$command: not in the SYNOPSIS"
  section=$(awk -v name="$command" '/^\.S[HS] / { inside = ($1 == ".SS" && $2 == name); next } inside' "$page")
  if [ -z "$section" ]; then
    fail "$command: no section"
    continue
  fi
  # In roff a minus is written \-.
  section=$(sed 's/\\-/-/g' <<<"$section")
  missing=""
  while read -r option; do
    case $option in -h | --help | -q | --quiet | -v | --verbose) continue ;; esac   # under OPTIONS COMMON TO COMMANDS
    grep -qE -- "(^|[^a-z0-9-])$option([^a-z0-9-]|\$)" <<<"$section" || missing+=" $option"
  done < <(help_options "$command")
  if [ -z "$missing" ]; then passed=$((passed + 1)); else fail "$command: the page does not describe$missing"; fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
