#!/usr/bin/env bash
# Writes what tabrimo-cli prints as JSON for every document of the shared corpus (dump) and for
# comparisons on the corpus and the benchmark data (compare), one file each, into DIR. Two
# snapshots taken before and after a change that must not change behaviour are compared with
# `diff -r`.
#
#   scripts/json-snapshot.sh DIR [CORPUS] [BENCH_DATA]
#
# CLI names the program (words allowed), e.g. the Windows build under wine:
#   CLI="cmake/wine-run.sh build-windows/bin/tabrimo-cli.exe" scripts/json-snapshot.sh /tmp/win
# CHINESE_NAMES=1 reads every document from a copy under a Chinese folder and file name
# (资料/名单-<name>), as our users name their files.
set -u
out=${1:?usage: json-snapshot.sh DIR [CORPUS] [BENCH_DATA]}
corpus=${2:-$(dirname "$0")/../../shared/corpus}
data=${3:-build/bench-data/M}
read -ra cli <<<"${CLI:-build/bin/tabrimo-cli}"
mkdir -p "$out"
copies=""
if [ -n "${CHINESE_NAMES:-}" ]; then
  copies=$(mktemp -d)
  trap 'rm -rf "$copies"' EXIT
  mkdir -p "$copies/资料"
fi
if [ -d "$corpus" ]; then
  find "$corpus" -type f ! -name MANIFEST.tsv | sort | while read -r f; do
    name=$(echo "${f#"$corpus"/}" | tr '/' '_')
    if [ -n "$copies" ]; then
      cp "$f" "$copies/资料/名单-$name"
      f=$copies/资料/名单-$name
    fi
    "${cli[@]}" dump "$f" --side source --json > "$out/dump-$name.json" 2>/dev/null
    echo "exit $?" >> "$out/dump-$name.json"
    [ -n "$copies" ] && rm -f "$f"
  done
  cjk=$corpus/cjk
  if [ -d "$cjk" ]; then
    for op in 等同 包含 不含 不等; do
      "${cli[@]}" compare --query "$cjk/cjk_query.xlsx" --source "$cjk/cjk_source.xlsx" --column 姓名 --operator $op --json \
        > "$out/compare-cjk-$op.json" 2>/dev/null
    done
    "${cli[@]}" compare --query "$cjk/cjk_query.xlsx" --source "$cjk/cjk_source.xls" --column 姓名 --column2 单位 --or --all \
      --json > "$out/compare-cjk-two.json" 2>/dev/null
  fi
fi
if [ -d "$data" ]; then
  for mode in "" "--all" "--operator 不等"; do
    # shellcheck disable=SC2086
    "${cli[@]}" compare --query "$data/query.xlsx" --source "$data/source.xlsx" --column 编码 $mode --json \
      > "$out/compare-bench${mode// /}.json" 2>/dev/null
  done
fi
# The run colours runs of equal rows with colours drawn at random: everything but those is compared.
for f in "$out"/compare-*.json; do
  [ -e "$f" ] || continue
  /usr/bin/python3 - "$f" <<'PY'
import json, re, sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
text = re.sub(r',"background":\[.*?\]\]\}', '}', text)
open(path, "w", encoding="utf-8").write(text)
PY
done
echo "$(ls "$out" | wc -l) snapshots in $out"
