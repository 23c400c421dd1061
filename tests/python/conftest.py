# SPDX-License-Identifier: GPL-3.0-or-later
# Shared fixtures of the Python module's tests: sounds made by sox, and the
# real phonara-sim whose results the module must reproduce byte for byte.

import os
import subprocess
import struct

import numpy as np
import pytest

PHONARA_SIM = os.environ.get("PHONARA_SIM", "phonara-sim")


def make_sound(path, synth="-r 16000 -b 16 -c 1 {} synth 0.4 sine 200-900 sine 1300"):
    """A WAV file made by sox; synth holds sox's arguments with {} for the path."""
    path = os.fspath(path)
    before, after = synth.split("{}")
    subprocess.run(["sox", "-n", *before.split(), path, *after.split()], check=True,
                   stderr=subprocess.DEVNULL)
    return path


def read_samples(path):
    """The WAV file's samples as stored: (frames, channels) uint8, int16, int32
    or float32, and the rate. Read by hand: the wave module refuses sox's
    files of more than two channels or 32 bits (WAVE_FORMAT_EXTENSIBLE)."""
    data = slurp(path)
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE"
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            if fmt[0] == 0xFFFE:  # extensible: the real format opens the sub-format
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif tag == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    tag, channels, rate, _, _, bits = fmt
    dtype = {(1, 8): np.uint8, (1, 16): np.dtype("<i2"), (1, 32): np.dtype("<i4"), (3, 32): np.dtype("<f4")}[
        (tag, bits)]
    frames = np.frombuffer(samples, dtype=dtype)
    return frames[:len(frames) // channels * channels].reshape(-1, channels), rate


def run_sim(*args):
    """Runs phonara-sim quietly; fails the test on a non-zero exit."""
    result = subprocess.run([PHONARA_SIM, "-q", *map(os.fspath, args)], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    return result


def slurp(path):
    with open(path, "rb") as f:
        return f.read()


@pytest.fixture
def sound(tmp_path):
    return lambda name, synth="-r 16000 -b 16 -c 1 {} synth 0.4 sine 200-900 sine 1300": make_sound(
        tmp_path / name, synth)
