#!/usr/bin/env bash
# Times `tabrimo-cli compare` against the peers of ../shared/bench (sqlite3 and Miller on the
# CSV files, pandas on the workbooks when python3-pandas and python3-xlsxwriter are installed)
# on the same data, the commands alternating round by round (each round starting one command
# further on), and prints medians, peak memory and ratios. A run that fails is reported and left
# out.
#
#   bench/peers.sh [-n ROUNDS] [-p REGEX] SCALE      (S, M or L; data made by gen_data.py)
#
# Data: build/bench-data/SCALE (made with ../shared/bench/gen_data.py SCALE --out build/bench-data
# when missing). Outputs go to build/bench-out/SCALE. The machine is shared: compare only figures
# of one run.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
shared=${SHARED:-$here/../shared/bench}
ROUNDS=3 ONLY='' SCALE=''
while [ $# -gt 0 ]; do
  case $1 in
    -n) ROUNDS=$2; shift 2 ;; -p) ONLY=$2; shift 2 ;;
    S|M|L) SCALE=$1; shift ;;
    *) sed -n '2,12p' "$0" >&2; exit 2 ;;
  esac
done
[ -n "$SCALE" ] || { sed -n '2,12p' "$0" >&2; exit 2; }
D=$here/build/bench-data/$SCALE O=$here/build/bench-out/$SCALE
cli=$here/build/bin/tabrimo-cli
[ -x "$cli" ] || { echo "build first: scripts/build.sh" >&2; exit 2; }
[ -f "$D/source.csv" ] || /usr/bin/python3 "$shared/gen_data.py" "$SCALE" --out "$here/build/bench-data" >&2 || exit 2
mkdir -p "$O"

# name|command; ours first, each peer measured in the same rounds.
commands() {
  local q=$D/query s=$D/source
  echo "tabrimo_first|$cli compare --query $q.xlsx --source $s.xlsx --column 编码 --output $O/tabrimo_first.xlsx"
  echo "tabrimo_all|$cli compare --query $q.xlsx --source $s.xlsx --column 编码 --all --output $O/tabrimo_all.xlsx"
  echo "tabrimo_anti|$cli compare --query $q.xlsx --source $s.xlsx --column 编码 --operator 不等 --output $O/tabrimo_anti.xlsx"
  for mode in first all anti; do
    echo "sqlite_$mode|bash $shared/sqlite_join.sh $mode $q.csv $s.csv 编码 $O/sqlite_$mode.csv"
  done
  command -v mlr > /dev/null && echo "mlr_first|bash $shared/mlr_join.sh first $q.csv $s.csv 编码 $O/mlr_first.csv"
  /usr/bin/python3 -c 'import pandas, xlsxwriter' 2> /dev/null \
    && echo "pandas_first_xlsx|/usr/bin/python3 $shared/pandas_first.py $q.xlsx $s.xlsx 编码 $O/pandas_first.xlsx"
  return 0
}

declare -A times peaks
mapfile -t all < <(commands)
for ((round = 1; round <= ROUNDS; ++round)); do
  # Each round starts one command further on, so that no command always runs right after the
  # same neighbour (the one before may still be writing back its output, or have left the
  # memory fragmented).
  for ((k = 0; k < ${#all[@]}; ++k)); do
    IFS='|' read -r name cmd <<< "${all[(k + round - 1) % ${#all[@]}]}"
    [ -n "$ONLY" ] && ! [[ $name =~ $ONLY ]] && continue
    rm -f "$O/$name".xlsx "$O/$name".csv
    sync
    /usr/bin/time -o "$O/$name.time" -f '%e %M' bash -c "$cmd" > /dev/null 2> "$O/$name.log"
    # A run that failed counts for nothing: its time is not the job's.
    if grep -q 'exited with non-zero status' "$O/$name.time"; then
      echo "$name failed in round $round (see $O/$name.log)" >&2
      continue
    fi
    out=$(tail -1 "$O/$name.time")
    times[$name]+="${out%% *} "
    peak=${out##* }
    [ "${peaks[$name]:-0}" -ge "$peak" ] 2> /dev/null || peaks[$name]=$peak
  done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR] = $1} END {print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2)}'; }
printf '%-20s %10s %10s   %s\n' name "median s" "peak MB" runs
declare -A med
while IFS='|' read -r name cmd; do
  [ -n "${times[$name]:-}" ] || continue
  med[$name]=$(echo "${times[$name]}" | median)
  printf '%-20s %10s %10d   %s\n' "$name" "${med[$name]}" $((peaks[$name] / 1024)) "${times[$name]}"
done < <(commands)
echo
for mode in first all anti; do
  for p in sqlite_$mode mlr_$mode pandas_${mode}_xlsx; do
    [ -n "${med[$p]:-}" ] && [ -n "${med[tabrimo_$mode]:-}" ] \
      && awk -v a="${med[$p]}" -v b="${med[tabrimo_$mode]}" -v n="$p" -v m="$mode" \
        'BEGIN {printf "%s / tabrimo_%s = %.2f\n", n, m, a / b}'
  done
done
exit 0
