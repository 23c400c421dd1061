# SPDX-License-Identifier: GPL-3.0-or-later
# phonara.batch.run on a local Dask cluster of two worker processes (loopback
# only) against phonara-sim: the same result bytes and manifest rows.

import csv
import os
import subprocess

import pytest

distributed = pytest.importorskip("distributed")

import phonara  # noqa: E402
import phonara.batch  # noqa: E402
from conftest import PHONARA_SIM, make_sound, run_sim, slurp  # noqa: E402


@pytest.fixture(scope="module")
def client():
    # Everything listens on the loopback interface only.
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                       dashboard_address="127.0.0.1:0",
                                       worker_dashboard_address="127.0.0.1:0")
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


@pytest.fixture
def corpus(tmp_path):
    (tmp_path / "in").mkdir()
    inputs = [make_sound(tmp_path / "in" / f"s{i}.wav",
                         f"-r 22050 -b 16 -c {1 + i % 2} {{}} synth 0.4 sine {200 + 70 * i}-1800 pinknoise")
              for i in range(5)]
    bad = tmp_path / "in" / "notes.wav"
    bad.write_text("not a sound")
    (tmp_path / "other").mkdir()
    twin = make_sound(tmp_path / "other" / "s0.wav")  # the same result name as in/s0.wav
    (tmp_path / "out").mkdir()
    return inputs + [str(bad), twin]


