#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Measures what Python and Dask add to phonara-sim's own time.

1. A 60-second speech file: phonara-sim on it, against phonara.load +
   phonara.simulate + phonara.save in one Python process (interpreter start
   and imports excluded, as a researcher's loop pays them once).
2. 40 files of 5 s of speech: phonara-sim -j 2, against phonara.batch.run on
   a local Dask cluster of two worker processes (one thread each) started
   beforehand (cluster start-up excluded).

Speech comes from espeak-ng (French and English voices, several speeds),
trimmed or padded to length by sox, at 22050 Hz mono 16-bit.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_speed.py --sim build/phonara-sim

Each figure is the median of --repeat runs (default 5) after one warm-up,
the two ways compared taking turns.
"""

import argparse
import os
import statistics
import subprocess
import tempfile
import time

SENTENCES = [
    ("fr", "Le petit chat dort sur le canapé pendant que la pluie tombe doucement sur la ville."),
    ("fr", "Nous partirons demain matin pour la montagne si le temps le permet."),
    ("en", "The quick brown fox jumps over the lazy dog near the river bank."),
    ("fr", "Elle a acheté du pain, du fromage et des pommes au marché du samedi."),
    ("en", "Please call Stella and ask her to bring these things with her from the store."),
]


def speech(path, seconds, index):
    """index-th speech sample of the given length (espeak-ng, then sox)."""
    voice, text = SENTENCES[index % len(SENTENCES)]
    raw = path + ".raw.wav"
    repeats = " ".join([text] * (1 + int(seconds // 4)))
    subprocess.run(["espeak-ng", "-v", voice, "-s", str(130 + 10 * (index % 5)), "-w", raw, repeats], check=True)
    subprocess.run(["sox", "-V1", raw, "-r", "22050", "-b", "16", "-c", "1", path, "pad", "0", str(seconds),
                    "trim", "0", str(seconds)], check=True)
    os.remove(raw)


def compare(first, second, repeat):
    """Median wall times of two ways of doing the same work, run in turns so
    that a change in the machine's load falls on both alike."""
    first()  # warm-up: caches, first touch of memory, worker imports
    second()
    times = ([], [])
    for _ in range(repeat):
        for run, into in ((first, times[0]), (second, times[1])):
            start = time.perf_counter()
            run()
            into.append(time.perf_counter() - start)
    return statistics.median(times[0]), times[0], statistics.median(times[1]), times[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sim", default="build/phonara-sim")
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    import distributed
    import phonara
    import phonara.batch

    with tempfile.TemporaryDirectory(prefix="phonara-bench-") as work:
        long_path = os.path.join(work, "minute.wav")
        speech(long_path, 60, 0)
        out = os.path.join(work, "out")
        os.mkdir(out)

        def sim_minute():
            subprocess.run([args.sim, "-q", "--force", "-j", "1", "-o", out, long_path], check=True)

        def py_minute():
            samples, rate = phonara.load(long_path)
            result, _ = phonara.simulate(samples, rate)
            phonara.save(os.path.join(out, "py.wav"), result, params=phonara.Params())

        t_sim, all_sim, t_py, all_py = compare(sim_minute, py_minute, args.repeat)
        print(f"60 s of speech: phonara-sim {t_sim:.3f} s, Python {t_py:.3f} s, "
              f"Python adds {100 * (t_py / t_sim - 1):+.1f} %")
        print("  phonara-sim runs:", " ".join(f"{t:.3f}" for t in all_sim))
        print("  Python runs:     ", " ".join(f"{t:.3f}" for t in all_py))

        corpus = os.path.join(work, "corpus")
        os.mkdir(corpus)
        files = []
        for i in range(40):
            files.append(os.path.join(corpus, f"phrase{i:02d}.wav"))
            speech(files[-1], 5, i)

        def sim_corpus():
            subprocess.run([args.sim, "-q", "--force", "-j", "2", "-o", out, *files], check=True)

        cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                           dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0")
        client = distributed.Client(cluster)
        try:
            def dask_corpus():
                rows = phonara.batch.run(files, out, scheduler=client, force=True)
                assert all(r["status"] == "done" for r in rows)

            t_cli, all_cli, t_dask, all_dask = compare(sim_corpus, dask_corpus, args.repeat)
        finally:
            client.close()
            cluster.close()
        print(f"40 x 5 s of speech: phonara-sim -j 2 {t_cli:.3f} s, Dask (2 workers) {t_dask:.3f} s, "
              f"Dask adds {100 * (t_dask / t_cli - 1):+.1f} %")
        print("  phonara-sim runs:", " ".join(f"{t:.3f}" for t in all_cli))
        print("  Dask runs:       ", " ".join(f"{t:.3f}" for t in all_dask))


if __name__ == "__main__":
    main()
