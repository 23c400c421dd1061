# SPDX-License-Identifier: GPL-3.0-or-later
# The module phonara against phonara-sim: the same bytes for the same sound,
# parameters and seed; the parameter rules; bad arrays; threads.

import hashlib
import math
import pickle
import subprocess
import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import phonara
from conftest import PHONARA_SIM, read_samples, run_sim, slurp

SOUNDS = {
    "mono16k": "-r 16000 -b 16 -c 1 {} synth 0.4 sine 200-900 sine 1300",
    "stereo44k": "-r 44100 -b 16 -c 2 {} synth 0.3 sine 220-880 sine 1500",
    "mono20k": "-r 20000 -b 16 -c 1 {} synth 0.3 pinknoise",
    "eight8k": "-r 8000 -b 8 -e unsigned -c 1 {} synth 0.3 sine 440",
    "four20k": "-r 20000 -b 16 -c 4 {} synth 0.2 sine 440 sine 660 sine 880 sine 1000",
    "float44k": "-r 44100 -e floating-point -b 32 -c 2 {} synth 0.3 sine 300-3000 sine 700",
    "int32_16k": "-r 16000 -e signed -b 32 -c 3 {} synth 0.3 sine 500 pinknoise sine 2000",
}
SETTINGS = [
    ({}, 1),
    ({"n_chan_ci": 8, "n_on": 4, "synchronization": 0.5}, 7),
    ({"envelopeDetection": 1, "eas": True, "cutoff_freq": 600, "freq_shift": True, "rate": 900.5}, 2147483646),
]


def sim_args(values, seed):
    args = ["--seed", str(seed)]
    for key, value in values.items():
        args += ["--set", f"{key}={int(value) if isinstance(value, bool) else value}"]
    return args


@pytest.mark.parametrize("name", SOUNDS)
@pytest.mark.parametrize("values,seed", SETTINGS)
def test_simulate_gives_phonara_sims_bytes(tmp_path, sound, name, values, seed):
    path = sound(name + ".wav", SOUNDS[name])
    run_sim(*sim_args(values, seed), path)
    expected = slurp(tmp_path / (name + "_cis0.wav"))
    params = phonara.Params(**values)

    samples, rate = read_samples(path)
    out, out_rate = phonara.simulate(samples, rate, params, seed=seed)
    assert out_rate == 20000 and out.dtype == np.float64 and out.ndim == 1
    phonara.save(tmp_path / "module.wav", out, params=params)
    assert slurp(tmp_path / "module.wav") == expected
    assert slurp(tmp_path / "module.par") == slurp(tmp_path / (name + "_cis0.par"))

    # The file itself simulates to the same samples; the sound load gives
    # (peak 0.9999) to the same within the rounding of its second scaling.
    from_file, _ = phonara.simulate_file(path, params, seed=seed)
    assert np.array_equal(from_file, out)
    loaded, loaded_rate = phonara.load(path)
    again, _ = phonara.simulate(loaded, loaded_rate, params, seed=seed)
    assert np.allclose(again, out, rtol=0, atol=1e-9)


def test_sample_types_that_hold_the_same_values_give_the_same_result(sound):
    samples, rate = read_samples(sound("a.wav"))
    mono = samples[:, 0]
    reference, _ = phonara.simulate(mono, rate)
    for same in (mono.astype(np.float64) / 32768, (mono.astype(np.float32) / 32768).astype(np.float32),
                 mono.astype(np.int32) << 16, mono.reshape(-1, 1), list(mono.astype(np.float64) / 32768)):
        assert np.array_equal(phonara.simulate(same, rate)[0], reference)
    # A strided view is read as its values.
    view = np.repeat(mono, 2)[::2]
    assert not view.flags.c_contiguous
    assert np.array_equal(phonara.simulate(view, rate)[0], reference)


