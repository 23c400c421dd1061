#!/bin/sh
# What a map costs: the whole command `phonara-sim -q` on 60 s of speech,
# without a map (the parameters' implant with as many channels, 22) and with
# a 22-contact map, run alternately REPEAT times (default 7) so that a busy
# machine slows both alike; prints each run's wall time and CPU time (user
# plus system, less disturbed by other work on a shared machine), the
# medians and their ratios. The channel count sets the engine's cost, so both sides have
# 22; the map's own work (its table, place bands and interaction weights)
# is what the ratio shows.
#
#   bench/measure-map-cost.sh PHONARA_SIM [REPEAT]
#
# The map has 22 contacts 0.7 mm apart on the spiral-ganglion place map,
# with the parameters' own range as its table (two edges, 300 and 8500 Hz):
# its analysis bands are those of the parameters, so the ratio shows what the
# map machinery costs and not what other band widths cost (the FIRs' length
# follows the bands' width). With MAP=preset the map is the 22-contact
# preset's instead (its 22-band table, 188 to 7938 Hz).
set -eu
bin=$1
repeat=${2:-7}
work=$(mktemp -d /tmp/phonara-map-cost.XXXXXX)
trap 'rm -rf "$work"' EXIT

espeak-ng -v fr -s 150 -w "$work/base.wav" \
  "Bonjour à tous. Aujourd'hui nous allons parler de l'implant cochléaire, de la façon dont il transforme les sons en impulsions électriques, et de ce que les personnes implantées entendent au quotidien. La parole reste compréhensible, mais la musique perd beaucoup de sa richesse. Les chercheurs étudient le nombre de canaux, la stimulation et les interactions entre électrodes."
sox "$work/base.wav" "$work/speech60.wav" repeat 3 trim 0 60
if [ "${MAP:-}" = preset ]; then
  edges="188, 313, 438, 563, 688, 813, 938, 1063, 1188, 1313, 1563, 1813, 2063, 2313, 2688, 3063, 3563, 4063, 4688, 5313, 6063, 6938, 7938"
else
  edges="300, 8500"
fi
cat >"$work/carte22.json" <<JSON
{"format": "phonara-map", "version": 1, "contacts": 22, "spacing_mm": 0.7,
 "insertion_angle_deg": 390, "place_map": "spiral_ganglion", "band_edges_hz": [$edges]}
JSON
mkdir -p "$work/out"

# "wall cpu" of one run.
timed() {
  /usr/bin/time -f '%e %U %S' "$@" 2>&1 >/dev/null | tail -1 | awk '{printf "%s %.2f", $1, $2 + $3}'
}
median() {
  sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

: >"$work/without.txt"
: >"$work/with.txt"
printf '| Run | Without map, 22 channels: wall (s) | CPU (s) | With 22-contact map: wall (s) | CPU (s) | Load before |\n'
printf '|---|---|---|---|---|---|\n'
i=1
while [ "$i" -le "$repeat" ]; do
  load=$(cut -d' ' -f1 /proc/loadavg)
  a=$(timed "$bin" -q --force -o "$work/out" --set n_chan_ci=22 --set n_inserted_ch=22 "$work/speech60.wav")
  b=$(timed "$bin" -q --force -o "$work/out" --map "$work/carte22.json" "$work/speech60.wav")
  echo "$a" >>"$work/without.txt"
  echo "$b" >>"$work/with.txt"
  printf '| %d | %s | %s | %s | %s | %s |\n' "$i" ${a% *} ${a#* } ${b% *} ${b#* } "$load"
  i=$((i + 1))
done
wa=$(cut -d' ' -f1 "$work/without.txt" | median)
ca=$(cut -d' ' -f2 "$work/without.txt" | median)
wb=$(cut -d' ' -f1 "$work/with.txt" | median)
cb=$(cut -d' ' -f2 "$work/with.txt" | median)
printf '| median | %s | %s | %s | %s | |\n' "$wa" "$ca" "$wb" "$cb"
awk -v a="$wa" -v b="$wb" -v c="$ca" -v d="$cb" 'BEGIN {
  printf "\nWith a map / without: wall %.3f (%+.1f %%), CPU %.3f (%+.1f %%)\n", b / a, (b / a - 1) * 100, d / c, (d / c - 1) * 100}'
