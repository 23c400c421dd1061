# SPDX-License-Identifier: GPL-3.0-or-later
# Two ears from Python: phonara.simulate(..., ears=...) with a file or a dict,
# against phonara-sim --ears and the single-implant result, and bad ears.

import json
import os
import subprocess
import wave

import numpy as np
import pytest

import phonara

UNILATERAL = {"format": "phonara-ears", "version": 1,
              "left": {"kind": "implant"}, "right": {"kind": "none"}}
BIMODAL = {"format": "phonara-ears", "version": 1, "presentation_level_db_spl": 70,
           "left": {"kind": "implant", "agc": True},
           "right": {"kind": "acoustic", "aid": "NAL-R",
                     "audiogram_db_hl": {"125": 40, "250": 50, "500": 65, "1000": 80,
                                         "2000": 95, "4000": 105, "8000": 110}}}


def speech(seconds=0.5, rate=20000):
    t = np.arange(int(seconds * rate)) / rate
    return 0.4 * np.sin(2 * np.pi * (200 + 800 * t) * t) + 0.2 * np.sin(2 * np.pi * 1300 * t)


def test_unilateral_is_the_single_implant_on_the_left():
    sound = speech()
    single, rate = phonara.simulate(sound, 20000, seed=4)
    both, both_rate = phonara.simulate(sound, 20000, seed=4, ears=UNILATERAL)
    assert both.shape == (len(single), 2) and both_rate == rate
    np.testing.assert_array_equal(both[:, 0], single)
    assert not both[:, 1].any()


def test_a_file_and_a_dict_give_phonara_sims_result(tmp_path):
    path = tmp_path / "oreilles.json"
    path.write_text(json.dumps(BIMODAL))
    sound = speech()
    from_dict, _ = phonara.simulate(sound, 20000, ears=BIMODAL)
    from_file, _ = phonara.simulate(sound, 20000, ears=path)
    np.testing.assert_array_equal(from_dict, from_file)
    assert from_dict[:, 0].any() and from_dict[:, 1].any()

    wav = tmp_path / "voix.wav"
    with wave.open(str(wav), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(20000)
        w.writeframes((np.round(sound / np.max(np.abs(sound)) * 0.9999 * 32767)).astype("<i2").tobytes())
    subprocess.run([os.environ["PHONARA_SIM"], "-q", "--ears", str(path), str(wav)], check=True)
    with wave.open(str(tmp_path / "voix_cis0.wav"), "rb") as w:
        assert w.getnchannels() == 2
        written = np.frombuffer(w.readframes(w.getnframes()), "<i2").reshape(-1, 2) / 32768.0
    # The same sound up to its 16-bit rounding (in and out).
    loaded, _ = phonara.load(wav)
    from_wav, _ = phonara.simulate(loaded, 20000, ears=path)
    assert np.max(np.abs(written - from_wav)) < 2.0 / 32768


def test_a_stereo_array_feeds_each_ear_its_channel():
    sound = speech()
    stereo = np.stack([sound, 0.25 * sound], axis=1)
    normal = {"format": "phonara-ears", "version": 1,
              "left": {"kind": "normal"}, "right": {"kind": "normal"}}
    out, _ = phonara.simulate(stereo, 20000, ears=normal)
    ratio = np.sqrt(np.mean(out[:, 1] ** 2) / np.mean(out[:, 0] ** 2))
    assert ratio == pytest.approx(0.25, rel=1e-6)


def test_bad_ears_are_refused_with_the_key():
    bad = dict(UNILATERAL, right={"kind": "oreille"})
    with pytest.raises(ValueError, match="« right.kind »"):
        phonara.simulate(speech(), 20000, ears=bad)
    with pytest.raises(ValueError, match="absent.json"):
        phonara.simulate(speech(), 20000, ears="absent.json")
    with pytest.raises(TypeError):
        phonara.simulate(speech(), 20000, ears=3)
    with pytest.raises(ValueError, match="ne se combine pas"):
        phonara.simulate(speech(), 20000, ears=UNILATERAL, pattern=True)


def test_describe_with_ears_is_what_phonara_sim_prints(tmp_path):
    import re
    from conftest import PHONARA_SIM

    def unbuilt(text):
        # The module and the executable may be built from different commits.
        return re.sub(r"(build|compilation) [0-9a-z.-]+", "BUILD", text)
    path = tmp_path / "oreilles.json"
    path.write_text(json.dumps(BIMODAL))
    for language in ("en", "fr"):
        printed = subprocess.run([PHONARA_SIM, f"--describe={language}", "--ears", str(path), "--seed", "7",
                                  "--set", "rate=900"], capture_output=True, text=True, check=True).stdout
        for ears in (path, BIMODAL):
            described = phonara.describe({"rate": 900}, seed=7, language=language, ears=ears)
            assert unbuilt(printed) == unbuilt(described)
    assert "NAL-R" in described and "Nogueira" in described
    with pytest.raises(ValueError, match="right.kind"):
        phonara.describe(ears=dict(BIMODAL, right={"kind": "oreille"}))