def test_stereo_integers_mix_as_the_wav_reader_does():
    # (3, 4) mixes to 3 and (-3, -4) to -3 (truncated), not to 3.5 and -3.5.
    stereo = np.array([[3, 4], [-3, -4]] * 500, dtype=np.int16)
    mono = np.array([3, -3] * 500, dtype=np.int16)
    assert np.array_equal(phonara.simulate(stereo, 20000)[0], phonara.simulate(mono, 20000)[0])
    averaged = phonara.simulate(stereo.astype(np.float64), 20000)[0]
    assert not np.array_equal(averaged, phonara.simulate(mono, 20000)[0])


@pytest.mark.parametrize("samples,rate,fragment", [
    (np.zeros((10, 2, 2)), 20000, "3 dimensions"),
    (np.zeros(100, dtype=np.complex128), 20000, "complex128"),
    (np.zeros(100, dtype=bool), 20000, "bool"),
    (np.array(["a", "b"]), 20000, "<U1"),
    (np.array([b"a"], dtype=object), 20000, "object"),
    (np.array([0.1, math.nan, 0.2]), 20000, "NaN"),
    (np.array([[0.1, 0.2], [math.inf, 0.0]], dtype=np.float32), 20000, "NaN ou infini"),
    (np.zeros((100, 0)), 20000, "aucun canal"),
    (np.zeros(100), 999, "1000"),
    (np.zeros(100), -5, "1000"),
    (np.zeros(60_000_000, dtype=np.uint8), 1000, "trop long"),  # more than a WAV result holds
])
def test_bad_arrays_raise_value_error(samples, rate, fragment):
    with pytest.raises(ValueError, match=fragment.replace("(", r"\(")):
        phonara.simulate(samples, rate)


