#!/bin/sh
# Microphone-to-headphones latency of live listening, against the 40 ms goal.
#
#   bench/measure-live-latency.sh [BUILD_DIR] [RUNS]
#
# Runs the click test of the live tests RUNS times (default 5) on a paced
# PulseAudio null sink, one implant, then two ears ("bilatéral" and "bimodal",
# a 20 ms burst), and prints, for each run, the latency the window states and
# the delay measured from the click going in to its coming out (through the
# first ear to sound). Run it on a quiet machine: the sound server has no
# real-time priority here.
set -eu
build=${1:-build}
runs=${2:-5}
test_bin="$build/tests/sound/sound_live_tests"
[ -x "$test_bin" ] || { echo "no $test_bin: build the tests first" >&2; exit 1; }

"$test_bin" --gtest_filter='LiveSessionTest.AClickComesOut*:LiveSessionTest.DISABLED_AClickComesOutOfTwoEars' \
  --gtest_also_run_disabled_tests --gtest_repeat="$runs" 2>&1 |
  awk '/stated latency/ {
         print
         for (i = 1; i <= NF; i++) if ($i == "measured") d = $(i + 1)
         if (d < 0) { missed++; next }
         n++
         if (d > worst) worst = d
       }
       /SKIPPED|no paced sound server/ { print; skipped = 1 }
       END {
         if (n == 0) { print "no measurement"; exit 1 }
         printf "worst click delay %.1f ms over %d clicks heard (goal: at most 40 ms): %s\n", worst, n,
                worst <= 40 ? "met" : "MISSED"
         if (missed) printf "%d bursts not heard (a loaded machine; see the test)\n", missed
       }'
