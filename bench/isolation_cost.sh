#!/usr/bin/env bash
# What reading in the helper process costs against reading in the program itself, on the
# million-row workbook: runs both imports in turn ROUNDS times (default 8) and prints the
# fastest and the middle time of each and their ratios. Interleaving and taking the fastest
# run keep a busy shared machine from deciding the answer.
#   bench/isolation_cost.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-8}
bench=build/bin/tabrimo_bench
run() { "$bench" --benchmark_filter="^$1/" --benchmark_format=csv 2>/dev/null | awk -F, -v n="$1" 'index($1, n) { print $3 }'; }
iso=() here=()
for _ in $(seq "$rounds"); do
  iso+=("$(run BM_ImportXlsx1M)")
  here+=("$(run BM_ImportXlsx1MInProcess)")
done
stats() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.0f %.0f", v[1], v[int((NR + 1) / 2)] }'; }
read -r imin imed <<<"$(stats "${iso[@]}")"
read -r hmin hmed <<<"$(stats "${here[@]}")"
echo "import, helper process:  fastest ${imin} ms, middle ${imed} ms"
echo "import, this process:    fastest ${hmin} ms, middle ${hmed} ms"
awk -v a="$imin" -v b="$hmin" -v c="$imed" -v d="$hmed" 'BEGIN { printf "ratio: fastest %.2f, middle %.2f\n", a / b, c / d }'