@pytest.mark.parametrize("ending", ["sys.exit(0)", "return"])
def test_a_forked_child_that_simulated_exits_cleanly(ending):
    # The parent's simulation starts the process-wide spare thread; a child
    # made by fork has a copy of it without the thread, and must still end
    # cleanly when it ends with exit(), as Python's own exit does.
    script = f"""
import os, sys
import numpy as np
import phonara
sound = np.sin(np.arange(20000) * 0.05)
phonara.simulate(sound, 20000)
def child():
    phonara.simulate(sound, 20000)
    {ending}
pid = os.fork()
if pid == 0:
    child()
    sys.exit(0)
_, status = os.waitpid(pid, 0)
print(status)
"""
    done = subprocess.run(["/usr/bin/python3", "-c", script], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "0", done.stderr


def available_bytes():
    with open("/proc/meminfo") as meminfo:
        for line in meminfo:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return None


def test_views_load_as_their_copies_and_a_sound_too_big_for_memory_is_refused_before_copying():
    # A strided view and a broadcast one load as their contiguous copies.
    rng = np.random.default_rng(3)
    wide = rng.integers(-20000, 20000, size=(3000, 4), dtype=np.int16)
    for view in (wide[:, ::2], wide[::2], np.broadcast_to(wide[:1], (3000, 4))):
        assert np.array_equal(phonara.simulate(view, 16000)[0],
                              phonara.simulate(np.ascontiguousarray(view), 16000)[0])

    # Nearly 14 hours at 80 kHz held in one byte: loading it would take about
    # 100 GB, and copying the view alone 4 GB.
    available = available_bytes()
    if available is None or available > 120 * 2**30:
        pytest.skip("this machine could hold it")
    huge = np.broadcast_to(np.zeros(1, dtype=np.uint8), (4_000_000_000,))
    with pytest.raises(MemoryError, match="Pas assez de mémoire pour ce son : il faudrait environ"):
        phonara.simulate(huge, 80000)


def test_empty_and_silent_sounds_load_as_the_program_loads_them():
    for empty in (np.zeros(0, dtype=np.int16), np.zeros((0, 2)), np.zeros(1, dtype=np.int16)):
        out, rate = phonara.simulate(empty, 44100)
        assert out.shape == (0,) and rate == 20000
    silent, _ = phonara.simulate(np.zeros(2000, dtype=np.int16), 20000)
    assert silent.shape == (2000,) and not silent.any()


@pytest.mark.parametrize("bad", [dict(seed=0), dict(seed=2147483647), dict(seed=2 ** 70), dict(noise="warm")])
def test_bad_seed_or_noise_raise_value_error(bad):
    with pytest.raises(ValueError):
        phonara.simulate(np.zeros(100), 20000, **bad)


def test_params_apply_keywords_in_order_through_the_rules():
    p = phonara.Params(n_chan_ci=8)  # lowering n_chan_ci lowers n_inserted_ch and n_on
    assert (p.n_chan_ci, p.n_inserted_ch, p.n_on) == (8, 8, 8)
    for order in (dict(n_chan_ci=8, n_on=10), dict(n_on=10, n_chan_ci=8)):  # the table's order either way
        with pytest.raises(ValueError, match="n_on doit être entre 1 et 8"):
            phonara.Params(**order)
    p = phonara.Params(fMin=1000)
    with pytest.raises(ValueError, match="fMax doit être entre 1000 et 10000"):
        p.fMax = 900
    p.eas = True
    p.cutoff_freq = 3000  # raises fMax
    assert p.fMax == 8500.0 and p.cutoff_freq == 3000.0
    for key, value, exception in [("n_on", 2.5, ValueError), ("n_on", -1, ValueError), ("rate", math.nan, ValueError),
                                  ("eas", 2, ValueError), ("rate", "1800", TypeError), ("rate", None, TypeError)]:
        with pytest.raises(exception):
            setattr(p, key, value)
    with pytest.raises(TypeError, match="bogus"):
        phonara.Params(bogus=1)
    with pytest.raises(AttributeError):
        p.bogus = 1
    assert isinstance(p.n_on, int) and isinstance(p.rate, float) and isinstance(p.eas, bool)
    assert p.n_on == np.int64(p.n_on)
    p.n_on = np.int64(3)
    assert p.n_on == 3


def test_params_files_are_the_programs_bytes(tmp_path):
    values = {"n_chan_ci": 20, "n_inserted_ch": 10, "fMin": 1000, "rate": 1234.5, "eas": True}
    printed = subprocess.run([PHONARA_SIM, "--print-params", *sim_args(values, 1)[2:]], capture_output=True,
                             check=True).stdout
    p = phonara.Params(**values)
    assert p.par_text() == printed
    phonara.write_par(tmp_path / "p.par", p)
    assert slurp(tmp_path / "p.par") == printed

    odd = tmp_path / "odd.par"
    odd.write_bytes(b"n_chan_ci = 8\nfMin = 1000\nunknown = 3\rrate = 99999\r\nfMax=x\n")
    expected = subprocess.run([PHONARA_SIM, "-p", str(odd), "--print-params"], capture_output=True,
                              check=True).stdout
    assert phonara.read_par(odd).par_text() == expected
    with pytest.raises(OSError):
        phonara.read_par(tmp_path / "absent.par")
    with pytest.raises(OSError):
        phonara.write_par(tmp_path / "absent" / "p.par", p)


def test_params_survive_pickling_exactly():
    with pytest.warns(UserWarning, match="20 canaux demandés"):
        p = phonara.Params(rate=1234.5678901, n_chan_ci=20, fMax=900, cutoff_freq=1500)
    p.fMax = 1000
    p.eas = True  # fMax now lies below its EAS bound: still sent as it is
    q = pickle.loads(pickle.dumps(p))
    assert q == p and q.to_dict() == p.to_dict() and q is not p
    assert p != phonara.Params() and phonara.Params() != 3


def test_load_and_save_report_file_failures(tmp_path):
    (tmp_path / "text.wav").write_text("not a sound")
    for call in (phonara.load, phonara.simulate_file):
        with pytest.raises(OSError, match="On n'a pas pu ouvrir le fichier"):
            call(tmp_path / "text.wav")
    with pytest.raises(ValueError):
        phonara.save(tmp_path / "x.wav", np.zeros((10, 2)))


def test_file_seed_follows_the_documented_rule():
    for base in (1, 42, 2147483646):
        for content in (b"", b"voix", bytes(1000)):
            digest = hashlib.sha256(content).hexdigest()
            mixed = hashlib.sha256(bytes.fromhex(digest) + base.to_bytes(4, "big")).digest()
            assert phonara.file_seed(base, digest) == 1 + int.from_bytes(mixed[:8], "big") % 2147483646
            assert phonara.file_seed(base, digest.upper()) == phonara.file_seed(base, digest)
    for bad in ("", "xyz", "0" * 63):
        with pytest.raises(ValueError):
            phonara.file_seed(1, bad)


def test_fresh_noise_of_a_file_is_phonara_sims_and_of_an_array_has_its_own_name(tmp_path, sound):
    path = sound("voix.wav", SOUNDS["stereo44k"])
    run_sim("--noise", "fresh", "--seed", "5", path)
    out, _ = phonara.simulate_file(path, seed=5, noise="fresh")
    phonara.save(tmp_path / "module.wav", out)
    assert slurp(tmp_path / "module.wav") == slurp(tmp_path / "voix_cis0.wav")
    seed = phonara.file_seed(5, phonara.sha256_file(path))
    assert np.array_equal(out, phonara.simulate_file(path, seed=seed)[0])

    # An array has no file to hash: "fresh" is refused rather than seeded
    # otherwise than phonara-sim would seed the file.
    samples, rate = read_samples(path)
    samples = samples[:, 0]  # mono: stereo int16 mixes otherwise than floats
    with pytest.raises(ValueError, match="simulate_file"):
        phonara.simulate(samples, rate, seed=5, noise="fresh")
    # "fresh-array" hashes the sound as loaded: the same values in another
    # type get the same noise, and other sounds other noise.
    fresh, _ = phonara.simulate(samples, rate, seed=5, noise="fresh-array")
    as_float = (samples.astype(np.float64) / 32768)
    assert np.array_equal(fresh, phonara.simulate(as_float, rate, seed=5, noise="fresh-array")[0])
    assert not np.array_equal(fresh, phonara.simulate(samples, rate, seed=5)[0])
    assert not np.array_equal(fresh, phonara.simulate(samples, rate, seed=6, noise="fresh-array")[0])


def test_threads_give_the_results_of_one_after_another(sound):
    inputs = [read_samples(sound(f"s{i}.wav", f"-r 22050 -b 16 -c 1 {{}} synth 0.5 sine {200 + 100 * i}-2000"))
              for i in range(6)]
    # Both detectors: the rectifier's low-pass is shared by all runs.
    params = [phonara.Params(channels=16), phonara.Params(envelopeDetection=1, eas=True)]
    sequential = [phonara.simulate(s, r, params[i % 2], seed=3 + i)[0] for i, (s, r) in enumerate(inputs)]
    with ThreadPoolExecutor(max_workers=3) as pool:
        parallel = list(pool.map(lambda i: phonara.simulate(*inputs[i], params[i % 2], seed=3 + i)[0], range(6)))
    for a, b in zip(sequential, parallel):
        assert np.array_equal(a, b)


def test_the_gil_is_released_while_simulating():
    # While another thread simulates a few seconds of sound, this one keeps
    # running Python; with the GIL held it could not run at all meanwhile.
    samples = np.random.default_rng(1).standard_normal(20000 * 8)
    worker = threading.Thread(target=phonara.simulate, args=(samples, 20000))
    counted = 0
    worker.start()
    while worker.is_alive():
        counted += 1
    worker.join()
    assert counted > 10000


def test_the_stimulation_pattern_and_band_edges_come_as_arrays(sound):
    samples, rate = read_samples(sound("a.wav", SOUNDS["stereo44k"]))
    params = phonara.Params(n_chan_ci=10, n_on=4, rate=500)
    out, _, pattern = phonara.simulate(samples, rate, params, seed=3, pattern=True)
    assert np.array_equal(out, phonara.simulate(samples, rate, params, seed=3)[0])

    starts, first = pattern["frame_start"], pattern["frame_first"]
    channel, value = pattern["channel"], pattern["value"]
    assert (starts.dtype, first.dtype, channel.dtype, value.dtype) == (np.uint64, np.uint64, np.uint16, np.float64)
    assert pattern["channel_count"] == 10 and pattern["working_rate"] == 20000
    # 0.3 s at 500 frames per second; every frame keeps at most n_on channels, largest first.
    assert 140 <= len(starts) <= 160 and np.all(np.diff(starts.astype(np.int64)) >= 0)
    assert np.array_equal(pattern["frame_time"], starts / 20000.0)
    assert len(first) == len(starts) + 1 and first[0] == 0 and first[-1] == len(channel) == len(value)
    assert np.all(np.diff(first.astype(np.int64)) <= 4) and channel.max() < 10
    for f in range(len(starts)):
        kept = value[first[f]:first[f + 1]]
        assert np.all(np.diff(kept) <= 0)

    edges = phonara.band_edges(params)
    analysis, synthesis = edges["analysis"], edges["synthesis"]
    assert analysis.shape == synthesis.shape == (10, 2)
    assert analysis[0, 0] == pytest.approx(300) and analysis[-1, 1] == pytest.approx(8500)
    assert np.allclose(analysis[1:, 0], analysis[:-1, 1])  # contiguous
    assert np.all(np.diff(np.log(analysis), axis=1) > 0)
    shifted = phonara.band_edges(phonara.Params(freq_shift=True, eas=True, cutoff_freq=1000))
    assert shifted["analysis"][0, 0] == pytest.approx(1000)
    assert shifted["synthesis"][-1, 1] == pytest.approx(9900)

def tone(seconds=0.5, rate=22050, frequency=440):
    return np.sin(2 * np.pi * frequency * np.arange(int(seconds * rate)) / rate)


def test_channels_first_arrays_are_refused_unless_the_layout_says_so():
    x = tone()
    stereo = np.stack([x, 0.5 * x])  # librosa's and pedalboard's (channels, frames)
    for ambiguous in (stereo, x[np.newaxis, :], np.broadcast_to(np.zeros(1, np.int16), (70000, 65536))):
        with pytest.raises(ValueError, match=r"samples\.T"):
            phonara.simulate(ambiguous, 22050)
    expected, _ = phonara.simulate(stereo.T, 22050)
    assert len(expected) == round(len(x) * 20000 / 22050)
    assert np.array_equal(phonara.simulate(stereo, 22050, layout="channels_first")[0], expected)
    with pytest.raises(ValueError, match="layout"):
        phonara.simulate(stereo, 22050, layout="planar")


def test_channels_sets_every_count_and_a_setting_that_simulates_fewer_warns(tmp_path, sound):
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # none of these may warn
        for p in (phonara.Params(channels=16), phonara.Params(n_on=16, n_inserted_ch=16, n_chan_ci=16),
                  phonara.Params(channels=16, n_on=4), phonara.Params(n_chan_ci=8)):
            assert (p.n_chan_ci, p.n_inserted_ch) == (16, 16) or p.n_chan_ci == 8
        assert phonara.Params(channels=16, n_on=4).n_on == 4
        p = phonara.Params()
        p.channels = 20
        assert (p.n_chan_ci, p.n_inserted_ch, p.n_on, p.channels) == (20, 20, 20, 20)
    with pytest.warns(UserWarning, match="12 simulés .* channels=16 règle les trois"):
        phonara.Params(n_chan_ci=16)
    with pytest.warns(UserWarning, match="channels=20"):
        phonara.Params().n_chan_ci = 20
    with pytest.raises(ValueError, match="channels"):
        phonara.Params(channels=51)

    path = sound("a.wav")
    sim = subprocess.run([PHONARA_SIM, "-q", "--channels", "16", "--seed", "3", path], capture_output=True)
    # -q leaves only the closing summary line: no warning about channels.
    assert sim.returncode == 0 and sim.stderr.decode().startswith("phonara-sim: Bilan") and b"attention" not in sim.stderr
    out, _, pattern = phonara.simulate_file(path, {"channels": 16}, seed=3, pattern=True)
    assert pattern["channel_count"] == 16
    phonara.save(tmp_path / "module.wav", out)
    assert slurp(tmp_path / "module.wav") == slurp(tmp_path / "a_cis0.wav")
    warned = subprocess.run([PHONARA_SIM, "-q", "--set", "n_chan_ci=16", "--print-params"], capture_output=True,
                            text=True)
    assert warned.returncode == 0 and "--channels 16 règle les trois" in warned.stderr


def test_save_writes_integers_as_their_pcm_and_refuses_or_clips_what_no_file_holds(tmp_path):
    words = np.array([0, 1, -1, 32767, -32768, 1234, -1234], dtype=np.int16)
    for name, array in [("int16", words), ("big-endian", words.astype(">i2")),
                        ("int32", words.astype(np.int32) << 16), ("uint8", None)]:
        if array is None:  # unsigned 8-bit: 128 is silence, one step is 256 words
            array, expected = np.array([128, 0, 255, 129], dtype=np.uint8), np.array([0, -32768, 32512, 256])
        else:
            expected = words
        phonara.save(tmp_path / f"{name}.wav", array)
        samples, rate = read_samples(tmp_path / f"{name}.wav")
        assert rate == 20000 and np.array_equal(samples[:, 0], expected), name

    for bad in ([0.1, math.nan], [math.inf, 0.0]):
        with pytest.raises(ValueError, match="NaN ou infini"):
            phonara.save(tmp_path / "bad.wav", np.array(bad))
        assert not (tmp_path / "bad.wav").exists()
    with pytest.warns(phonara.ClippingWarning, match="2 échantillons"):
        phonara.save(tmp_path / "loud.wav", np.array([1.5, -3.0, 0.5]))
    # Clipped to -1 .. 1, then rounded as the program rounds its results.
    assert read_samples(tmp_path / "loud.wav")[0][:, 0].tolist() == [32767, -32767, 16384]


def test_output_delay_is_the_lag_of_the_output_behind_its_input():
    from scipy import signal
    rng = np.random.default_rng(4)
    gate = np.zeros(40000)
    for start in range(1000, 38000, 2400):
        gate[start:start + 800] = 1.0  # noise bursts: sharp onsets to follow
    x = rng.standard_normal(len(gate)) * gate

    def envelope(s):
        b, a = signal.butter(2, 200 / 10000)
        e = signal.filtfilt(b, a, np.abs(signal.hilbert(s)))
        return e - e.mean()

    for params, tolerance in [({}, 0.3e-3), ({"rate": 500}, 0.3e-3), ({"synchronization": 0}, 0.3e-3),
                              ({"envelopeDetection": 1}, 1.5e-3)]:
        out, _ = phonara.simulate(x, 20000, params)
        c = signal.correlate(envelope(out), envelope(x))[len(x) - 1:len(x) + 400]
        assert phonara.output_delay(params) == pytest.approx(np.argmax(c) / 20000, abs=tolerance), params
    assert 0.005 < phonara.output_delay() < 0.007


def test_output_rate_gives_the_result_at_another_rate_in_time():
    x = tone(0.5, 16000, 300)
    out, rate = phonara.simulate(x, 16000)
    for target in (16000, 44100, 8000):
        converted, converted_rate = phonara.simulate(x, 16000, output_rate=float(target))
        assert converted_rate == target and len(converted) == round(len(out) * target / 20000)
        # Sampled back at the working rate's instants, the same sound.
        back = np.interp(np.arange(len(out)) / 20000, np.arange(len(converted)) / target, converted)
        inner = slice(400, -400)
        assert np.corrcoef(back[inner], out[inner])[0, 1] > 0.99
    assert np.array_equal(phonara.simulate(x, 16000, output_rate=20000)[0], out)
    for bad in (999, 22050.5, 10 ** 7):
        with pytest.raises(ValueError, match="output_rate"):
            phonara.simulate(x, 16000, output_rate=bad)
