#!/bin/sh
# Peak memory and time of the whole command `phonara-sim -q` (loading,
# simulating, writing) on speech, for two builds side by side.
#
#   bench/measure-whole-command.sh BEFORE_BIN AFTER_BIN [--hour]
#
# The speech is French text spoken by espeak-ng (22050 Hz), repeated to 60 s
# and 10 min; with --hour also one hour converted to 20000 Hz with sox (the
# hour-long runs take minutes and, for a build that holds the whole bank,
# about 11 GB: run them once). Each line gives the wall time, the user and
# system CPU, the peak resident memory (/usr/bin/time -v) and the load
# average just before the run (the machine's 2 cores may be shared).
set -eu
before=$1
after=$2
hour=${3:-}
work=$(mktemp -d /tmp/phonara-measure.XXXXXX)
trap 'rm -rf "$work"' EXIT

espeak-ng -v fr -s 150 -w "$work/base.wav" \
  "Bonjour à tous. Aujourd'hui nous allons parler de l'implant cochléaire, de la façon dont il transforme les sons en impulsions électriques, et de ce que les personnes implantées entendent au quotidien. La parole reste compréhensible, mais la musique perd beaucoup de sa richesse. Les chercheurs étudient le nombre de canaux, la stimulation et les interactions entre électrodes."
sox "$work/base.wav" "$work/speech60.wav" repeat 3 trim 0 60
sox "$work/speech60.wav" "$work/speech600.wav" repeat 9
sounds="speech60 speech600"
if [ "$hour" = "--hour" ]; then
  sox "$work/speech600.wav" -r 20000 "$work/speech3600.wav" repeat 5
  sounds="$sounds speech3600"
fi

printf '| Sound | Build | Wall (s) | User (s) | Sys (s) | Peak RSS (MB) | x real time | Load before |\n'
printf '|---|---|---|---|---|---|---|---|\n'
for sound in $sounds; do
  seconds=$(soxi -D "$work/$sound.wav")
  rate=$(soxi -r "$work/$sound.wav")
  for build in before after; do
    eval bin=\$$build
    mkdir -p "$work/out-$build"
    load=$(cut -d' ' -f1 /proc/loadavg)
    /usr/bin/time -v "$bin" -q --force -o "$work/out-$build" "$work/$sound.wav" 2>"$work/time.txt" || {
      status=$?
      printf '| %.0f s at %s Hz | %s | failed (status %s) | | | | | %s |\n' "$seconds" "$rate" "$build" "$status" "$load"
      continue
    }
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' "$work/time.txt")
    user=$(awk -F': ' '/User time/ {print $2}' "$work/time.txt")
    sys=$(awk -F': ' '/System time/ {print $2}' "$work/time.txt")
    rss=$(awk -F': ' '/Maximum resident/ {printf "%.0f", $2 / 1024}' "$work/time.txt")
    speed=$(awk -v s="$seconds" -v w="$wall" 'BEGIN {printf "%.0f", s / w}')
    printf '| %.0f s at %s Hz | %s | %s | %s | %s | %s | %s | %s |\n' \
      "$seconds" "$rate" "$build" "$wall" "$user" "$sys" "$rss" "$speed" "$load"
  done
  # Both builds must agree to the bit (same seed, same parameters).
  if cmp -s "$work/out-before/${sound}_cis0.wav" "$work/out-after/${sound}_cis0.wav"; then
    echo "  ($sound: identical results)" >&2
  else
    echo "  ($sound: results DIFFER or one is missing)" >&2
  fi
done
