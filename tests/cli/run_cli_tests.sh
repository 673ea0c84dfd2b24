#!/usr/bin/env bash
# End-to-end tests of corvanta-cli: runs it on the files in tests/data/cli and
# compares exit codes, standard output and the last line of standard error
# with the baselines in tests/cli/expected.
#
# When an output change is intended, regenerate the baselines with
#   CORVANTA_UPDATE_BASELINES=1 ctest --test-dir build/default -R cli
# and review the diff.
set -uo pipefail
cli=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
data=$source_dir/tests/data/cli
expected=$source_dir/tests/cli/expected
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$data"   # paths in messages stay short and machine-independent
export TZ=UTC  # spectrum exports stamp sweeps with the survey's local time

passed=0
failed=0
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }

# run NAME EXPECTED_EXIT ARGS...: stdout must match expected/NAME.out when
# that baseline exists; the last stderr line must match expected/NAME.err.
run() {
  local name=$1 want=$2
  shift 2
  "$cli" "$@" >"$work/$name.out" 2>"$work/$name.stderr"
  local got=$?
  tail -n 1 "$work/$name.stderr" >"$work/$name.err"
  # The work folder's name changes from run to run.
  sed -i "s|$work|WORK|g" "$work/$name.out" "$work/$name.err"
  if [ -n "${CORVANTA_UPDATE_BASELINES:-}" ]; then
    [ -s "$work/$name.out" ] && cp "$work/$name.out" "$expected/$name.out"
    [ -s "$work/$name.err" ] && [ "$want" -eq 1 ] && cp "$work/$name.err" "$expected/$name.err"
  fi
  if [ "$got" -ne "$want" ]; then
    fail "$name: exit code $got, expected $want"; cat "$work/$name.stderr"; return
  fi
  if [ -f "$expected/$name.out" ] && ! diff -u "$expected/$name.out" "$work/$name.out"; then
    fail "$name: standard output differs"; return
  fi
  if [ -f "$expected/$name.err" ] && ! diff -u "$expected/$name.err" "$work/$name.err"; then
    fail "$name: message differs"; return
  fi
  passed=$((passed + 1))
}

# expect NAME WANT PATTERN ARGS...: the exit code must be WANT and, when
# PATTERN is not empty, the last line of stderr must match it (an extended
# regular expression). For cases whose message is checked for what it names
# rather than against a baseline.
expect() {
  local name=$1 want=$2 pattern=$3
  shift 3
  "$cli" "$@" >"$work/$name.out" 2>"$work/$name.stderr"
  local got=$?
  if [ "$got" -ne "$want" ]; then
    fail "$name: exit code $got, expected $want"; cat "$work/$name.stderr"; return 1
  fi
  if [ -n "$pattern" ] && ! tail -n 1 "$work/$name.stderr" | grep -Eq -- "$pattern"; then
    fail "$name: message \"$(tail -n 1 "$work/$name.stderr")\" does not match \"$pattern\""; return 1
  fi
  passed=$((passed + 1))
}

# Reading.
run info_text 0 info sample.cvs
run info_json 0 info sample.cvs --json
run info_untitled_json 0 info untitled.cvs --json
run info_broken 1 info broken.cvs
run info_newer 1 info newer.cvs
run info_missing 1 info missing.cvs

# Converting, in both flavours; the output must load again.
run convert_survey 0 convert sample.cvs "$work/converted.cvs"
cmp -s "$work/converted.cvs" "$expected/converted_survey.cvs" || fail "convert_survey: output differs"
run convert_report 0 convert sample.cvs "$work/report.cvs" --flavour report
cmp -s "$work/report.cvs" "$expected/converted_report.cvs" || fail "convert_report: output differs"
run convert_reload 0 info "$work/report.cvs"
if [ -n "${CORVANTA_UPDATE_BASELINES:-}" ]; then
  cp "$work/converted.cvs" "$expected/converted_survey.cvs"
  cp "$work/report.cvs" "$expected/converted_report.cvs"
fi
run convert_broken 1 convert broken.cvs "$work/never.cvs"
[ -e "$work/never.cvs" ] && fail "convert_broken: wrote an output"
# An existing output stays as it was when the input is refused.
echo "keep me" >"$work/keep.cvs"
run convert_keeps_output 1 convert broken.cvs "$work/keep.cvs" --overwrite
[ "$(cat "$work/keep.cvs")" = "keep me" ] || fail "convert_keeps_output: output was changed"
run convert_unwritable 1 convert sample.cvs /nonexistent-folder/out.cvs

# Recovering a journal (walk.cvs.journal: sample.cvs, then a walk of three
# points and Stop; made by the common tests' RecoveryJournal golden test).
run recover_sample 0 recover walk.cvs.journal -o "$work/recovered.cvs"
run recover_reload 0 info "$work/recovered.cvs" --json
run recover_json 0 recover walk.cvs.journal -o "$work/recovered.cvs" --overwrite --json
run recover_exists 1 recover walk.cvs.journal -o "$work/recovered.cvs"
# A journal cut inside its last record (Stop's segment end) recovers the
# rest; the survey written is closed all the same.
head -c -5 walk.cvs.journal >"$work/torn.cvs.journal"
run recover_torn 0 recover "$work/torn.cvs.journal" -o "$work/torn.cvs"
cmp -s "$work/torn.cvs" "$work/recovered.cvs" || fail "recover_torn: the survey differs from the whole journal's"
# A changed byte inside the last record drops it.
cp walk.cvs.journal "$work/damaged.cvs.journal"
printf '\x7f' | dd of="$work/damaged.cvs.journal" bs=1 seek=$(($(stat -c %s walk.cvs.journal) - 30)) conv=notrunc 2>/dev/null
run recover_damaged 0 recover "$work/damaged.cvs.journal" -o "$work/damaged.cvs"
head -c 40 walk.cvs.journal >"$work/headless.cvs.journal"
run recover_no_base 1 recover "$work/headless.cvs.journal" -o "$work/never.cvs"
run recover_not_journal 1 recover sample.cvs -o "$work/never.cvs"
run recover_missing 1 recover missing.cvs.journal -o "$work/never.cvs"
[ -e "$work/never.cvs" ] && fail "recover: a refused journal wrote an output"
run usage_recover_no_output 2 recover walk.cvs.journal
# A survey with a newer journal beside it: every command that reads it
# names the unsaved walk; once the file is newer, the walk is in it.
cp sample.cvs "$work/unsaved.cvs"
cp walk.cvs.journal "$work/unsaved.cvs.journal"
touch -d '1 hour ago' "$work/unsaved.cvs"
unsaved_warning="corvanta-cli: $work/unsaved.cvs: warning: the recovery journal $work/unsaved.cvs.journal holds 3 data points collected after the file was last saved; \"corvanta-cli recover $work/unsaved.cvs.journal -o NEW.cvs\" rebuilds the walk"
run unsaved_walk_info 0 info "$work/unsaved.cvs" --json
grep -qxF "$unsaved_warning" "$work/unsaved_walk_info.stderr" ||
  fail "unsaved_walk_info: no warning about the journal: $(cat "$work/unsaved_walk_info.stderr")"
touch "$work/unsaved.cvs"
run unsaved_walk_saved 0 info "$work/unsaved.cvs" --json
grep -q "recovery journal" "$work/unsaved_walk_saved.stderr" && fail "unsaved_walk_saved: warned about an older journal"

# A survey file cut short (here inside the sweep line of its last data
# point): every command that reads it warns on standard error, naming the
# file and what was seen, and carries on with what the file holds.
head -c -48 sample.cvs >"$work/cut.cvs"
cut_warning="warning: the file ends inside line 49 (left out), before the blank line that closes the data points, \
and the last data point (line 48) is not closed by a segment end; it looks cut short"
warns() { grep -qxF "corvanta-cli: $2: $cut_warning" "$work/$1.stderr" || fail "$1: no cut-short warning for $2"; }
run info_cut 0 info "$work/cut.cvs"
warns info_cut "$work/cut.cvs"
run info_cut_json 0 info "$work/cut.cvs" --json
warns info_cut_json "$work/cut.cvs"
# convert still writes, the segment closed; the copy is whole.
run convert_cut 0 convert "$work/cut.cvs" "$work/cut-converted.cvs"
warns convert_cut "$work/cut.cvs"
run convert_cut_reload 0 info "$work/cut-converted.cvs" --json
[ -s "$work/convert_cut_reload.stderr" ] && fail "convert_cut_reload: the converted copy warns"
run export_cut 0 export-spectrum "$work/cut.cvs" --format csv -o "$work/cut.csv"
warns export_cut "$work/cut.cvs"
run merge_cut 0 merge sample.cvs "$work/cut.cvs" -o "$work/merged-cut.cvs"
warns merge_cut "$work/cut.cvs"
run heatmap_cut 0 heatmap "$work/cut.cvs" -o "$work/cut.png"
warns heatmap_cut "$work/cut.cvs"
run template_cut 0 report-template "$work/cut.cvs" -o "$work/cut.cvr"
warns template_cut "$work/cut.cvs"
run report_cut 0 report ../report/v12.cvr -o "$work/cut.html" --survey "$work/cut.cvs"
warns report_cut "$work/cut.cvs"
run kmz_cut 0 kmz "$work/cut.cvs" -o "$work/cut.kmz" --temp-dir "$work"
warns kmz_cut "$work/cut.cvs"
# A whole file never warns.
[ -s "$work/info_text.stderr" ] && fail "info_text: a whole file warns"

# Scripts: --json prints one object on stdout with the command's warnings in
# it (they stay on stderr too), and nothing on stdout when the command fails.
# json_check NAME EXPRESSION: EXPRESSION (Python, over the object o) holds.
json_check() {
  python3 -c 'import json, sys; o = json.load(open(sys.argv[1])); sys.exit(0 if eval(sys.argv[2]) else 1)' \
    "$work/$1.out" "$2" || fail "$1: the JSON object fails $2"
}
mkdir -p "$work/json"
run json_convert 0 convert "$work/cut.cvs" "$work/json/c.cvs" --json
json_check json_convert 'o["output"].endswith("/c.cvs") and o["dataPoints"] > 0 and len(o["warnings"]) == 1'
warns json_convert "$work/cut.cvs"
run json_export 0 export-spectrum sample.cvs --format wsr5 -o "$work/json/s" --json
json_check json_export 'o["output"].endswith("/s.wsr") and o["format"] == "wsr5" and o["bytes"] > 0'
run json_merge 0 merge sample.cvs "$work/cut.cvs" -o "$work/json/m.cvs" --json
json_check json_merge 'o["merged"] == ["WORK/cut.cvs"] and "cut short" in o["warnings"][0]'
run json_simulate 0 simulate site.json -o "$work/json/w.cvs" --render-plan "$work/json/plan.png" --json
json_check json_simulate 'o["plan"].endswith("/plan.png") and o["dataPoints"] > 0 and o["accessPoints"] == 3'
run json_heatmap 0 heatmap sample.cvs -o "$work/json/h" --grid-csv "$work/json/h.csv" --estimate --aps All --json
json_check json_heatmap 'o["output"].endswith("/h.png") and o["gridCsv"].endswith("/h.csv") and "estimate" in o'
run json_heatmap_plain 0 heatmap sample.cvs -o "$work/json/h2.png" --json
json_check json_heatmap_plain '"estimate" not in o and o["gridCsv"] is None and o["samples"] > 0'
run json_template 0 report-template sample.cvs -o "$work/json/t.cvr" --json
json_check json_template 'o["output"].endswith("/t.cvr") and o["items"] > 0'
"$cli" report ../report/v12.cvr -o "$work/json/r.html" --json >"$work/json_report.out" 2>"$work/json_report.stderr" ||
  fail "json_report: exit code $?"
