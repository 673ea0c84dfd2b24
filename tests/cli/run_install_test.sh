#!/usr/bin/env bash
# An installed corvanta-cli finds its data: installs the build into a
# temporary prefix and runs, from a folder outside the source tree, a
# report that draws the placeholder map picture and a Google Earth export
# that packs the icons, with CORVANTA_DATA_DIR unset. Also checks that the
# installation holds the program and its data and nothing else, and that
# the program reached through a symbolic link finds the same data.
#
#   run_install_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset CORVANTA_DATA_DIR

passed=0
failed=0
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }
pass() { passed=$((passed + 1)); }

prefix=$work/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
cli=$prefix/bin/corvanta-cli
data=$prefix/share/corvanta

# The program and its data, and no library, header, test or benchmark.
[ -x "$cli" ] && pass || fail "no $cli"
for file in NoFloorPlan.bmp ge/GE-AP.png ge/GE-AP-HiLite.png ge/corvanta.png ge/dpicon.png udev/60-corvanta.rules; do
  [ -f "$data/$file" ] && pass || fail "the installation has no share/corvanta/$file"
done
[ "$(ls "$prefix/bin")" = "corvanta-cli" ] && pass || fail "bin/ holds more than corvanta-cli: $(ls "$prefix/bin" | tr '\n' ' ')"
strays=$(cd "$prefix" && find . -type f \( -name '*.a' -o -name '*.so*' -o -name '*.h' -o -name '*test*' \
  -o -name '*bench*' \) | sort | tr '\n' ' ')
[ -z "$strays" ] && pass || fail "installed files that do not belong to an installation: $strays"

# Inputs copied out of the source tree; the program runs from there.
cp "$source_dir/tests/data/cli/sample.cvs" "$work/"
cd "$work"

# The data folder the installed program uses, directly and through a link.
data_line=$("$cli" --version | grep '^data folder ')
[ "$data_line" = "data folder $data" ] && pass || fail "the installed program uses \"$data_line\", not $data"
mkdir -p "$work/links"
ln -s "$cli" "$work/links/corvanta-cli"
data_line=$("$work/links/corvanta-cli" --version | grep '^data folder ')
[ "$data_line" = "data folder $data" ] && pass || fail "through a link the program uses \"$data_line\", not $data"

# A report whose first graph asks for the survey map while the report names
# no map picture draws the placeholder; the same run without the picture
# warns, so a silent run means it was found.
"$cli" report-template sample.cvs -o template.cvr >/dev/null 2>&1 || fail "report-template from the installation"
sed -i '0,/^GraphBGType: -1/s//GraphBGType: 5/' template.cvr
if "$cli" report template.cvr -o report.html >report.out 2>report.err && [ ! -s report.err ]; then
  pass
else
  fail "the report from the installation: $(cat report.err)"
fi
mkdir -p "$work/no-data"
CORVANTA_DATA_DIR=$work/no-data "$cli" report template.cvr -o without.html >/dev/null 2>without.err
grep -q "NoFloorPlan.bmp\" does not exist" without.err && pass || fail "a report without the placeholder picture does not warn"

# A Google Earth file packs the icons from the data folder.
if "$cli" kmz sample.cvs -o sample.kmz >kmz.out 2>kmz.err; then
  listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' sample.kmz)
  for icon in GE-AP.png corvanta.png; do
    grep -q "$icon\$" <<<"$listing" && pass || fail "sample.kmz holds no $icon"
  done
else
  fail "the kmz from the installation: $(tail -n 1 kmz.err)"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
