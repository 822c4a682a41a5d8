#!/bin/bash
# One series of timings: pdflatex on the LaTeX form of a synthetic transcript
# against the transcript benchmark on the same messages, on one core and on
# eight, taken in turn so that the machine's load falls on both alike.
#
#   pdflatex_series.sh BENCH [SIZE] [RUNS]
#
# BENCH is the built cv_export_pdf_bench; SIZE is the number of messages
# (10000), RUNS the runs of each (5). Prints every run, then the minimum of
# each and the ratios to pdflatex. pdflatex comes from texlive-latex-base,
# installed here when missing (only this comparison needs it). The LaTeX
# document is plain paragraphs in Computer Modern: no colour, boxes or tags.
set -euo pipefail

bench=${1:?usage: pdflatex_series.sh BENCH [SIZE] [RUNS]}
size=${2:-10000}
runs=${3:-5}
bench=$(readlink -f "$bench")

# pdflatex, and GNU time for its CPU time and peak memory.
missing=()
command -v pdflatex > /dev/null || missing+=(texlive-latex-base)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --tex "$work" "$size" > /dev/null
tex="$work/transcript-$size.tex"

cores=$(nproc --all)
eight="0-$((cores < 8 ? cores - 1 : 7))"

# pdflatex: "wall cpu peak_mb pages" from one run in a fresh folder.
latex_once() {
  rm -f "$work"/transcript-"$size".{aux,log,pdf}
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" \
    pdflatex -interaction=batchmode -halt-on-error -output-directory "$work" "$tex" > /dev/null
  local pages
  pages=$(grep -o 'Output written on .*(\([0-9]*\) page' "$work/transcript-$size.log" | grep -o '([0-9]*' | tr -d '(')
  awk -v p="$pages" '{ printf "%.2f %.2f %.1f %s\n", $1, $2 + $3, $4 / 1024, p }' "$work/time"
}

# The benchmark on the given CPUs: "wall cpu peak_mb pages".
bench_once() {
  taskset -c "$1" "$bench" "$size" |
    awk '/messages/ { for (i = 1; i <= NF; ++i) { if ($i == "pages") p = $(i - 1);
           if ($i == "wall") w = $(i + 1); if ($i == "cpu") c = $(i + 1); if ($i == "peak") m = $(i + 1) }
           printf "%s %s %s %s\n", w, c, m, p }'
}

echo "$size messages, $runs runs each, $cores CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
: > "$work/latex"
: > "$work/one"
: > "$work/eight"
for ((r = 1; r <= runs; ++r)); do
  latex_once >> "$work/latex"
  bench_once 0 >> "$work/one"
  bench_once "$eight" >> "$work/eight"
  echo "run $r: pdflatex $(tail -1 "$work/latex") | one core $(tail -1 "$work/one") | eight $(tail -1 "$work/eight")" \
    "(wall s, cpu s, peak MB, pages)"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

minimum() { sort -g -k"$2" "$1" | head -1 | cut -d' ' -f"$2"; }
lw=$(minimum "$work/latex" 1)
ow=$(minimum "$work/one" 1)
ew=$(minimum "$work/eight" 1)
oc=$(minimum "$work/one" 2)
ec=$(minimum "$work/eight" 2)
awk -v lw="$lw" -v ow="$ow" -v ew="$ew" -v oc="$oc" -v ec="$ec" 'BEGIN {
  printf "minimum wall: pdflatex %.2f s, one core %.2f s (%.2f x), eight cores %.2f s (%.2f x)\n",
    lw, ow, ow / lw, ew, ew / lw
  printf "minimum cpu: one core %.2f s, eight cores %.2f s (%.2f x one core)\n", oc, ec, ec / oc
}'