json_check json_report 'o["output"].endswith("/r.html") and o["format"] == "html" and o["items"] > 0'
run json_kmz 0 kmz sample.cvs -o "$work/json/k.kmz" --json
json_check json_kmz 'o["output"].endswith("/k.kmz") and o["kmlBytes"] > 0'
run json_georef 0 georef sample.cvs --set 0,0,51.5,-0.12 -o "$work/json/g.cvs" --json
json_check json_georef 'abs(o["geoReference"]["latitude"] - 51.5) < 1e-9'
run json_georef_clear 0 georef sample.cvs --clear -o "$work/json/g0.cvs" --json
json_check json_georef_clear 'o["geoReference"] is None'
run json_refused 1 convert broken.cvs "$work/json/never.cvs" --json
[ -s "$work/json_refused.out" ] && fail "json_refused: a failed command printed an object"

# -q before or after the command's name silences warnings and progress, not
# refusals; -v prints each step's time.
for place in before after; do
  if [ "$place" = before ]; then
    run "quiet_$place" 0 -q heatmap "$work/cut.cvs" -o "$work/json/q-$place.png"
  else
    run "quiet_$place" 0 heatmap "$work/cut.cvs" -o "$work/json/q-$place.png" --quiet
  fi
  [ -s "$work/quiet_$place.stderr" ] && fail "quiet_$place: printed $(cat "$work/quiet_$place.stderr")"
done
run quiet_json 0 merge sample.cvs "$work/cut.cvs" -o "$work/json/q.cvs" -q --json
[ -s "$work/quiet_json.stderr" ] && fail "quiet_json: printed on stderr"
json_check quiet_json 'len(o["warnings"]) == 1'
run quiet_refused 1 -q convert broken.cvs "$work/json/never.cvs"
[ "$(grep -c '' "$work/quiet_refused.stderr")" -eq 1 ] || fail "quiet_refused: not the refusal alone"
run verbose 0 heatmap sample.cvs -o "$work/json/v.png" -v
for step in "Reading the survey" "Computing the grid" "Drawing the graph" "Writing the picture"; do
  grep -Eqx "corvanta-cli: $step: [0-9]+\.[0-9]{3} s" "$work/verbose.stderr" || fail "verbose: no time for $step"
done

# The progress line, on a terminal only, names the step under way from its
# start; not on a terminal (every run above) and not with -q it is silent.
terminal() {  # NAME EXIT ARGS...
  local name=$1 want=$2
  shift 2
  "$source_dir/tests/cli/with_terminal.py" "$work/$name.tty" "$work/$name.out" "$cli" "$@"
  local got=$?
  [ "$got" -eq "$want" ] || fail "$name: exit code $got, expected $want"
  tr '\r' '\n' <"$work/$name.tty" | sed 's/\x1b\[K//g' | grep -v '^$' >"$work/$name.lines"
}
shows() { grep -qxF -- "$2" "$work/$1.lines" || fail "$1: no progress line \"$2\": $(tr '\n' '|' <"$work/$1.lines")"; }
terminal tty_heatmap 0 heatmap sample.cvs -o "$work/json/tty.png"
shows tty_heatmap "Reading the survey... 0%"
shows tty_heatmap "Computing the grid... 10%"
shows tty_heatmap "Writing the picture... 90%"
shows tty_heatmap "Writing the picture... 100%"
terminal tty_simulate 0 simulate site.json -o "$work/json/tty.cvs"
shows tty_simulate "Walking segment 1 of 2... 0%"
shows tty_simulate "Writing the survey file... 95%"
terminal tty_merge 0 merge sample.cvs sample-shifted.cvs -o "$work/json/tty-m.cvs"
shows tty_merge "Merging Survey Files... 0%"
terminal tty_refused 1 heatmap broken.cvs -o "$work/json/never.png"
[ "$(tail -n 1 "$work/tty_refused.lines")" = "$(cat "$expected/heatmap_broken.err")" ] ||
  fail "tty_refused: the refusal is not a line of its own: $(tail -n 1 "$work/tty_refused.lines")"
terminal tty_quiet 0 -q kmz sample.cvs -o "$work/json/tty.kmz"
[ -s "$work/tty_quiet.tty" ] && fail "tty_quiet: printed $(cat "$work/tty_quiet.tty")"

# Spectrum exports.
run export_wsr24 0 export-spectrum sample.cvs --format wsr24 -o "$work/sample24.wsr"
run export_wsr5 0 export-spectrum sample.cvs --format WSR5 -o "$work/sample5.wsr"
run export_csv 0 export-spectrum sample.cvs --format csv -o "$work/sample.csv"
if [ -n "${CORVANTA_UPDATE_BASELINES:-}" ]; then
  cp "$work/sample24.wsr" "$work/sample5.wsr" "$work/sample.csv" "$expected/"
fi
for file in sample24.wsr sample5.wsr sample.csv; do
  cmp -s "$work/$file" "$expected/$file" || fail "export: $file differs"
done
run export_no_data 1 export-spectrum other-floor.cvs --format wsr24 -o "$work/none.wsr"
[ -e "$work/none.wsr" ] && fail "export_no_data: wrote a file"
run export_unwritable 1 export-spectrum sample.cvs --format csv -o /nonexistent-folder/x.csv

# Merging.
run merge 0 merge sample.cvs sample-shifted.cvs -o "$work/merged.cvs"
run merge_exists 1 merge sample.cvs sample-shifted.cvs -o "$work/merged.cvs"
run merge_overwrite_unique 0 merge sample.cvs sample-shifted.cvs sample.cvs -o "$work/merged" --force-unique --overwrite
if [ -n "${CORVANTA_UPDATE_BASELINES:-}" ]; then
  cp "$work/merged.cvs" "$expected/merged.cvs"
fi
cmp -s "$work/merged.cvs" "$expected/merged.cvs" || fail "merge: output differs"
run merged_info 0 info "$work/merged.cvs" --json
run merge_other_image 1 merge sample.cvs other-floor.cvs -o "$work/never.cvs"
run merge_missing 1 merge sample.cvs missing.cvs -o "$work/never.cvs"
[ -e "$work/never.cvs" ] && fail "merge refusals: wrote an output"
run merge_broken 1 merge sample.cvs broken.cvs -o "$work/never.cvs"

# Simulated sites.
run simulate 0 simulate site.json -o "$work/walk.cvs" --seed 7 --spectrum
run simulate_again 0 simulate site.json -o "$work/walk-again.cvs" --seed 7 --spectrum
cmp -s "$work/walk.cvs" "$work/walk-again.cvs" || fail "simulate: the same seed gave another file"
run simulate_info 0 info "$work/walk.cvs" --json
run simulate_points 0 simulate site.json -o "$work/many.cvs" --points 2000
run simulate_points_info 0 info "$work/many.cvs" --json
run simulate_plan 0 simulate site.json --render-plan "$work/plan.png"
[ "$(head -c 8 "$work/plan.png" | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] || fail "simulate_plan: not a PNG file"
# A site name of two lines makes a survey that loads again: the survey file
# holds the line break as a blank.
sed '2s/"Two rooms"/"Office\\nFloor 2"/' site.json >"$work/two-lines.json"
run simulate_two_lines 0 simulate "$work/two-lines.json" -o "$work/two-lines.cvs" --seed 7
run simulate_two_lines_info 0 info "$work/two-lines.cvs" --json
run simulate_bad_site 1 simulate bad-site.json -o "$work/never.cvs"
run simulate_missing_site 1 simulate missing.json -o "$work/never.cvs"
[ -e "$work/never.cvs" ] && fail "simulate refusals: wrote an output"
# The bundled example is what its site description gives (scripts/make-examples).
examples=$source_dir/examples/office
run example_regenerates 0 simulate "$examples/site.json" --seed 1 --spectrum -o "$work/office.cvs"
cmp -s "$work/office.cvs" "$examples/office.cvs" || fail "example_regenerates: examples/office/office.cvs is out of date"
run example_info 0 info "$examples/office.cvs" --json
run usage_simulate_no_output 2 simulate site.json
run usage_simulate_points 2 simulate site.json -o "$work/x.cvs" --points 0

# Heatmaps. The grid of the example survey is compared whole, so any change
# to extraction, approximation or post-processing shows.
is_png() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ]; }
run heatmap_signal 0 heatmap "$examples/office.cvs" -o "$work/signal.png" --grid-csv "$work/signal-grid.csv"
is_png "$work/signal.png" || fail "heatmap_signal: not a PNG file"
[ -n "${CORVANTA_UPDATE_BASELINES:-}" ] && cp "$work/signal-grid.csv" "$expected/heatmap_signal_grid.csv"
cmp -s "$work/signal-grid.csv" "$expected/heatmap_signal_grid.csv" || fail "heatmap_signal: grid differs"
for value in snr signal noise rx-errors tx-errors collisions multi-collisions rtt; do
  run "heatmap_value_$value" 0 heatmap "$examples/office.cvs" -o "$work/value-$value.png" --value "$value" --aps All \
    --units metres --detail 20 --regions 6 --size 640x480 --grid-csv "$work/$value.csv"
  is_png "$work/value-$value.png" || fail "heatmap_value_$value: not a PNG file"
  # One line per grid point after the header, every value a finite number.
  awk -F, 'NR > 1 && (NF != 3 || $3 != $3 + 0 || $3 ~ /nan|inf/) { bad = 1 } END { exit bad }' "$work/$value.csv" ||
    fail "heatmap_value_$value: grid has a value that is not a number"
