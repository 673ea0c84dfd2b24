#!/usr/bin/env bash
# scripts/check-layering on a tree with one case of each rule: it must fail
# and name exactly the expected lines (tests/data/layering-violation/expected-findings),
# so a rule that stops finding its case fails the test.
set -uo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
tree=$project/tests/data/layering-violation
found=$("$project/scripts/check-layering" "$tree")
status=$?
if [ $status -ne 1 ]; then
  echo "check-layering ended with $status on the violations, not 1"
  exit 1
fi
if ! diff <(LC_ALL=C sort <<<"$found") "$tree/expected-findings"; then
  echo "check-layering did not report exactly the expected violations (< found, > expected)"
  exit 1
fi
echo "check-layering found every violation"
