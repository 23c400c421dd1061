"""Phonara for research: the cochlear-implant simulation of the Phonara program
and of phonara-sim, on numpy arrays and on whole corpora.

    import phonara
    samples, rate = phonara.load("voix.wav")          # mono, 20000 Hz
    out, rate = phonara.simulate(samples, rate, phonara.Params(n_chan_ci=8), seed=7)
    phonara.save("voix_cis0.wav", out, params=phonara.Params(n_chan_ci=8))

simulate(samples, rate, params=None, seed=1, noise="frozen")
    samples: numpy array of shape (frames,) or (frames, channels), int16,
    int32, float32, float64 (or uint8), at any rate from 1000 Hz. They are
    loaded as the program loads a file of that content (int16 and uint8 by the
    WAV rules, stereo mixed as integers; other types averaged), then simulated
    as phonara-sim does. Returns (output, 20000): the float64 samples before
    their rounding to 16 bits. noise="fresh" starts the noise from
    file_seed(seed, sha256 of the array's bytes in C order) instead of seed.
    Bad arrays raise ValueError. The GIL is released while simulating.

Params(**values): the thirteen parameters as attributes, keywords applied in
    order through each parameter's rules; refused values raise ValueError.
read_par(path), write_par(path, params): parameter files, byte for byte.
load(path): (samples, 20000), the sound of a file as the program reads it
    (mono, 20000 Hz) before scaling it to a peak of 0.9999, which simulate
    does: simulate(*load(path)) gives exactly what phonara-sim gives for it.
save(path, output, params=None): the program's 16-bit result file, and its
    .par beside it when params is given.
file_seed(base_seed, sha256): the seed fresh noise gives an input whose
    content has that SHA-256 (64 hexadecimal digits).
sha256_file(path): that digest for a file.
phonara.batch.run(...): phonara-sim's batch over a Dask cluster.
"""

from ._phonara import (  # noqa: F401
    MANIFEST_COLUMNS,
    PARAM_KEYS,
    WORKING_RATE,
    Params,
    __version__,
    file_seed,
    load,
    read_par,
    save,
    sha256_file,
    simulate,
    write_par,
)

__all__ = [
    "Params", "simulate", "load", "save", "read_par", "write_par", "file_seed", "sha256_file",
    "PARAM_KEYS", "MANIFEST_COLUMNS", "WORKING_RATE", "batch",
]


def __getattr__(name):
    # phonara.batch imports Dask, which takes a while: only when it is asked for.
    if name == "batch":
        import importlib

        return importlib.import_module(".batch", __name__)
    raise AttributeError(f"module 'phonara' has no attribute {name!r}")
