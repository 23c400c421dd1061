# SPDX-License-Identifier: GPL-3.0-or-later
# The module's API as numpy users and their tools see it: signatures,
# docstrings and the type stub, the inputs it takes, Python's own file
# errors, and one level rule for load.

import ast
import errno
import inspect
import os
import pathlib
import pwd
import subprocess
import sys
import wave

import numpy as np
import pytest

import phonara
import phonara.batch
from conftest import make_sound, read_samples

FUNCTIONS = [phonara.simulate, phonara.simulate_file, phonara.output_delay, phonara.band_edges, phonara.load,
             phonara.save, phonara.read_par, phonara.write_par, phonara.file_seed, phonara.sha256_file,
             phonara.batch.run]
METHODS = [phonara.Params, phonara.Params.copy, phonara.Params.to_dict, phonara.Params.par_text]


def stub_functions(name):
    """The functions (and Params' methods) of a shipped stub, by name, as ast nodes."""
    path = os.path.join(os.path.dirname(phonara.__file__), name)
    tree = ast.parse(open(path).read())
    found = {}
    for node in ast.walk(tree):
        if isinstance(node, ast.FunctionDef):
            found.setdefault(node.name, node)
    return found


def test_every_function_has_a_signature_a_docstring_and_a_stub_that_agrees():
    stubs = {**stub_functions("__init__.pyi"), **{"run": stub_functions("batch.pyi")["run"]}}
    assert os.path.exists(os.path.join(os.path.dirname(phonara.__file__), "py.typed"))
    for function in FUNCTIONS + METHODS:
        signature = inspect.signature(function)
        assert function.__doc__ and len(function.__doc__) > 20, function
        stub = stubs["__init__" if function is phonara.Params else function.__name__]
        stub_args = stub.args
        names = [a.arg for a in stub_args.posonlyargs + stub_args.args + stub_args.kwonlyargs if a.arg != "self"]
        assert names == [n for n in signature.parameters if n != "self"], function
        for parameter in signature.parameters.values():
            assert parameter.kind is not inspect.Parameter.VAR_KEYWORD, function
    for key in phonara.PARAM_KEYS + ["channels"]:
        doc = getattr(phonara.Params, key).__doc__
        assert doc and ("default" in doc or key == "channels"), key


@pytest.fixture(scope="module")
def voice(tmp_path_factory):
    return make_sound(tmp_path_factory.mktemp("api") / "voix.wav", "-r 22050 -b 16 -c 1 {} synth 0.3 sine 300-2000")


def test_numpy_users_inputs_are_taken_as_their_values(voice):
    samples, rate = read_samples(voice)
    mono = samples[:, 0]
    reference, _ = phonara.simulate(mono, rate)
    floats = mono / 32768.0
    same = [
        (mono, float(rate), None, None),               # a whole-number float rate
        (mono, np.int64(rate), {}, 1),                 # numpy scalar, dict params, seed 1
        (mono.astype(">i2"), np.float32(rate), None, None),   # big-endian
        (mono.astype(np.int64) << 48, rate, None, None),      # int64 at its full scale
        (mono, rate, phonara.Params(), None),
        ((mono.astype(np.int32) + 32768).astype(np.uint16), rate, None, None),  # unsigned 16-bit PCM
    ]
    for array, given_rate, params, seed in same:
        assert np.array_equal(phonara.simulate(array, given_rate, params, seed=seed)[0], reference), array.dtype
    from_floats, _ = phonara.simulate(floats, rate)
    for array in (floats.astype(">f8"), floats.tolist()):
        assert np.array_equal(phonara.simulate(array, rate)[0], from_floats)
    half = floats.astype(np.float16)
    assert np.array_equal(phonara.simulate(half, rate)[0], phonara.simulate(half.astype(np.float32), rate)[0])
    assert phonara.output_delay({"rate": 500}) == phonara.output_delay(phonara.Params(rate=500))

    with pytest.raises(ValueError, match="nombre entier de Hz, pas 22050.5"):
        phonara.simulate(mono, 22050.5)
    with pytest.raises(TypeError) as refused:  # the arguments swapped by mistake
        phonara.simulate(rate, mono)
    assert len(str(refused.value)) < 120 and "ndarray" in str(refused.value)
    for bad in ("22050", True):
        with pytest.raises(TypeError):
            phonara.simulate(mono, bad)
    with pytest.raises(TypeError, match="params"):
        phonara.simulate(mono, rate, params=[("n_on", 3)])


def test_file_errors_are_pythons_own(tmp_path, voice):
    missing = tmp_path / "absent.wav"
    for call in (phonara.load, phonara.simulate_file, phonara.sha256_file, phonara.read_par):
        with pytest.raises(FileNotFoundError) as raised:
            call(missing)
        assert raised.value.errno == errno.ENOENT and raised.value.filename == str(missing)
    for call in (lambda p: phonara.save(p, np.zeros(10)), lambda p: phonara.write_par(p, phonara.Params())):
        target = tmp_path / "no" / "x.wav"
        with pytest.raises(FileNotFoundError) as raised:
            call(target)
        assert raised.value.errno == errno.ENOENT and raised.value.filename == str(target)
    with pytest.raises(IsADirectoryError):
        phonara.save(tmp_path, np.zeros(10))


def test_permission_errors_name_the_file(voice):
    # Root reads every file: the calls run as an unprivileged user then, in a
    # folder it may reach (pytest's own are closed to others).
    import shutil
    import tempfile
    locked = pathlib.Path(tempfile.mkdtemp())
    secret = locked / "voix.wav"
    secret.write_bytes(open(voice, "rb").read())
    os.chmod(secret, 0o600)
    os.chmod(locked, 0o755)
    script = f"""
import errno, numpy as np, phonara
for call in (lambda: phonara.load({str(secret)!r}), lambda: phonara.save({str(locked / "out.wav")!r}, np.zeros(9))):
    try:
        call()
    except PermissionError as e:
        print(e.errno == errno.EACCES, e.filename)
"""
    if os.geteuid() == 0:
        try:
            user = pwd.getpwnam("nobody")
        except KeyError:
            pytest.skip("no unprivileged user to run as")
        # Everything on the way to the module and this folder must be readable by that user.
        run = dict(user=user.pw_uid, group=user.pw_gid, extra_groups=[])
    else:
        run = {}
    try:
        result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                                env=dict(os.environ), **run)
    finally:
        shutil.rmtree(locked, ignore_errors=True)
    assert result.stdout.split("\n")[:2] == [f"True {secret}", f"True {locked / 'out.wav'}"], result.stderr


def test_load_gives_one_level_whatever_the_rate(tmp_path):
    for synth in ("-r 20000 -b 16 -c 1 {} synth 0.2 sine 440 vol 0.25",
                  "-r 44100 -b 16 -c 2 {} synth 0.2 sine 440 vol 0.25",
                  "-r 8000 -b 8 -e unsigned -c 1 {} synth 0.2 sine 440 vol 0.1"):
        samples, rate = phonara.load(make_sound(tmp_path / "s.wav", synth))
        assert rate == 20000 and np.max(np.abs(samples)) == pytest.approx(0.9999, abs=1e-12), synth
    with wave.open(str(tmp_path / "q.wav"), "wb") as quiet:  # sox would dither silence
        quiet.setnchannels(1)
        quiet.setsampwidth(2)
        quiet.setframerate(44100)
        quiet.writeframes(bytes(8820))
    silent, _ = phonara.load(tmp_path / "q.wav")
    assert len(silent) == 2000 and not silent.any()
