# SPDX-License-Identifier: GPL-3.0-or-later
# phonara.metrics and phonara.mix on numpy arrays: the library's scores on the
# spoken fixtures of tests/metrics, rates and dtypes, errors as ValueError,
# the SNR of a mixture and its seed.

import pathlib
import wave

import numpy as np
import pytest

import phonara

DATA = pathlib.Path(__file__).resolve().parent.parent / "metrics" / "data"


def read(name):
    with wave.open(str(DATA / name)) as w:
        samples = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
        return samples.astype(np.float64) / 32768, w.getframerate()


# Values of independent implementations of the papers (see IntelligibilityTest.cpp).
@pytest.mark.parametrize("name, stoi, estoi, ncm, tolerance", [
    ("noise0.wav", 0.820166, 0.592880, 0.727378, 2e-4),
    ("vocoded4ch20k.wav", 0.642198, 0.183027, 0.405577, 3e-3),
])
def test_scores_match_independent_implementations(name, stoi, estoi, ncm, tolerance):
    clean, rate = read("clean16k.wav")
    processed, processed_rate = read(name)
    assert phonara.metrics.stoi(clean, processed, rate, processed_rate) == pytest.approx(stoi, abs=tolerance)
    assert phonara.metrics.estoi(clean, processed, rate, processed_rate=processed_rate) == pytest.approx(estoi, abs=tolerance)
    assert phonara.metrics.ncm(clean, processed, rate, processed_rate) == pytest.approx(ncm, abs=tolerance)
    assert phonara.metrics.scores(clean, processed, rate, processed_rate)["stoi"] == phonara.metrics.stoi(
        clean, processed, rate, processed_rate)


def test_any_numeric_dtype_and_the_simulators_output():
    clean, rate = read("clean16k.wav")
    as_int16 = np.round(clean * 32767).astype(np.int16)
    assert phonara.metrics.stoi(as_int16, clean.astype(np.float32), rate) == pytest.approx(1.0, abs=1e-6)
    out, out_rate = phonara.simulate(clean, rate)
    assert 0.3 < phonara.metrics.stoi(clean, out, rate, processed_rate=out_rate) < 0.95


@pytest.mark.parametrize("clean, processed, rate, message", [
    (np.zeros(16000), np.ones(16000), 16000, "silencieuse"),
    (np.ones((16000, 2)), np.ones(16000), 16000, "une dimension"),
    (np.random.default_rng(1).standard_normal(16000), np.random.default_rng(2).standard_normal(24000), 16000,
     "même durée"),
    (np.random.default_rng(1).standard_normal(1600), np.random.default_rng(2).standard_normal(1600), 16000,
     "trop peu de parole"),
])
def test_errors_are_value_errors_with_the_reason(clean, processed, rate, message):
    with pytest.raises(ValueError, match=message):
        phonara.metrics.stoi(clean, processed, rate)


def test_mix_at_a_set_snr_repeats_with_its_seed():
    speech, rate = read("clean16k.wav")
    noise, noise_rate = read("pink44k.wav")
    for snr in (-5.0, 0.0, 12.0):
        mixture, offset = phonara.mix(speech, noise, snr, rate, 3, noise_rate=noise_rate, with_offset=True)
        added = mixture - speech
        measured = 20 * np.log10(np.sqrt(np.mean(speech ** 2)) / np.sqrt(np.mean(added ** 2)))
        assert measured == pytest.approx(snr, abs=0.1)
        again, offset_again = phonara.mix(speech, noise, snr, rate, 3, noise_rate=noise_rate, with_offset=True)
        assert offset_again == offset and np.array_equal(again, mixture)
    assert not np.array_equal(phonara.mix(speech, noise, 0, rate, 4, noise_rate), phonara.mix(speech, noise, 0, rate, 5, noise_rate))
    with pytest.raises(ValueError, match="silencieu"):
        phonara.mix(speech, np.zeros(1000), 0.0, rate, 1)


def test_speech_shaped_noise():
    speech, rate = read("clean16k.wav")
    noise = phonara.speech_shaped_noise(speech, rate, 3 * rate, seed=9)
    assert noise.shape == (3 * rate,)
    assert np.sqrt(np.mean(noise ** 2)) == pytest.approx(np.sqrt(np.mean(speech ** 2)), rel=1e-9)
    assert np.array_equal(noise, phonara.speech_shaped_noise(speech, rate, 3 * rate, seed=9))
