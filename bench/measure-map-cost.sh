#!/bin/sh
# What a map costs: the whole command `phonara-sim -q` on 60 s of speech,
# without a map (the parameters' implant with as many channels, 22) and with
# a 22-contact map, run alternately REPEAT times (default 7) so that a busy
# machine slows both alike; prints each run's wall time, the medians and
# their ratio. The channel count sets the engine's cost, so both sides have
# 22; the map's own work (its table, place bands and interaction weights)
# is what the ratio shows.
#
#   bench/measure-map-cost.sh PHONARA_SIM [REPEAT]
#
# The map is a perimodiolar 22-contact array with its 22-band table (the
# preset's facts) on the spiral-ganglion place map.
set -eu
bin=$1
repeat=${2:-7}
work=$(mktemp -d /tmp/phonara-map-cost.XXXXXX)
trap 'rm -rf "$work"' EXIT

espeak-ng -v fr -s 150 -w "$work/base.wav" \
  "Bonjour à tous. Aujourd'hui nous allons parler de l'implant cochléaire, de la façon dont il transforme les sons en impulsions électriques, et de ce que les personnes implantées entendent au quotidien. La parole reste compréhensible, mais la musique perd beaucoup de sa richesse. Les chercheurs étudient le nombre de canaux, la stimulation et les interactions entre électrodes."
sox "$work/base.wav" "$work/speech60.wav" repeat 3 trim 0 60
cat >"$work/carte22.json" <<'JSON'
{"format": "phonara-map", "version": 1, "contacts": 22, "spacing_mm": 0.7,
 "insertion_angle_deg": 390, "place_map": "spiral_ganglion",
 "band_edges_hz": [188, 313, 438, 563, 688, 813, 938, 1063, 1188, 1313, 1563, 1813,
                   2063, 2313, 2688, 3063, 3563, 4063, 4688, 5313, 6063, 6938, 7938]}
JSON
mkdir -p "$work/out"

wall() {
  /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1
}
median() {
  sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

: >"$work/without.txt"
: >"$work/with.txt"
printf '| Run | Without map, 22 channels (s) | With 22-contact map (s) | Load before |\n|---|---|---|---|\n'
i=1
while [ "$i" -le "$repeat" ]; do
  load=$(cut -d' ' -f1 /proc/loadavg)
  a=$(wall "$bin" -q --force -o "$work/out" --set n_chan_ci=22 --set n_inserted_ch=22 "$work/speech60.wav")
  b=$(wall "$bin" -q --force -o "$work/out" --map "$work/carte22.json" "$work/speech60.wav")
  echo "$a" >>"$work/without.txt"
  echo "$b" >>"$work/with.txt"
  printf '| %d | %s | %s | %s |\n' "$i" "$a" "$b" "$load"
  i=$((i + 1))
done
ma=$(median <"$work/without.txt")
mb=$(median <"$work/with.txt")
printf '| median | %s | %s | |\n' "$ma" "$mb"
awk -v a="$ma" -v b="$mb" 'BEGIN {printf "\nWith a map / without: %.3f (%+.1f %%)\n", b / a, (b / a - 1) * 100}'