done
run heatmap_spectrum_max 0 heatmap "$examples/office.cvs" -o "$work/max.png" --spectrum max --channels 1,6,11
run heatmap_spectrum_avg 0 heatmap "$examples/office.cvs" -o "$work/avg.png" --spectrum AVG --freq 5170-5330 --ignore-24
# One access point named by its key: the estimate lies where the site file
# puts that access point (30 m, 12.3 m from the lower left of a 60 m x 40 m
# floor centred on the origin: 0, -7.7).
run heatmap_estimate 0 heatmap "$examples/office.cvs" -o "$work/ap.png" --aps "00:1a:2b:3c:4d:02/Ch6" --cells all \
  --units metres --estimate
run heatmap_estimate_none 0 heatmap "$examples/office.cvs" -o "$work/assoc.png" --estimate
run heatmap_extreme_extent 0 heatmap sample.cvs -o "$work/extreme.png" --area -1000,2000000000,-2000000000,1000
run heatmap_missing 1 heatmap missing.cvs -o "$work/never.png"
run heatmap_broken 1 heatmap broken.cvs -o "$work/never.png"
run heatmap_unwritable 1 heatmap sample.cvs -o /nonexistent-folder/x.png
[ -e "$work/never.png" ] && fail "heatmap refusals: wrote an output"
run usage_heatmap_value_and_spectrum 2 heatmap sample.cvs -o "$work/x.png" --value snr --spectrum max
run usage_heatmap_unknown_value 2 heatmap sample.cvs -o "$work/x.png" --value loudness
run usage_heatmap_detail 2 heatmap sample.cvs -o "$work/x.png" --detail 26
run usage_heatmap_size 2 heatmap sample.cvs -o "$work/x.png" --size 3000x100
run usage_heatmap_area 2 heatmap sample.cvs -o "$work/x.png" --area 1,2,3
run usage_heatmap_channels 2 heatmap sample.cvs -o "$work/x.png" --spectrum max --channels 1,99
run usage_heatmap_freq 2 heatmap sample.cvs -o "$work/x.png" --spectrum max --freq 2412
run usage_heatmap_channels_without_spectrum 2 heatmap sample.cvs -o "$work/x.png" --channels 1
[ -e "$work/x.png" ] && fail "heatmap usage errors: wrote an output"

