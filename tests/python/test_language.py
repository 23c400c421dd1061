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
