#!/usr/bin/env bash
# cmake --install puts the manual page and the completion scripts where man,
# bash-completion and zsh look for them under the prefix.
# Arguments: the cmake program and the build folder.
set -uo pipefail
cmake=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
fail() { echo "FAIL: $1"; failed=1; }

"$cmake" --install "$build" --prefix "$work/prefix" --component manual >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
for file in share/man/man1/corvanta-cli.1 share/bash-completion/completions/corvanta-cli \
  share/zsh/site-functions/_corvanta-cli; do
  [ -s "$work/prefix/$file" ] || fail "$file is not installed"
done
# man finds the page by its name.
found=$(MANPATH=$work/prefix/share/man man -w corvanta-cli 2>&1)
[ "$found" = "$work/prefix/share/man/man1/corvanta-cli.1" ] || fail "man -w corvanta-cli: $found"
# The installed bash script registers itself, as bash-completion loads it.
bash -c 'source "$1" && complete -p corvanta-cli' _ "$work/prefix/share/bash-completion/completions/corvanta-cli" \
  >/dev/null || fail "the installed bash completion does not register"

[ "$failed" -eq 0 ] && echo "installed"
[ "$failed" -eq 0 ]