def manifest_rows(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    for row in rows:
        del row["processing_s"]
    return sorted(rows, key=lambda r: (r["input"], r["status"]))


def results(folder):
    return {name: slurp(os.path.join(folder, name)) for name in sorted(os.listdir(folder))
            if name.endswith((".wav", ".par"))}


@pytest.mark.parametrize("noise", ["frozen", "fresh"])
def test_dask_batch_writes_phonara_sims_files_and_rows(tmp_path, corpus, client, noise):
    out = tmp_path / "out"
    values = {"n_chan_ci": 10, "rate": 1234.5}
    sim = subprocess.run([PHONARA_SIM, "-q", "--noise", noise, "--seed", "9", "--set", "n_chan_ci=10", "--set",
                          "rate=1234.5", "--manifest", tmp_path / "sim.csv", "-o", out, *corpus[:-1]])
    assert sim.returncode == 1  # the bad file fails, as it must
    # phonara-sim refuses a list with two inputs of the same result name as a whole.
    assert subprocess.run([PHONARA_SIM, "-q", "-o", tmp_path, *corpus], stderr=subprocess.DEVNULL).returncode == 2
    expected = results(out)
    for name in expected:
        os.remove(out / name)

    rows = phonara.batch.run(corpus[:-1], out, phonara.Params(**values), seed=9, noise=noise, scheduler=client,
                             manifest=tmp_path / "dask.csv")
    assert results(out) == expected
    assert manifest_rows(tmp_path / "dask.csv") == manifest_rows(tmp_path / "sim.csv")
    assert [r["input"] for r in rows] == corpus[:-1]
    assert [r["status"] for r in rows] == ["done"] * 5 + ["failed"]
    assert rows[0]["output_sha256"] == phonara.sha256_file(rows[0]["output"])


def test_dask_batch_resumes_and_reaches_a_cluster_by_its_address(tmp_path, corpus, client):
    out, manifest = tmp_path / "out", tmp_path / "m.csv"
    first = phonara.batch.run(corpus[:2], out, scheduler=client, manifest=manifest, noise="fresh")
    assert [r["skipped"] for r in first] == [False, False]
    before = slurp(manifest)
    modified = {r["output"]: os.stat(r["output"]).st_mtime_ns for r in first}

    rows = phonara.batch.run(corpus[:3] + corpus[5:6], out, scheduler=client.scheduler.address, manifest=manifest,
                             noise="fresh", resume=True)
    assert [r["skipped"] for r in rows] == [True, True, False, False]
    assert [r["status"] for r in rows] == ["done", "done", "done", "failed"]
    assert {r["output"]: os.stat(r["output"]).st_mtime_ns for r in rows[:2]} == modified
    assert slurp(manifest).startswith(before) and len(manifest_rows(manifest)) == 4

    with pytest.raises(ValueError):
        phonara.batch.run(corpus[:1], out, scheduler=client, noise="warm")
    with pytest.raises(ValueError):
        phonara.batch.run(corpus[:1], tmp_path / "absent", scheduler=client)


def test_dask_batch_starts_its_own_local_cluster(tmp_path, corpus):
    rows = phonara.batch.run(corpus[:2], tmp_path / "out", n_workers=2)
    assert [r["status"] for r in rows] == ["done", "done"]
    run_sim("-o", tmp_path / "other", corpus[0])
    assert slurp(tmp_path / "out" / "s0_cis0.wav") == slurp(tmp_path / "other" / "s0_cis0.wav")


def test_dask_batch_takes_one_path_and_fails_an_input_whose_manifest_row_is_lost(tmp_path, corpus, client):
    out, other = tmp_path / "out", tmp_path / "sim"
    other.mkdir()
    rows = phonara.batch.run(corpus[0], out, scheduler=client)  # one path, not one task per character
    assert [(r["input"], r["status"]) for r in rows] == [(corpus[0], "done")]

    # A manifest in a folder that does not exist: the result is written, but
    # the input fails, with the reason phonara-sim gives.
    lost = tmp_path / "absent" / "m.csv"
    sim = subprocess.run([PHONARA_SIM, "-q", "--manifest", lost, "-o", other, corpus[1]], capture_output=True,
                         text=True)
    assert sim.returncode == 1 and "on n'a pas pu ouvrir le manifeste" in sim.stderr
    rows = phonara.batch.run([corpus[1]], out, scheduler=client, manifest=lost)
    assert rows[0]["status"] == "failed"
    assert f"on n'a pas pu ouvrir le manifeste {lost}" in rows[0]["message"]
    assert not lost.exists()


@pytest.mark.parametrize("case", ["same result name", "result is an input"])
def test_dask_batch_refuses_the_whole_list_as_phonara_sim_does(tmp_path, corpus, client, case):
    manifest = tmp_path / "m.csv"
    if case == "same result name":
        # in/s1.wav runs fine; in/s0.wav and other/s0.wav, far apart in the
        # list, would both write out/s0_cis0.wav.
        inputs, out, names = [corpus[0], corpus[1], corpus[-1]], tmp_path / "out", [corpus[0], corpus[-1]]
    else:
        # Beside their inputs, a.wav's result would replace the input a_cis0.wav.
        a = make_sound(tmp_path / "in" / "a.wav")
        victim = make_sound(tmp_path / "in" / "a_cis0.wav", "-r 8000 -b 16 -c 1 {} synth 0.2 sine 500")
        inputs, out, names = [corpus[1], victim, a], None, [a, victim]
    before = {name: slurp(tmp_path / "in" / name) for name in os.listdir(tmp_path / "in")}

    sim = subprocess.run([PHONARA_SIM, "-q", "--force", "--manifest", manifest, *(["-o", out] if out else []),
                          *inputs], capture_output=True, text=True)
    assert sim.returncode == 2
    with pytest.raises(ValueError) as refused:
        phonara.batch.run(inputs, out, scheduler=client, manifest=manifest, force=True)
    message = str(refused.value)
    assert message in sim.stderr and all(name in message for name in names)
    # Nothing ran: no result, no manifest, every input as it was.
    assert not manifest.exists() and not os.listdir(tmp_path / "out")
    assert {name: slurp(tmp_path / "in" / name) for name in os.listdir(tmp_path / "in")} == before


def test_dask_batch_scores_and_mixes_noise_as_phonara_sim_does(tmp_path, client):
    (tmp_path / "in").mkdir()
    inputs = [make_sound(tmp_path / "in" / f"v{i}.wav",
                         f"-r 20000 -b 16 -c 1 {{}} synth 1.5 sine {180 + 40 * i} sine 700 sine 1500 sine 2600 "
                         "tremolo 4 90 vol 0.3") for i in range(2)]
    noise = make_sound(tmp_path / "bruit.wav", "-r 16000 -b 16 -c 1 {} synth 0.7 pinknoise vol 0.4")
    out = tmp_path / "out"
    out.mkdir()
    sim = run_sim("--score", "--noise-file", noise, "--snr", "-2.5", "--snr", "5", "--seed", "7",
                  "--manifest", tmp_path / "sim.csv", "-o", out, *inputs)
    expected = results(out)
    for name in expected:
        os.remove(out / name)
    rows = phonara.batch.run(inputs, out, seed=7, scheduler=client, manifest=tmp_path / "dask.csv",
                             score=True, noise_file=noise, snr=[-2.5, 5])
    # The mixtures and results byte for byte, the rows alike (scores, noise's
    # digest, SNR and offset among them).
    assert results(out) == expected
    assert "v0_snr-2.5.wav" in expected and "v1_snr5_cis0.wav" in expected
    assert manifest_rows(tmp_path / "dask.csv") == manifest_rows(tmp_path / "sim.csv")
    assert [(r["input"], r["snr_db"]) for r in rows] == [(p, s) for s in ("-2.5", "5") for p in inputs]
    # phonara-sim prints each line as its input finishes, in any order.
    printed = {(f[0], f[1].split()[1]): f[2].split()[1] for f in (line.split("\t") for line in sim.stdout.splitlines())}
    assert {(r["input"], r["snr_db"]): r["stoi"] for r in rows} == printed
    assert all(r["noise_sha256"] == phonara.sha256_file(noise) and r["noise_offset"] for r in rows)

    # Speech-shaped noise, and a score that cannot be computed: empty, with the reason.
    short = make_sound(tmp_path / "in" / "court.wav", "-r 20000 -b 16 -c 1 {} synth 0.25 sine 300-2500")
    rows = phonara.batch.run([short], out, scheduler=client, score=True, speech_noise=True, snr=0)
    assert rows[0]["status"] == "done" and rows[0]["stoi"] == ""
    assert any("trop peu de parole" in w for w in rows[0]["warnings"])
    assert os.path.exists(out / "court_snr0_cis0.wav")


@pytest.mark.parametrize("kwargs, says", [
    (dict(snr=0), "demande noise_file ou speech_noise"),
    (dict(speech_noise=True), "demandent un snr"),
    (dict(speech_noise=True, noise_file="x.wav", snr=0), "s'excluent"),
    (dict(speech_noise=True, snr=200), "entre -120 et 120"),
    (dict(reference="x.wav"), "qu'avec score=True"),
    (dict(score=True, reference_dir="absent"), "n'existe pas"),
])
def test_dask_batch_refuses_bad_scoring_and_noise_settings_before_running(tmp_path, corpus, client, kwargs, says):
    with pytest.raises(ValueError, match=says):
        phonara.batch.run(corpus[:1], tmp_path / "out", scheduler=client, **kwargs)
    assert not os.listdir(tmp_path / "out")


def test_dask_batch_runs_two_ears_with_noise_and_scores_as_phonara_sim_does(tmp_path, client):
    (tmp_path / "in").mkdir()
    inputs = [make_sound(tmp_path / "in" / f"v{i}.wav",
                         f"-r 20000 -b 16 -c {1 + i} {{}} synth 1.5 sine {180 + 40 * i} sine 700 sine 1500 "
                         "tremolo 4 90 vol 0.3") for i in range(2)]
    ears = tmp_path / "oreilles.json"
    ears.write_text('{"format": "phonara-ears", "version": 1, "left": {"kind": "implant"}, '
                    '"right": {"kind": "normal"}}')
    out = tmp_path / "out"
    out.mkdir()
    run_sim("--ears", ears, "--score", "--make-speech-noise", "--snr", "3", "--manifest", tmp_path / "sim.csv",
            "-o", out, *inputs)
    expected = results(out)
    for name in expected:
        os.remove(out / name)
    rows = phonara.batch.run(inputs, out, scheduler=client, manifest=tmp_path / "dask.csv", ears=ears,
                             score=True, speech_noise=True, snr=3)
    assert results(out) == expected
    assert manifest_rows(tmp_path / "dask.csv") == manifest_rows(tmp_path / "sim.csv")
    assert all(r["ears_sha256"] == phonara.sha256_file(ears) and len(r["stoi"].split()) == 2 for r in rows)