# Reports. The fixture names ../cli/sample.cvs, relative to its own folder.
report=../report/v12.cvr
run report_html 0 report "$report" -o "$work/report.html"
grep -q "Site Survey Information" "$work/report.html" || fail "report_html: no details block"
run report_exists 1 report "$report" -o "$work/report.html"
run report_overwrite 0 report "$report" -o "$work/report.html" --overwrite --survey sample-shifted.cvs --units metres
run report_format_option 0 report "$report" -o "$work/named" --format HTML
[ -f "$work/named.html" ] || fail "report_format_option: no named.html"
mkdir -p "$work/tmp"
run report_pdf 0 report "$report" -o "$work/report.pdf" --paper a4 --image-res 0 --temp-dir "$work/tmp"
pages=$(pdfinfo "$work/report.pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
[ "${pages:-0}" -ge 2 ] || fail "report_pdf: $pages pages"
pdftotext "$work/report.pdf" "$work/report.txt"
grep -q "Site Survey Information" "$work/report.txt" || fail "report_pdf: details missing from the text"
[ -z "$(ls -A "$work/tmp")" ] || fail "report_pdf: temporary files left behind: $(ls "$work/tmp")"
run report_missing_survey 0 report "$report" -o "$work/nosurvey.html" --survey missing.cvs
run report_empty 1 report empty-report.cvr -o "$work/empty.html"
[ -e "$work/empty.html" ] && fail "report_empty: wrote an output"
run report_missing 1 report missing.cvr -o "$work/never.html"
run report_not_a_report 1 report sample.cvs -o "$work/never.html"
# A report file that lost its last line break is made, with a warning that
# names its last line; one cut inside an item is refused, naming the line
# where the reading stopped.
head -c -1 ../report/v12.cvr >"$work/cut-line.cvr"
run report_cut_line 0 report "$work/cut-line.cvr" -o "$work/cut-line.html" --survey sample.cvs
grep -qxF "corvanta-cli: $work/cut-line.cvr: warning: the file ends inside line $(wc -l <../report/v12.cvr), \
without the line break that ends every line of a saved report; it may have been cut short" \
  "$work/report_cut_line.stderr" || fail "report_cut_line: no cut-short warning"
head -n 66 ../report/v12.cvr >"$work/cut-item.cvr"
run report_cut_item 1 report "$work/cut-item.cvr" -o "$work/cut-item.html"
run report_unwritable 1 report "$report" -o /nonexistent-folder/r.html
# The example office's report names its title picture beside itself: it
# is found from any working folder.
run report_office 0 report "$source_dir/examples/office/office.cvr" -o "$work/office.html" --units metres
grep -q 'floor-plan.png" width=1200 height=800>' "$work/office.html" || fail "report_office: no title picture"
run report_office_pdf 0 report "$source_dir/examples/office/office.cvr" -o "$work/office.pdf" --units metres \
  --temp-dir "$work/tmp"
pdfimages -list "$work/office.pdf" 2>/dev/null | grep -Eq ' 1200 +800 ' || fail "report_office_pdf: no title picture"
run usage_report_format 2 report "$report" -o "$work/r.txt"
run usage_report_image_res 2 report "$report" -o "$work/r.html" --image-res 3
run usage_report_paper 2 report "$report" -o "$work/r.html" --paper legal

# Report templates: a report file a new user starts from, whose graphs all
# draw into the generated report.
run template 0 report-template sample.cvs -o "$work/template.cvr" --units metres
run template_exists 1 report-template sample.cvs -o "$work/template.cvr"
grep -q "^SurveyFile: .*sample.cvs" "$work/template.cvr" || fail "template: the survey is not named"
run template_report 0 report "$work/template.cvr" -o "$work/template.html" --units metres
pictures=$(grep -o '<img src="[^"]*"' "$work/template.html" | sed 's/<img src="//; s/"$//')
[ -n "$pictures" ] || fail "template_report: no graph pictures"
for picture in $pictures; do
  is_png "$work/$picture" || fail "template_report: $picture is not a PNG picture"
done
graphs=$(grep -c "^Type: Graph" "$work/template.cvr")
[ "$(echo "$pictures" | wc -l)" -eq "$graphs" ] || fail "template_report: $graphs graphs but pictures: $pictures"
# Again over the same report: the new pictures replace the previous ones.
run template_report_again 0 report "$work/template.cvr" -o "$work/template.html" --units metres --overwrite
[ "$(ls "$work" | grep -c '^template[0-9]*\.png$')" -eq "$graphs" ] ||
  fail "template_report_again: previous pictures stay: $(ls "$work" | grep '^template.*png$' | tr '\n' ' ')"
run template_pdf 0 report "$work/template.cvr" -o "$work/template.pdf" --image-res 0 --temp-dir "$work/tmp"
pages=$(pdfinfo "$work/template.pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
[ "${pages:-0}" -ge 5 ] || fail "template_pdf: $pages pages"
[ -z "$(ls -A "$work/tmp")" ] || fail "template_pdf: temporary files left behind: $(ls "$work/tmp")"
run template_map_missing 1 report-template sample.cvs -o "$work/t2.cvr" --map missing.png
run template_map_not_picture 1 report-template sample.cvs -o "$work/t2.cvr" --map sample.cvs
run template_broken 1 report-template broken.cvs -o "$work/t2.cvr"
[ -e "$work/t2.cvr" ] && fail "template: a refused template wrote a file"
run usage_template_units 2 report-template sample.cvs -o "$work/t3.cvr" --units yards
# Google Earth files. kmz_entries prints the archive's entry names, one a
# line, after checking that the KML parses and that the files it refers to
# without a web address (overlays and icons) are exactly the pictures, map
# image and icons packed beside it.
kmz_entries() {
  /usr/bin/python3 - "$1" <<'PYTHON'
import sys, zipfile, xml.etree.ElementTree as tree
archive = zipfile.ZipFile(sys.argv[1])
names = archive.namelist()
assert names[0] == "CorvantaReport.kml", names
assert all(info.compress_type == zipfile.ZIP_DEFLATED for info in archive.infolist())
kml = tree.fromstring(archive.read(names[0]))
space = "{http://earth.google.com/kml/2.1}"
hrefs = {e.text for e in kml.iter(space + "href") if "://" not in e.text}
assert sorted(hrefs) == sorted(names[1:]), (hrefs, names)
print("\n".join(names))
PYTHON
}
mkdir -p "$work/kmztmp"
run kmz 0 kmz sample.cvs -o "$work/sample.kmz" --temp-dir "$work/kmztmp"
# The product's icons are packed from the data folder (share/ of the sources).
icons="ge/dpicon.png ge/GE-AP.png ge/GE-AP-HiLite.png ge/corvanta.png"
[ "$(kmz_entries "$work/sample.kmz" | tr '\n' ' ')" = "CorvantaReport.kml $icons " ] ||
  fail "kmz: entries differ: $(kmz_entries "$work/sample.kmz" | tr '\n' ' ')"
run kmz_exists 1 kmz sample.cvs -o "$work/sample.kmz"
run kmz_overlays 0 kmz sample.cvs -o "$work/sample" --overwrite --set GEGraphEachAP=1 --set GEIncludeContourMap=1 \
  --set GEGraphAllCombined=1 --units metres --temp-dir "$work/kmztmp"
# Three access points of three SSIDs: a contour picture for each access
# point, each SSID group and all of them combined, numbered in the temporary
# folder.
[ "$(kmz_entries "$work/sample.kmz" | tr '\n' ' ')" = "CorvantaReport.kml $(printf 'CVtmp%d.png ' 0 1 2 3 4 5 6)$icons " ] ||
  fail "kmz_overlays: entries differ: $(kmz_entries "$work/sample.kmz" | tr '\n' ' ')"
[ -z "$(ls -A "$work/kmztmp")" ] || fail "kmz: temporary files left behind: $(ls "$work/kmztmp")"
# The map image is packed under its bare name; the survey names it by a
# path of another machine, so the command looks beside the survey.
mkdir -p "$work/kmzmap"
sed 's|^Image:.*|Image:C:\\Surveys\\Level 2 plan.png|' sample.cvs >"$work/kmzmap/mapped.cvs"
echo "a floor plan" >"$work/kmzmap/Level 2 plan.png"
run kmz_map 0 kmz "$work/kmzmap/mapped.cvs" -o "$work/mapped.kmz" --set GEIncludeImageMap=1
[ "$(kmz_entries "$work/mapped.kmz" | tr '\n' ' ')" = "CorvantaReport.kml Level 2 plan.png $icons " ] ||
  fail "kmz_map: entries differ: $(kmz_entries "$work/mapped.kmz" | tr '\n' ' ')"
# Icons served from a web address of the user's are referred to there and
# not packed.
run kmz_icon_host 0 kmz sample.cvs -o "$work/hosted.kmz" --set GEIconHost=https://icons.example.com
[ "$(kmz_entries "$work/hosted.kmz")" = "CorvantaReport.kml" ] ||
  fail "kmz_icon_host: entries differ: $(kmz_entries "$work/hosted.kmz" | tr '\n' ' ')"
# A data folder without the icons: the missing one is named, nothing written.
mkdir -p "$work/no-icons"
CORVANTA_DATA_DIR="$work/no-icons" run kmz_icons_missing 1 kmz sample.cvs -o "$work/never.kmz"
# A copy installed under a prefix takes its data from <prefix>/share/corvanta
# (here without the icons), unless the environment names another folder.
mkdir -p "$work/installed/bin" "$work/installed/share/corvanta"
cp "$cli" "$work/installed/bin/corvanta-cli"
installed_kmz() {
  local name=$1 missing=$2
  "$work/installed/bin/corvanta-cli" kmz sample.cvs -o "$work/never.kmz" >/dev/null 2>"$work/$name.stderr"
  local got=$?
  if [ "$got" -ne 1 ]; then fail "$name: exit code $got, expected 1"; return; fi
  if ! tail -n 1 "$work/$name.stderr" | grep -Fq "\"$missing\" is missing"; then
    fail "$name: message \"$(tail -n 1 "$work/$name.stderr")\" does not name $missing"; return
  fi
  passed=$((passed + 1))
}
installed_kmz kmz_installed_data_folder "$work/installed/share/corvanta/ge/dpicon.png"
CORVANTA_DATA_DIR="$work/no-icons" installed_kmz kmz_data_folder_variable_first "$work/no-icons/ge/dpicon.png"
run kmz_map_missing 1 kmz sample.cvs -o "$work/never.kmz" --set GEIncludeImageMap=1
run kmz_no_georeference 1 kmz other-floor.cvs -o "$work/never.kmz"
run kmz_missing 1 kmz missing.cvs -o "$work/never.kmz"
run kmz_broken 1 kmz broken.cvs -o "$work/never.kmz"
run kmz_unwritable 1 kmz sample.cvs -o /nonexistent-folder/x.kmz
[ -e "$work/never.kmz" ] && fail "kmz refusals: wrote an output"
# A failed export leaves an existing output as it was.
echo "keep me" >"$work/keep.kmz"
CORVANTA_DATA_DIR="$work/no-icons" run kmz_keeps_output 1 kmz sample.cvs -o "$work/keep.kmz" --overwrite
[ "$(cat "$work/keep.kmz")" = "keep me" ] || fail "kmz_keeps_output: output was changed"
run usage_kmz_unknown_key 2 kmz sample.cvs -o "$work/x.kmz" --set GEGraphEveryAP=1
run usage_kmz_malformed 2 kmz sample.cvs -o "$work/x.kmz" --set GEGraphEachAP
run usage_kmz_value 2 kmz sample.cvs -o "$work/x.kmz" --set GEDetailLevel=high
run usage_kmz_nothing_to_graph 2 kmz sample.cvs -o "$work/x.kmz" --set GEGraphGroupedBySSID=0
run usage_kmz_units 2 kmz sample.cvs -o "$work/x.kmz" --units yards
run usage_kmz_no_output 2 kmz sample.cvs
[ -e "$work/x.kmz" ] && fail "kmz usage errors: wrote an output"

# Geo-references. georef writes a copy of the survey in which only the
# geo-reference differs from what convert writes; X,Y are in the display unit.
run georef_set 0 georef other-floor.cvs --set 10,-5,33.514856,-111.961883 -o "$work/georef"
run georef_info 0 info "$work/georef.cvs"
run georef_info_json 0 info "$work/georef.cvs" --json
expect georef_convert 0 "" convert other-floor.cvs "$work/georef-converted.cvs"
gps_keys='^(xGPSLong|yGPSLat|xGPSWorldPos|yGPSWorldPos):'
[ "$(wc -l <"$work/georef.cvs")" = "$(wc -l <"$work/georef-converted.cvs")" ] &&
  cmp -s <(grep -Ev "$gps_keys" "$work/georef.cvs") <(grep -Ev "$gps_keys" "$work/georef-converted.cvs") ||
  fail "georef_set: more than the geo-reference differs from convert's copy"
[ "$(grep -E "$gps_keys" "$work/georef.cvs" | tr '\n' ' ')" = \
  "xGPSLong:-111.961883 yGPSLat:33.514856 xGPSWorldPos:3048 yGPSWorldPos:-1524 " ] ||
  fail "georef_set: stored $(grep -E "$gps_keys" "$work/georef.cvs" | tr '\n' ' ')"
# The survey without a geo-reference now exports, placed where it was tied:
# its data points lie within a few hundred metres of the reference.
run georef_kmz 0 kmz "$work/georef.cvs" -o "$work/georef.kmz"
/usr/bin/python3 - "$work/georef.kmz" <<'PYTHON' || fail "georef_kmz: placemarks are not near the reference"
import sys, zipfile, xml.etree.ElementTree as tree
kml = tree.fromstring(zipfile.ZipFile(sys.argv[1]).read("CorvantaReport.kml"))
points = [e.text.split(",") for e in kml.iter("{http://earth.google.com/kml/2.1}coordinates")]
assert points
for point in points:
    assert abs(float(point[0]) + 111.961883) < 0.01 and abs(float(point[1]) - 33.514856) < 0.01, point
PYTHON
# Degrees, minutes and seconds with the hemisphere, a negative position
# in metres.
run georef_dms 0 georef sample.cvs --set=-1.5,0,33:30:53.48S,111°57\'42.7788\"E --units metres -o "$work/georef-dms.cvs"
[ "$(grep -E "$gps_keys" "$work/georef-dms.cvs" | tr '\n' ' ')" = \
  "xGPSLong:111.961883 yGPSLat:-33.514856 xGPSWorldPos:-1500 yGPSWorldPos:0 " ] ||
  fail "georef_dms: stored $(grep -E "$gps_keys" "$work/georef-dms.cvs" | tr '\n' ' ')"
run georef_clear 0 georef sample.cvs --clear -o "$work/georef-cleared.cvs"
run georef_cleared_info_json 0 info "$work/georef-cleared.cvs" --json
run georef_cleared_kmz 1 kmz "$work/georef-cleared.cvs" -o "$work/never.kmz"
run georef_missing 1 georef missing.cvs --clear -o "$work/never.cvs"
cp sample.cvs "$work/georef-own.cvs"
expect georef_onto_input 1 "georef-own.cvs: is the same file as the input" \
  georef "$work/georef-own.cvs" --set 0,0,1,1 -o "$work/georef-own.cvs" --overwrite
cmp -s sample.cvs "$work/georef-own.cvs" || fail "georef_onto_input: the survey was changed"
expect usage_georef_latitude 2 "--set: latitude \"95\" lies outside -90 to 90 degrees" \
  georef sample.cvs --set 0,0,95,10 -o "$work/x.cvs"
expect usage_georef_longitude_dms 2 "--set: longitude \"181:0:0W\" lies outside -180 to 180 degrees" \
  georef sample.cvs --set 0,0,10,181:0:0W -o "$work/x.cvs"
expect usage_georef_malformed 2 "--set: \"0,0,33.5\" is not X,Y,LAT,LON" georef sample.cvs --set 0,0,33.5 -o "$work/x.cvs"
expect usage_georef_number 2 "--set: X \"ten\" is not a number" georef sample.cvs --set ten,0,33.5,1 -o "$work/x.cvs"
expect usage_georef_dms_minus 2 "--set: latitude \"-33:30:53.48N\" is not degrees, minutes and seconds" \
  georef sample.cvs --set 0,0,-33:30:53.48N,1 -o "$work/x.cvs"
expect usage_georef_hemisphere 2 "--set: latitude \"33:30E\" takes N or S, not E" \
  georef sample.cvs --set 0,0,33:30E,1 -o "$work/x.cvs"
expect usage_georef_no_output 2 "-o is required" georef sample.cvs --set 0,0,1,1
expect usage_georef_set_and_clear 2 "give either --set X,Y,LAT,LON or --clear" \
  georef sample.cvs --set 0,0,1,1 --clear -o "$work/x.cvs"
expect usage_georef_neither 2 "give either --set X,Y,LAT,LON or --clear" georef sample.cvs -o "$work/x.cvs"
expect usage_georef_units 2 "" georef sample.cvs --clear --units yards -o "$work/x.cvs"
[ -e "$work/x.cvs" ] && fail "georef usage errors: wrote an output"
run info_no_georeference 0 info other-floor.cvs
run info_no_georeference_json 0 info other-floor.cvs --json

# Export option keys: listed without a survey, and each one documented in
# the help with its default and range.
run kmz_list_keys 0 kmz --list-keys
[ "$(wc -l <"$work/kmz_list_keys.out")" -eq 23 ] &&
  awk -F'\t' 'NF != 4 { bad = 1 } END { exit bad }' "$work/kmz_list_keys.out" ||
  fail "kmz_list_keys: not 23 lines of KEY, default, range and meaning"
expect kmz_help 0 "" kmz --help
while IFS=$'\t' read -r key default range meaning; do
  grep -qF "  $key" "$work/kmz_help.out" && grep -qF "$meaning" "$work/kmz_help.out" &&
    grep -qF "default $default, $range" "$work/kmz_help.out" || fail "kmz_help: $key is not documented"
done <"$work/kmz_list_keys.out"

# The output policy, one for every command. Each row: a name, the extension
# the command's output gets, the input the command reads, and its command
# line, where {IN} and {OUT} stand for that input and the output and {N} for
# a number new on every run. For every row:
#   - an existing output is refused without --overwrite and stays as it
#     was; with --overwrite it is replaced; a name without an extension
#     gets the format's;
#   - an output that is the input (by path, through a hard link, through a
#     symbolic link) is refused even with --overwrite; the input stays;
#   - an output that names a folder is a usage error and writes nothing
#     beside it;
#   - an output whose folder cannot be written is refused before any work;
#   - an extension the format cannot have is a usage error naming the right
#     one, and nothing is written.
printf 'previous\n' >"$work/previous"
policy_report=$work/policy-report.cvr
cp ../report/v12.cvr "$policy_report"
policy_rows=(
  "convert|.cvs|sample.cvs|convert {IN} {OUT}"
  "export_wsr|.wsr|sample.cvs|export-spectrum {IN} --format wsr24 -o {OUT}"
  "export_csv|.csv|sample.cvs|export-spectrum {IN} --format csv -o {OUT}"
  "merge|.cvs|sample-shifted.cvs|merge sample.cvs {IN} -o {OUT}"
  "simulate|.cvs|site.json|simulate {IN} --seed 3 -o {OUT}"
  "render_plan|.png|site.json|simulate {IN} --render-plan {OUT}"
  "heatmap|.png|sample.cvs|heatmap {IN} -o {OUT}"
  "grid_csv|.csv|sample.cvs|heatmap {IN} -o $work/policy-grid-side-{N}.png --grid-csv {OUT}"
  "report_html|.html|$policy_report|report {IN} --survey sample.cvs --format html -o {OUT}"
  "report_pdf|.pdf|$policy_report|report {IN} --survey sample.cvs --format pdf --image-res 0 -o {OUT}"
  "report_survey|.html|sample.cvs|report $policy_report --survey {IN} --format html -o {OUT}"
  "template|.cvr|sample.cvs|report-template {IN} -o {OUT}"
  "kmz|.kmz|sample.cvs|kmz {IN} -o {OUT}"
  "georef|.cvs|sample.cvs|georef {IN} --clear -o {OUT}"
)
policy_run=0
# policy_args IN OUT: the row's command line in the array args.
policy_args() {
  policy_run=$((policy_run + 1))
  local line=${template//\{IN\}/$1}
  line=${line//\{OUT\}/$2}
  line=${line//\{N\}/$policy_run}
  read -ra args <<<"$line"
}
for row in "${policy_rows[@]}"; do
  IFS='|' read -r name ext source template <<<"$row"
  dir=$work/policy-$name
  mkdir -p "$dir"
  # The input is copied, so that a link to it never reaches the test data.
  input=$dir/input.${source##*.}
  cp "$source" "$input"
  case_name=policy_${name}

  cp "$work/previous" "$dir/out$ext"
  policy_args "$input" "$dir/out"
  expect "${case_name}_exists" 1 "out$ext: already exists; give --overwrite to replace it" "${args[@]}"
  cmp -s "$dir/out$ext" "$work/previous" || fail "${case_name}_exists: the output was changed"
  policy_args "$input" "$dir/out"
  expect "${case_name}_overwrite" 0 "" "${args[@]}" --overwrite
  [ -s "$dir/out$ext" ] && ! cmp -s "$dir/out$ext" "$work/previous" || fail "${case_name}_overwrite: not replaced"
  [ -e "$dir/out" ] && fail "${case_name}_overwrite: wrote a file without the extension"

  cp "$input" "$dir/same$ext"
  policy_args "$dir/same$ext" "$dir/same$ext"
  expect "${case_name}_same_path" 1 "same$ext: is the same file as the input" "${args[@]}" --overwrite
  cmp -s "$input" "$dir/same$ext" || fail "${case_name}_same_path: the input was changed"
  ln "$input" "$dir/hard$ext"
  policy_args "$input" "$dir/hard$ext"
  expect "${case_name}_hard_link" 1 "hard$ext: is the same file as the input" "${args[@]}" --overwrite
  cmp -s "$source" "$input" || fail "${case_name}_hard_link: the input was changed"
  ln -s "$input" "$dir/link$ext"
  policy_args "$input" "$dir/link$ext"
  expect "${case_name}_symlink" 1 "link$ext: is the same file as the input" "${args[@]}" --overwrite
  cmp -s "$source" "$input" || fail "${case_name}_symlink: the input was changed"
  [ -L "$dir/link$ext" ] || fail "${case_name}_symlink: the link was replaced"

  mkdir -p "$dir/folder"
  policy_args "$input" "$dir/folder"
  expect "${case_name}_folder" 2 "folder names a folder; give the file to write" "${args[@]}" --overwrite
  [ -e "$dir/folder$ext" ] && fail "${case_name}_folder: wrote beside the folder"
  policy_args "$input" "/proc/sys/out$ext"
  expect "${case_name}_unwritable" 1 "cannot write into the folder \"/proc/sys\"" "${args[@]}"
  policy_args "$input" "$dir/out.wrong"
  expect "${case_name}_extension" 2 "out.wrong: .* is written as (.*, )?\\$ext(,| or|$)" "${args[@]}"
  [ -e "$dir/out.wrong" ] && fail "${case_name}_extension: wrote a file"
done
# A name ending in "/" is a folder too; a folder that does not exist is
# refused before any work.
expect policy_trailing_slash 2 "new-folder/ names a folder" merge sample.cvs sample.cvs -o "$work/new-folder/"
[ -e "$work/new-folder" ] || [ -e "$work/new-folder.cvs" ] && fail "policy_trailing_slash: wrote something"
expect policy_missing_folder 1 "cannot write: the folder \".*/no-such-folder\" does not exist" \
  kmz sample.cvs -o "$work/no-such-folder/x.kmz"
# Pictures are written in the format their extension names.
expect policy_heatmap_jpeg 0 "" heatmap sample.cvs -o "$work/policy.JPG"
[ "$(head -c 3 "$work/policy.JPG" | od -An -tx1 | tr -d ' ')" = "ffd8ff" ] || fail "policy_heatmap_jpeg: not JPEG"
expect policy_heatmap_bmp 0 "" heatmap sample.cvs -o "$work/policy.bmp"
[ "$(head -c 2 "$work/policy.bmp")" = "BM" ] || fail "policy_heatmap_bmp: not BMP"
expect policy_plan_jpeg 0 "" simulate site.json --render-plan "$work/policy-plan.jpeg"
[ "$(head -c 3 "$work/policy-plan.jpeg" | od -An -tx1 | tr -d ' ')" = "ffd8ff" ] || fail "policy_plan_jpeg: not JPEG"
# Two outputs of one command that are one file.
printf 'previous\n' >"$work/policy-both.png"
ln -s "$work/policy-both.png" "$work/policy-both.csv"
ln -s "$work/policy-both.png" "$work/policy-both.cvs"
expect policy_two_outputs_heatmap 1 "policy-both.csv: is the same file as the output" \
  heatmap sample.cvs -o "$work/policy-both.png" --grid-csv "$work/policy-both.csv" --overwrite
expect policy_two_outputs_simulate 1 "policy-both.png: is the same file as the output" \
  simulate site.json -o "$work/policy-both.cvs" --render-plan "$work/policy-both.png" --overwrite
[ "$(cat "$work/policy-both.png")" = previous ] || fail "policy_two_outputs: the output was changed"
# The export that used to destroy its own survey.
cp sample.cvs "$work/policy-own.cvs"
expect policy_export_onto_survey 2 "a Chanalyzer sweep file is written as .wsr, not .cvs" \
  export-spectrum "$work/policy-own.cvs" --format wsr24 -o "$work/policy-own.cvs" --overwrite
cmp -s sample.cvs "$work/policy-own.cvs" || fail "policy_export_onto_survey: the survey was changed"

# Values that cannot mean anything are usage errors that name what would.
sed '/^5:/d' sample.cvs >"$work/only24.cvs"
keys="00:11:22:33:44:55/Ch6 00:11:22:33:44:66/Ch11 aa:bb:cc:dd:ee:ff/Ch\\?"
sets="All, Associated, Non-Associated, Networked, Non-Networked"
expect usage_heatmap_aps_unknown 2 "\"bogus\" names no access point of the survey; give $sets or keys .*: $keys" \
  heatmap sample.cvs -o "$work/x.png" --aps bogus
expect usage_heatmap_aps_one_unknown 2 "\"00:11:22:33:44:77\" names no access point" \
  heatmap sample.cvs -o "$work/x.png" --aps "00:11:22:33:44:55/Ch6 00:11:22:33:44:77"
expect usage_heatmap_aps_set_case 2 "\"all\" names no access point of the survey; give $sets" \
  heatmap sample.cvs -o "$work/x.png" --aps all
expect usage_heatmap_aps_set_and_key 2 "All stands alone" \
  heatmap sample.cvs -o "$work/x.png" --aps "All 00:11:22:33:44:55/Ch6"
expect heatmap_aps_bare_bssid 0 "" heatmap sample.cvs -o "$work/bssid.png" --aps "00:11:22:33:44:55"
expect usage_heatmap_spectrum_no_sweeps 2 "the survey holds no 2.4 GHz sweeps .*; it holds no sweeps" \
  heatmap other-floor.cvs -o "$work/x.png" --spectrum max
expect usage_heatmap_spectrum_other_band 2 "the survey holds no 5 GHz sweeps for the chosen channels; it holds 2.4 GHz sweeps only" \
  heatmap "$work/only24.cvs" -o "$work/x.png" --spectrum max --channels 36,40
expect usage_heatmap_spectrum_other_range 2 "no 5 GHz sweeps for the chosen range" \
  heatmap "$work/only24.cvs" -o "$work/x.png" --spectrum avg --freq 5170-5330
expect heatmap_spectrum_band_held 0 "" heatmap "$work/only24.cvs" -o "$work/only24.png" --spectrum max --channels 1,36
expect usage_heatmap_freq_reversed 2 "--freq 9000-1 starts above its end" \
  heatmap sample.cvs -o "$work/x.png" --spectrum max --freq 9000-1
expect usage_heatmap_freq_across 2 "--freq 2412-5200 spans the two bands; give a range within 2400-2483 MHz or 5160-5835 MHz" \
  heatmap sample.cvs -o "$work/x.png" --spectrum max --freq 2412-5200
expect usage_heatmap_freq_outside 2 "--freq 3000-3100 lies outside the swept bands; give a range within 2400-2483 MHz" \
  heatmap sample.cvs -o "$work/x.png" --spectrum max --freq 3000-3100
expect usage_heatmap_freq_edge 2 "--freq 2399-2410 lies outside" heatmap sample.cvs -o "$work/x.png" --spectrum max --freq 2399-2410
expect usage_heatmap_freq_ignored 2 "--freq 2412-2432 lies in the band that --ignore-24 leaves out" \
  heatmap sample.cvs -o "$work/x.png" --spectrum max --freq 2412-2432 --ignore-24
expect heatmap_freq_whole_band 0 "" heatmap sample.cvs -o "$work/band.png" --spectrum max --freq 2400-2483
expect usage_heatmap_z_range 2 "--z-range 10,5 is empty" heatmap sample.cvs -o "$work/x.png" --z-range 10,5
expect usage_heatmap_area 2 "--area 5,1,0,1 is empty" heatmap sample.cvs -o "$work/x.png" --area 5,1,0,1
expect usage_heatmap_spectrum_aps 2 "--aps, --cells and --estimate choose access points" \
  heatmap sample.cvs -o "$work/x.png" --spectrum max --aps All
expect usage_heatmap_spectrum_estimate 2 "--aps, --cells and --estimate" \
  heatmap sample.cvs -o "$work/x.png" --spectrum max --estimate
for seed in -1 abc "" 18446744073709551616 1.5; do
  expect "usage_simulate_seed_$seed" 2 "--seed must be a whole number from 0 to 18446744073709551615, not \"$seed\"" \
    simulate site.json -o "$work/x.cvs" --seed "$seed"
done
expect simulate_seed_largest 0 "" simulate site.json -o "$work/largest-seed.cvs" --seed 18446744073709551615
expect usage_simulate_plan_seed 2 "--seed, --spectrum and --points .* need -o" \
  simulate site.json --render-plan "$work/x.png" --seed 4
for setting in GESAChannels=9:"0 to 2" GESAChannels=-1:"0 to 2" GEAltitudeScale=4:"0 to 3" \
  GESAInterference=2:"0 to 1" GEDetailLevel=0:"1 to 100" GEDetailLevel=101:"1 to 100" \
  GEGraphEachAP=2:"0 to 1 \\(0 off, 1 on\\)" GEViewFile=true:"0 to 1" GEMinSignalStrength=-100:"-99 to 0" \
  GEMinSignalStrengthSA=1:"-99 to 0" GEDetailLevel=high:"1 to 100"; do
  assignment=${setting%%:*}
  expect "usage_kmz_range_$assignment" 2 "${assignment%%=*} must be a whole number from ${setting#*:}.*not \"${assignment#*=}\"" \
    kmz sample.cvs -o "$work/x.kmz" --set "$assignment"
done
expect kmz_range_edges 0 "" kmz sample.cvs -o "$work/edges.kmz" --temp-dir "$work/kmztmp" --set GESAChannels=0 \
  --set GEAltitudeScale=3 --set GESAInterference=1 --set GEDetailLevel=100 --set GEMinSignalStrength=-99 \
  --set GEMinSignalStrengthSA=0 --set GEGraphEachAP=1
expect usage_kmz_aps_unknown 2 "GEAPsToInclude: \"00:11:22:33:44:77\" names no access point of the survey; give All or keys of its access points: $keys" \
  kmz sample.cvs -o "$work/x.kmz" --set "GEAPsToInclude=00:11:22:33:44:55/Ch6 00:11:22:33:44:77"
expect usage_kmz_aps_all_and_key 2 "GEAPsToInclude: \"All\" names no access point" \
  kmz sample.cvs -o "$work/x.kmz" --set "GEAPsToInclude=00:11:22:33:44:55/Ch6 All"
# Letter case does not matter in the export's list, as in its settings.
expect kmz_aps_known 0 "" kmz sample.cvs -o "$work/aps.kmz" --set "GEAPsToInclude=00:11:22:33:44:55/ch6" \
  --temp-dir "$work/kmztmp"
[ -e "$work/x.kmz" ] || [ -e "$work/x.png" ] || [ -e "$work/x.cvs" ] && fail "usage errors: wrote an output"

# Measuring the Wi-Fi adapter: the simulated adapter stands in for a radio
# (the first measurement of a place is always the same); a machine without a
# wireless interface says so in one line and exits 1.
run scan_simulate_json 0 scan --simulate "$examples/site.json" --at 10,5 --json
expect scan_simulate_text 0 "" scan --simulate "$examples/site.json" --at 30,20 --count 2 --interval 1
[ "$(grep -c '^Measurement ' "$work/scan_simulate_text.out")" = 2 ] || fail "scan_simulate_text: not two measurements"
grep -Eq '^  signal: +-[0-9]+ dBm, noise -[0-9]+ dBm, rate [0-9]+ Mbit/s$' "$work/scan_simulate_text.out" ||
  fail "scan_simulate_text: no signal line"
expect scan_simulate_outside 1 "--at 99,5 is outside the site \\(0,0 to 60,40 m\\)" \
  scan --simulate "$examples/site.json" --at 99,5
expect usage_scan_at_text 2 "--at takes X,Y in metres, such as 10,5; not \"10\"" scan --simulate site.json --at 10
expect usage_scan_at_alone 2 "" scan --at 10,5
expect usage_scan_adapter_and_simulate 2 "--adapter and --simulate exclude each other" \
  scan --simulate site.json --at 1,1 --adapter wlan0
expect usage_scan_count 2 "" scan --simulate site.json --at 1,1 --count 0
for command in adapters scan; do
  "$cli" "$command" --json >"$work/$command-here.out" 2>"$work/$command-here.err"
  code=$?
  if [ "$code" -eq 1 ]; then
    if [ "$(wc -l <"$work/$command-here.err")" -eq 1 ] &&
      grep -Eq "^corvanta-cli: $command: no wireless interface found on this machine" "$work/$command-here.err"; then
      passed=$((passed + 1))
    else
      fail "$command on this machine: exit 1 with \"$(cat "$work/$command-here.err")\""
    fi
  elif [ "$code" -eq 0 ]; then
    if python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); assert d.get("interfaces") or d.get("measurements")' \
      "$work/$command-here.out"; then
      passed=$((passed + 1))
    else
      fail "$command on this machine: exit 0 without interfaces or measurements"
    fi
  else
    fail "$command on this machine: exit code $code"
  fi
done

# GPS: a receiver on a pseudo-terminal, read as the survey program reads it.
# gps_run NAME WANT ARGS...: "corvanta-cli gps --port {PORT} ARGS" with the
# receiver on {PORT}; the exit code must be WANT.
gps_run() {
  local name=$1 want=$2
  shift 2
  "$source_dir/tests/cli/with_gps_receiver.py" "$work/$name.out" "$work/$name.stderr" "$cli" gps --port "{PORT}" "$@"
  local got=$?
  if [ "$got" -ne "$want" ]; then
    fail "$name: exit code $got, expected $want"; cat "$work/$name.stderr"; return 1
  fi
  passed=$((passed + 1))
}
gps_run gps_text 0 --count 2
printf 'Fix 1: 48.117300 N, 11.516667 W, accuracy 1\nFix 2: 48.117300 N, 11.516667 W, accuracy 1\n' |
  diff -u - "$work/gps_text.out" || fail "gps_text: output differs"
"$cli" georef sample.cvs --set 10,20,48.1173,-11.516667 --units metres -o "$work/geo.cvs" >/dev/null 2>&1 ||
  fail "gps: georef failed"
gps_run gps_json 0 --survey "$work/geo.cvs" --json
python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert d["source"] == "serial" and len(d["fixes"]) == 1, d
fix = d["fixes"][0]
assert abs(fix["latitude"] - 48.1173) < 1e-9 and abs(fix["longitude"] + 11.516667) < 1e-6, fix
assert fix["accuracy"] == 1 and fix["world"] == {"xMm": 10000, "yMm": 20000}, fix
' "$work/gps_json.out" || fail "gps_json: not the fix and its world position"
GPS_RECEIVER=silent gps_run gps_silent 1 &&
  { tail -n 1 "$work/gps_silent.stderr" | grep -Eq '^corvanta-cli: gps: /dev/pts/[0-9]+ gave no position' ||
    fail "gps_silent: message \"$(tail -n 1 "$work/gps_silent.stderr")\""; }
expect gps_missing_port 1 "^corvanta-cli: gps: .*/dev/corvanta-no-such-port" \
  gps --port /dev/corvanta-no-such-port
"$cli" georef sample.cvs --clear -o "$work/no-geo.cvs" >/dev/null 2>&1 || fail "gps: georef --clear failed"
expect gps_no_georeference 1 "no-geo.cvs: the survey has no geo-reference \\(set one with corvanta-cli georef\\)$" gps --survey "$work/no-geo.cvs"
expect gps_no_gpsd 1 "^corvanta-cli: gps: cannot reach gpsd at 127.0.0.1:1: " gps --source gpsd --gpsd 127.0.0.1:1
expect usage_gps_baud 2 "" gps --baud 1200
expect usage_gps_gpsd_for_serial 2 "--gpsd is for --source gpsd" gps --gpsd localhost:2947
expect usage_gps_port_for_gpsd 2 "--port and --baud are for --source serial" gps --source gpsd --port /dev/ttyUSB0
expect usage_gps_gpsd_address 2 "--gpsd takes HOST:PORT" gps --source gpsd --gpsd localhost:http

mkdir -p "$work/collect"
# Collecting without clicks. The simulated walk alone is the simulate
# command's walk: the same seed gives the same file.
expect collect_walk 0 "" collect --simulate site.json -o "$work/collect/walk.cvs" --json
"$cli" simulate site.json -o "$work/collect/simulated.cvs" >/dev/null 2>&1 || fail "collect: simulate failed"
cmp -s "$work/collect/walk.cvs" "$work/collect/simulated.cvs" || fail "collect_walk: not the simulated survey"
expect collect_walk_spectrum 0 "" collect --simulate site.json -o "$work/collect/walk7.cvs" --seed 7 --spectrum
"$cli" simulate site.json -o "$work/collect/simulated7.cvs" --seed 7 --spectrum >/dev/null 2>&1 ||
  fail "collect: simulate --seed 7 failed"
cmp -s "$work/collect/walk7.cvs" "$work/collect/simulated7.cvs" || fail "collect_walk_spectrum: not the simulated survey"
[ -e "$work/collect/walk.cvs.journal" ] && fail "collect_walk: the journal was left behind"
# --duration stops the walk early (after the first turn: a leg not walked
# to its end is dropped by Stop).
expect collect_duration 0 "" collect --simulate site.json -o "$work/collect/short.cvs" --duration 30 --json
python3 -c '
import json, sys
whole, short = (json.load(open(path)) for path in sys.argv[1:3])
assert whole["survey"].endswith("/walk.cvs") and whole["stoppedBy"] == "end", whole
assert whole["dataPoints"] > 0 and whole["accessPoints"] == 3 and whole["seconds"] >= 30, whole
assert short["stoppedBy"] == "duration" and 0 < short["dataPoints"] < whole["dataPoints"], short
assert 30 <= short["seconds"] < whole["seconds"], short
' "$work/collect_walk.out" "$work/collect_duration.out" || fail "collect_duration: not a shorter walk"
[ "$(grep -c '^D:' "$work/collect/short.cvs")" = "$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["dataPoints"])' "$work/collect_duration.out")" ] ||
  fail "collect_duration: the file does not hold the data points reported"
# The plain progress line every 10 s of walk time.
grep -Eq '^corvanta-cli: collect: 0:20, [0-9]+ data points, 3 access points, -[0-9]+ dBm$' "$work/collect_walk.stderr" ||
  fail "collect_walk: no progress line at 0:20"
# What is refused before anything is collected.
expect collect_exists 1 "walk.cvs: already exists; give --overwrite to replace it" \
  collect --simulate site.json -o "$work/collect/walk.cvs"
echo "a journal" >"$work/collect/left.cvs.journal"
expect collect_journal_left 1 "left.cvs.journal: the recovery journal of an earlier collection into .*left.cvs is here; rebuild that survey with corvanta-cli recover .*left.cvs.journal -o SURVEY.cvs, or delete the journal$" \
  collect --simulate site.json -o "$work/collect/left.cvs"
[ "$(cat "$work/collect/left.cvs.journal")" = "a journal" ] || fail "collect_journal_left: the journal was changed"
expect collect_missing_site 1 "^corvanta-cli: missing.json: " collect --simulate missing.json -o "$work/collect/never.cvs"
expect collect_bad_site 1 "^corvanta-cli: bad-site.json: " collect --simulate bad-site.json -o "$work/collect/never.cvs"
[ -e "$work/collect/never.cvs" ] || [ -e "$work/collect/never.cvs.journal" ] && fail "collect refusals: wrote a file"
while IFS='|' read -r name pattern arguments; do
  # shellcheck disable=SC2086  # the arguments are words
  expect "usage_collect_$name" 2 "$pattern" collect $arguments
done <<'CASES'
no_mode|give --gps, --nav-unit or --simulate SITE.json|-o x.cvs
two_modes|--gps and --nav-unit exclude each other|--gps --nav-unit -o x.cvs
no_output|--output is required|--simulate site.json
time_scale_gps|--time-scale is for --simulate alone|--simulate site.json --gps --time-scale 2 -o x.cvs
georef_template|--georef and --template exclude each other|--gps --georef 0,0,48,11 --template sample.cvs -o x.cvs
georef_walk|--georef is for --gps|--simulate site.json --georef 0,0,48,11 -o x.cvs
georef_text|--georef: |--gps --georef 0,0,north,11 -o x.cvs
at_gps|--at and --stride are for --nav-unit|--gps --at 0,0 -o x.cvs
at_text|--at takes X,Y in whole world millimetres|--nav-unit --at 1.5,2 -o x.cvs
stride_range||--nav-unit --stride 0 -o x.cvs
seed_device|--seed is for --simulate|--gps --seed 3 -o x.cvs
seed_text|--seed must be a whole number|--simulate site.json --seed x -o x.cvs
map_walk|--map, --scale and --template are not for --simulate alone|--simulate site.json --map plan.png -o x.cvs
map_template|--map and --scale exclude --template|--gps --template sample.cvs --map plan.png -o x.cvs
scale_alone|--scale needs --map|--gps --scale 50 -o x.cvs
adapter_walk|--adapter and --simulate exclude each other|--simulate site.json --gps --adapter wlan0 -o x.cvs
source_nav|--source, --baud and --gpsd are for --gps|--nav-unit --source gpsd -o x.cvs
gpsd_serial|--gpsd is for --source gpsd|--gps --gpsd localhost:2947 -o x.cvs
port_gpsd|--port and --baud are for --source serial|--gps --source gpsd --port /dev/ttyUSB0 -o x.cvs
port_walk|--port is for --gps and --nav-unit|--simulate site.json --port /dev/ttyUSB0 -o x.cvs
output_kind|a survey file is written as .cvs, not .png|--simulate site.json -o x.png
CASES

# GPS collection on a machine without a radio: the simulated site is
# measured where the receiver's fix puts the surveyor. The receiver sends
# 48.1173 N, 11.516667 W; --georef ties that to world (X, Y), inside the
# site near the channel 1 access point (site 5,5: world -5000,0) or the
# channel 36 one (site 15,5: world 5000,0).
# collect_gps NAME WANT ARGS...: "corvanta-cli collect ARGS" with the
# receiver on {PORT} (and gpsd on {GPSD} when GPS_GPSD=1).
collect_gps() {
  local name=$1 want=$2
  shift 2
  "$source_dir/tests/cli/with_gps_receiver.py" "$work/$name.out" "$work/$name.stderr" "$cli" collect "$@"
  local got=$?
  if [ "$got" -ne "$want" ]; then
    fail "$name: exit code $got, expected $want"; cat "$work/$name.stderr"; return 1
  fi
  passed=$((passed + 1))
}
# collect_points FILE: "x,y,channel" of each data point.
collect_points() { grep '^D:' "$1" | cut -d: -f2 | cut -d, -f1,2,5 | sort -u; }
collect_gps collect_gps_west 0 --simulate site.json --gps --port "{PORT}" --georef -5000,0,48.1173,-11.516667 \
  --duration 6 -o "$work/collect/gps-west.cvs" &&
  { [ "$(collect_points "$work/collect/gps-west.cvs")" = "-5000,0,1" ] ||
    fail "collect_gps_west: points $(collect_points "$work/collect/gps-west.cvs" | tr '\n' ' '), not -5000,0 on channel 1"; }
collect_gps collect_gps_east 0 --simulate site.json --gps --port "{PORT}" --georef 5000,0,48.1173,-11.516667 \
  --duration 6 -o "$work/collect/gps-east.cvs" --json --spectrum &&
  { [ "$(collect_points "$work/collect/gps-east.cvs")" = "5000,0,36" ] ||
    fail "collect_gps_east: points $(collect_points "$work/collect/gps-east.cvs" | tr '\n' ' '), not 5000,0 on channel 36"; }
python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert d["stoppedBy"] == "duration" and d["dataPoints"] >= 1 and d["accessPoints"] == 3 and d["seconds"] >= 6, d
' "$work/collect_gps_east.out" || fail "collect_gps_east: $(cat "$work/collect_gps_east.out")"
# --spectrum: every point has the simulated analyzer's sweeps of both bands.
[ "$(grep -c '^2:' "$work/collect/gps-east.cvs")" = "$(grep -c '^D:' "$work/collect/gps-east.cvs")" ] &&
  [ "$(grep -c '^5:' "$work/collect/gps-east.cvs")" = "$(grep -c '^D:' "$work/collect/gps-east.cvs")" ] ||
  fail "collect_gps_east: not a sweep of each band for every point"
# gpsd between the receiver and the command.
GPS_GPSD=1 collect_gps collect_gpsd 0 --simulate site.json --gps --source gpsd --gpsd "{GPSD}" \
  --georef 5000,0,48.1173,-11.516667 --duration 8 -o "$work/collect/gpsd.cvs" &&
  { [ "$(collect_points "$work/collect/gpsd.cvs")" = "5000,0,36" ] ||
    fail "collect_gpsd: points $(collect_points "$work/collect/gpsd.cvs" | tr '\n' ' '), not 5000,0 on channel 36"; }
# Without --georef the site's own geo-reference (its centre, world 0,0, at
# 51.5 N, 0.12 W) places the fix.
GPS_POSITION=51.5,-0.12 collect_gps collect_gps_site_reference 0 --simulate site.json --gps --port "{PORT}" \
  --duration 5 -o "$work/collect/gps-site.cvs" &&
  { [ "$(collect_points "$work/collect/gps-site.cvs" | cut -d, -f1,2)" = "0,0" ] ||
    fail "collect_gps_site_reference: points $(collect_points "$work/collect/gps-site.cvs" | tr '\n' ' ')"; }
# A site without a geo-reference: the walk starts at the map's centre and
# the first fix becomes the survey's geo-reference there.
grep -v '"geoReference"' site.json >"$work/collect/no-reference.json"
collect_gps collect_gps_first_fix 0 --simulate "$work/collect/no-reference.json" --gps --port "{PORT}" --duration 5 \
  -o "$work/collect/first-fix.cvs" &&
  { [ "$(collect_points "$work/collect/first-fix.cvs" | cut -d, -f1,2)" = "0,0" ] ||
    fail "collect_gps_first_fix: points $(collect_points "$work/collect/first-fix.cvs" | tr '\n' ' ')"
    [ "$(grep -E "$gps_keys" "$work/collect/first-fix.cvs" | tr '\n' ' ')" = \
      "xGPSLong:-11.516667 yGPSLat:48.117300 xGPSWorldPos:0 yGPSWorldPos:0 " ] ||
      fail "collect_gps_first_fix: geo-reference $(grep -E "$gps_keys" "$work/collect/first-fix.cvs" | tr '\n' ' ')"
    grep -q "the walk starts at the map's centre (world 0,0)" "$work/collect_gps_first_fix.stderr" ||
      fail "collect_gps_first_fix: does not say where the walk starts"; }
# A navigation unit that is not there: nothing collected, the port named.
expect collect_no_navigation_unit 1 "never.cvs: no data point was collected in [0-9.]+ s: A problem has occurred communicating with the Personal Navigation Unit.* /dev/corvanta-no-such-port.*; nothing was written$" \
  collect --simulate site.json --nav-unit --port /dev/corvanta-no-such-port -o "$work/collect/never.cvs"
# On a terminal the live line is rewritten in place.
terminal tty_collect 0 collect --simulate site.json -o "$work/collect/tty.cvs" --time-scale 25
grep -Eq '^Collecting: 0:[0-9]{2}, [0-9]+ data points?, [0-9]+ access points?, (-[0-9]+ dBm|no signal)$' "$work/tty_collect.lines" ||
  fail "tty_collect: no live line: $(tr '\n' '|' <"$work/tty_collect.lines")"
# A template gives the map and the geo-reference (here tying the fix to
# world 5000,0), and none of its points or access points.
"$cli" georef sample.cvs --set 5,0,48.1173,-11.516667 --units metres -o "$work/collect/template.cvs" >/dev/null 2>&1 ||
  fail "collect: georef of the template failed"
map_keys='^(Image|Scale|ScaleDist|ScalePixels|Width|Height|xUpperLeft|yUpperLeft|xGPSLong|yGPSLat|xGPSWorldPos|yGPSWorldPos):'
collect_gps collect_gps_template 0 --simulate site.json --gps --port "{PORT}" --template "$work/collect/template.cvs" \
  --duration 5 -o "$work/collect/templated.cvs" &&
  { [ "$(collect_points "$work/collect/templated.cvs")" = "5000,0,36" ] ||
    fail "collect_gps_template: points $(collect_points "$work/collect/templated.cvs" | tr '\n' ' ')"
    [ "$(grep -E "$map_keys" "$work/collect/templated.cvs")" = "$(grep -E "$map_keys" "$work/collect/template.cvs")" ] ||
      fail "collect_gps_template: not the template's map"
    ! grep -q '00:11:22:33:44:55' "$work/collect/templated.cvs" || fail "collect_gps_template: took the template's access points"; }
# --map and --scale: the picture's size at that scale, centred on the origin.
collect_gps collect_gps_map 0 --simulate site.json --gps --port "{PORT}" --georef 5000,0,48.1173,-11.516667 \
  --map "$work/plan.png" --scale 20 --duration 4 -o "$work/collect/mapped.cvs" &&
  python3 -c '
import struct, sys
width, height = struct.unpack(">II", open(sys.argv[1], "rb").read()[16:24])
keys = dict(line.split(":", 1) for line in open(sys.argv[2]).read().split("\n") if ":" in line)
expected = {"Image": sys.argv[1], "Scale": "20.000000", "Width": str(width * 20), "Height": str(height * 20),
            "xUpperLeft": str(-(width * 20) // 2), "yUpperLeft": str(height * 20 // 2), "xGPSWorldPos": "5000"}
wrong = {key: keys.get(key) for key in expected if keys.get(key) != expected[key]}
assert not wrong, (wrong, expected)
' "$work/plan.png" "$work/collect/mapped.cvs" || fail "collect_gps_map: not the map given"
expect collect_map_missing 1 "missing.png: cannot read the map picture" \
  collect --simulate site.json --gps --map missing.png -o "$work/collect/never.cvs"
expect collect_map_not_picture 1 "^corvanta-cli: site.json: " \
  collect --simulate site.json --gps --map site.json -o "$work/collect/never.cvs"
expect collect_template_broken 1 "^corvanta-cli: broken.cvs: " \
  collect --simulate site.json --gps --template broken.cvs -o "$work/collect/never.cvs"
[ -e "$work/collect/never.cvs" ] || [ -e "$work/collect/never.cvs.journal" ] && fail "collect map refusals: wrote a file"
# A receiver without a position: nothing is collected, nothing written.
GPS_RECEIVER=silent collect_gps collect_gps_no_fix 1 --simulate site.json --gps --port "{PORT}" \
  -o "$work/collect/no-fix.cvs" &&
  { tail -n 1 "$work/collect_gps_no_fix.stderr" | grep -Eq '^corvanta-cli: .*no-fix.cvs: no data point was collected in [0-9.]+ s: No position could be read from your GPS device.*; nothing was written$' ||
      fail "collect_gps_no_fix: message \"$(tail -n 1 "$work/collect_gps_no_fix.stderr")\""
    [ -e "$work/collect/no-fix.cvs" ] || [ -e "$work/collect/no-fix.cvs.journal" ] && fail "collect_gps_no_fix: left a file"; }

# Spectrum: the analyzer of a simulated site, and this machine's (none, or one).
site=$examples/site.json
expect spectrum_text 0 "" spectrum --simulate "$site" --at 20,15
grep -qxF "Analyzer: simulated Wi-Spy DBx; 1 sweep" "$work/spectrum_text.out" || fail "spectrum_text: no analyzer line"
[ "$(grep -cE '^(2\.4|5) GHz band$' "$work/spectrum_text.out")" = 2 ] || fail "spectrum_text: not both bands"
grep -Eq '^  6 +2\.426 - 2\.448 +-[0-9]+ +-[0-9]+\.[0-9]$' "$work/spectrum_text.out" || fail "spectrum_text: no channel 6 row"
expect spectrum_json 0 "" spectrum --simulate "$site" --at 20,15 --count 2 --band 24 --json
python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert d["sweeps"] == 2 and d["band5"] == [], d
rows = d["band24"]
assert [r["channel"] for r in rows] == ["All"] + [str(c) for c in range(1, 14)], rows
assert all(-127 <= r["averageDbm"] <= r["maximumDbm"] <= 0 for r in rows), rows
' "$work/spectrum_json.out" || fail "spectrum_json: not the 2.4 GHz statistics of two sweeps"
expect spectrum_wsr 0 "" spectrum --simulate "$site" --at 20,15 --count 3 --band 5 -o "$work/sweeps.wsr"
[ "$(stat -c %s "$work/sweeps.wsr")" = $((34 + 3 * (8 + 676))) ] || fail "spectrum_wsr: not three 5 GHz sweeps"
expect spectrum_wsr_kept 1 "" spectrum --simulate "$site" --at 20,15 -o "$work/sweeps.wsr"
expect usage_spectrum_both_to_file 2 "a sweep file holds one band" spectrum --simulate "$site" --at 1,1 --band both -o "$work/x.wsr"
expect usage_spectrum_json_and_file 2 "" spectrum --simulate "$site" --at 1,1 --json -o "$work/x.wsr"
expect usage_spectrum_at 2 "--at takes X,Y in metres" spectrum --simulate "$site" --at 1
"$cli" spectrum >"$work/spectrum-here.out" 2>"$work/spectrum-here.err"
code=$?
if [ "$code" -eq 1 ] && grep -Eq '^corvanta-cli: spectrum: (no Wi-Spy USB spectrum analyzer was found|.*/dev/hidraw)' \
  "$work/spectrum-here.err"; then
  passed=$((passed + 1))
elif [ "$code" -ne 0 ]; then
  fail "spectrum on this machine: exit $code with \"$(cat "$work/spectrum-here.err")\""
fi

# Usage errors.
run usage_no_command 2
run usage_unknown_command 2 frobnicate sample.cvs
run usage_missing_file 2 info
run usage_unknown_flavour 2 convert sample.cvs "$work/x.cvs" --flavour weird
run usage_extra_argument 2 info sample.cvs other.cvs
run usage_merge_one_file 2 merge sample.cvs -o "$work/x.cvs"
run usage_merge_no_output 2 merge sample.cvs sample.cvs
run usage_export_format 2 export-spectrum sample.cvs --format png -o "$work/x.png"
run help 0 --help

# The commands and their help. "help COMMAND" is "COMMAND --help"; a word
# that names no command is a usage error listing the commands.
commands="info, convert, recover, export-spectrum, merge, simulate, heatmap, report, report-template, kmz, adapters, scan, georef, gps, spectrum, collect, help"
# same_output NAME "ARGS A" "ARGS B": both exit 0 with the same standard output.
same_output() {
  local name=$1
  # shellcheck disable=SC2086
  if "$cli" $2 >"$work/$name.a" 2>&1 && "$cli" $3 >"$work/$name.b" 2>&1 && cmp -s "$work/$name.a" "$work/$name.b"; then
    passed=$((passed + 1))
  else
    fail "$name: \"$2\" and \"$3\" differ"
  fi
}
same_output help_alone "help" "--help"
for command in info convert heatmap report kmz help; do
  same_output "help_$command" "help $command" "$command --help"
done
expect usage_help_unknown 2 "^corvanta-cli help: unknown command \"bogus\"; the commands are: $commands\$" help bogus
expect usage_help_two 2 "^corvanta-cli help: give one command, not 2\$" help info convert
expect usage_unknown_command_named 2 "^corvanta-cli: unknown command \"frobnicate\"; the commands are: $commands\$" \
  frobnicate sample.cvs
expect usage_no_command_lists 2 "^corvanta-cli: a command is required; the commands are: $commands\$"
expect usage_option_of_command 2 "^corvanta-cli info: The following argument was not expected: --bogus\$" \
  info sample.cvs --bogus

# Every option with a fixed set of words names them when given another,
# never the parser's numbers; the words are taken in any case.
# choice COMMAND OPTION "WORDS" ARGS...: ARGS then OPTION Bogus.
choice() {
  local command=$1 option=$2 words=$3
  shift 3
  local name="usage_choice_${command}_${option#--}"
  expect "$name" 2 "" "$command" "$@" "$option" Bogus || return
  local want="corvanta-cli $command: $option must be one of: $words; not \"Bogus\""
  local got
  got=$(tail -n 1 "$work/$name.stderr")
  [ "$got" = "$want" ] || fail "$name: \"$got\", expected \"$want\""
}
choice convert --flavour "survey, report" sample.cvs "$work/x.cvs"
choice export-spectrum --format "csv, wsr24, wsr5" sample.cvs -o "$work/x.csv"
choice heatmap --value "collisions, multi-collisions, noise, rtt, rx-errors, signal, snr, tx-errors" \
  sample.cvs -o "$work/x.png"
choice heatmap --spectrum "avg, max" sample.cvs -o "$work/x.png"
choice heatmap --cells "all, strongest" sample.cvs -o "$work/x.png"
choice heatmap --units "feet, meters, metres" sample.cvs -o "$work/x.png"
choice report --format "html, pdf" ../report/v12.cvr -o "$work/x.html"
choice report --paper "a4, letter" ../report/v12.cvr -o "$work/x.html"
choice report --units "feet, meters, metres" ../report/v12.cvr -o "$work/x.html"
choice report --image-res "0, 1, 2" ../report/v12.cvr -o "$work/x.html"
choice report-template --units "feet, meters, metres" sample.cvs -o "$work/x.cvr"
choice kmz --units "feet, meters, metres" sample.cvs -o "$work/x.kmz"
choice gps --source "serial, garmin, gpsd"
choice spectrum --band "24, 5, both"
[ -n "$(ls "$work"/x.* 2>/dev/null)" ] && fail "choice errors: wrote an output"
run choice_other_case 0 convert sample.cvs "$work/flavour-case.cvs" --flavour REPORT
cmp -s "$work/flavour-case.cvs" "$expected/converted_report.cvs" || fail "choice_other_case: not the report flavour"

# The version: the program's from the project, the libraries' versions, the
# PDF converter where it is found, and the data folder.
project_version=$(sed -n 's/^project(corvanta VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
"$cli" --version >"$work/version.out" 2>&1 || fail "version: exit code $?"
version_line() { grep -Eq "$1" "$work/version.out" || fail "version: no line like \"$1\""; }
[ "$(head -n 1 "$work/version.out")" = "corvanta-cli $project_version" ] || fail "version: first line is not the program's"
version_line '^MathGL [0-9]+\.[0-9]+'
version_line '^libxml2 [0-9]+\.[0-9]+\.[0-9]+'
version_line '^zlib [0-9]+\.[0-9]+'
version_line '^libpng [0-9]+\.[0-9]+\.[0-9]+'
if htmldoc_path=$(command -v htmldoc); then
  grep -qxF "htmldoc $(htmldoc --version 2>/dev/null | head -n 1) ($htmldoc_path)" "$work/version.out" ||
    fail "version: htmldoc is not named with its version and place"
fi
[ "$(grep -c '' "$work/version.out")" -eq 7 ] || fail "version: not 7 lines"
# Without the converter on PATH, and with one that prints its version.
mkdir -p "$work/fake-bin"
printf '#!/bin/sh\necho 9.8.7\n' >"$work/fake-bin/htmldoc"
chmod +x "$work/fake-bin/htmldoc"
PATH=$work/fake-bin "$cli" --version >"$work/version-fake.out" 2>&1
grep -qxF "htmldoc 9.8.7 ($work/fake-bin/htmldoc)" "$work/version-fake.out" || fail "version: the converter on PATH"
rm "$work/fake-bin/htmldoc"
PATH=$work/fake-bin "$cli" --version >"$work/version-none.out" 2>&1
grep -qxF "htmldoc not found on PATH (PDF reports need it)" "$work/version-none.out" || fail "version: no converter"
CORVANTA_DATA_DIR=/some/data "$cli" --version | grep -qxF "data folder /some/data" || fail "version: the data folder"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
