# SPDX-License-Identifier: GPL-3.0-or-later
# The module's own error messages: English by default, for researchers'
# scripts and logs, whatever the system's language; French with PHONARA_LANG=fr.
# The language is read when the module is imported, so each case imports it
# afresh in a child interpreter.

import os
import subprocess
import sys

import pytest


@pytest.mark.parametrize("environment, expected", [
    ({}, "channels expects a positive integer, not -1"),
    ({"LANG": "fr_FR.UTF-8", "LANGUAGE": "fr"}, "channels expects a positive integer, not -1"),
    ({"PHONARA_LANG": "en"}, "channels expects a positive integer, not -1"),
    ({"PHONARA_LANG": "fr"}, "channels attend un entier positif, pas -1"),
])
def test_an_error_message_in_the_language_asked_for(environment, expected):
    env = {k: v for k, v in os.environ.items() if k not in ("PHONARA_LANG", "LANG", "LANGUAGE", "LC_ALL")}
    env.update(environment)
    script = "import phonara\ntry:\n    phonara.Params().channels = -1\nexcept ValueError as e:\n    print(e)\n"
    done = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, check=True)
    assert done.stdout.strip() == expected


# Errors raised by the package's Python code, by the sound loader and by the
# metrics library, each in both languages.
ERRORS = [
    ("phonara.simulate(np.zeros(100), 20000, seed=0)",
     "the seed must be an integer from 1 to 2147483646, not 0",
     "la graine doit être un entier entre 1 et 2147483646, pas 0"),
    ("phonara.simulate(np.zeros(100), 22050.5)",
     "rate must be a whole number of Hz, not 22050.5",
     "rate doit être un nombre entier de Hz, pas 22050.5"),
    ("phonara.simulate(np.zeros((100, 0)), 20000)",
     "the sound has no channel",
     "le son n'a aucun canal"),
    ("phonara.save('x.wav', np.zeros((2, 2)))",
     "save expects a one-dimensional array (the simulated sound), not one of shape (2, 2)",
     "save attend un tableau d'une dimension (le son simulé), pas de forme (2, 2)"),
    ("phonara.metrics.stoi(np.zeros(20000), np.zeros(20000), 20000)",
     "the reference is silent",
     "la référence est silencieuse"),
]


@pytest.mark.parametrize("call, english, french", ERRORS)
def test_errors_of_every_layer_in_both_languages(call, english, french, tmp_path):
    script = f"import numpy as np\nimport phonara\ntry:\n    {call}\nexcept (ValueError, TypeError) as e:\n    print(e)\n"
    for language, expected in (("en", english), ("fr", french)):
        env = dict(os.environ, PHONARA_LANG=language)
        done = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, check=True,
                              cwd=tmp_path)
        assert done.stdout.strip() == expected, language
