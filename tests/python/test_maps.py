# SPDX-License-Identifier: GPL-3.0-or-later
# Implant maps from Python: the three ways to make one, simulate with it,
# place frequencies, and bad maps.

import json

import numpy as np
import pytest

import phonara

GOOD = {
    "format": "phonara-map", "version": 1, "contacts": 12, "spacing_mm": 2.4,
    "insertion_angle_deg": 600, "place_map": "greenwood", "band_edges_hz": [70, 8500],
    "off": [3], "off_mode": "trou",
}


def speech(seconds=0.5, rate=16000):
    t = np.arange(int(seconds * rate)) / rate
    return 0.4 * np.sin(2 * np.pi * (200 + 800 * t) * t) + 0.2 * np.sin(2 * np.pi * 1300 * t)


def test_dict_file_and_preset_give_the_same_map(tmp_path):
    from_dict = phonara.Map.from_dict(GOOD)
    path = tmp_path / "carte.json"
    path.write_text(json.dumps(GOOD))
    from_file = phonara.Map.from_file(path)
    assert from_file.name == "carte.json"
    assert from_dict.to_dict() == from_file.to_dict()
    assert from_dict.contacts == 12 and from_dict.off == [3]
    names = phonara.Map.presets()
    assert names[0] == "Paramètres"
    for name in names:
        assert phonara.Map.preset(name).to_dict()["format"] == "phonara-map"
    with pytest.raises(ValueError, match="pas de carte"):
        phonara.Map.preset("inconnue")


def test_place_frequencies_rise_from_the_apex():
    f = phonara.place_frequencies(phonara.Map.from_dict(GOOD))
    assert f.shape == (12,)
    assert np.all(np.diff(f) > 0)
    assert 20 < f[0] < f[-1] < 20700


def test_simulate_with_a_map():
    x, rate = speech(), 16000
    plain, _ = phonara.simulate(x, rate)
    same, _ = phonara.simulate(x, rate, map=phonara.Map.preset("Paramètres"))
    np.testing.assert_array_equal(plain, same)
    mapped, out_rate = phonara.simulate(x, rate, map=phonara.Map.from_dict(GOOD))
    assert out_rate == 20000 and mapped.shape == plain.shape
    assert not np.array_equal(plain, mapped)


@pytest.mark.parametrize("change, key", [
    ({"version": 2}, '"version"'),
    ({"contacts": 33}, '"contacts"'),
    ({"band_edges_hz": [500, 300]}, '"band_edges_hz"'),
    ({"off": [13]}, '"off"'),
])
def test_bad_maps_raise_with_the_key(change, key):
    with pytest.raises(ValueError, match=key):
        phonara.Map.from_dict({**GOOD, **change})


def _channel_rows(text):
    """The four band edges of every row of the channel table."""
    rows = []
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip("|").split("|")]
        if line.startswith("| ") and cells[0].isdigit():
            rows.append([float(c.replace(",", ".")) for c in cells[1:5]])
    return np.array(rows)


@pytest.mark.parametrize("params", [None, {"n_chan_ci": 20, "n_inserted_ch": 16, "n_on": 6},
                                    {"eas": True, "freq_shift": True}])
def test_describe_names_the_engines_band_edges(params):
    edges = phonara.band_edges(params)
    for language in ("en", "fr"):
        rows = _channel_rows(phonara.describe(params, language=language))
        np.testing.assert_allclose(rows[:, 0:2], edges["analysis"], atol=0.051)
        np.testing.assert_allclose(rows[:, 2:4], edges["synthesis"], atol=0.051)


def test_describe_is_what_phonara_sim_prints(tmp_path):
    import re
    import subprocess
    from conftest import PHONARA_SIM

    def unbuilt(text):
        # The module and the executable may be built from different commits.
        return re.sub(r"(build|compilation) [0-9a-z.-]+", "BUILD", text)
    path = tmp_path / "carte.json"
    path.write_text(json.dumps(GOOD))
    params = {"rate": 900, "n_on": 4}
    for language in ("en", "fr"):
        printed = subprocess.run([PHONARA_SIM, f"--describe={language}", "--map", str(path), "--seed", "7",
                                  "--set", "rate=900", "--set", "n_on=4"],
                                 capture_output=True, text=True, check=True).stdout
        described = phonara.describe(params, phonara.Map.from_file(path), seed=7, language=language)
        assert unbuilt(printed) == unbuilt(described)
    with pytest.raises(ValueError, match="language"):
        phonara.describe(language="de")
