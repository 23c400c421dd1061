# SPDX-License-Identifier: GPL-3.0-or-later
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
    Bad arrays raise ValueError; a sound that would not fit in the memory
    available raises MemoryError before anything is copied, with the sizes.
    The GIL is released while simulating.
    With pattern=True, returns (output, 20000, pattern): the n-of-m selection
    of every stimulation frame as numpy arrays, in a dict:
      frame_start  uint64, the working-rate sample of each frame's selection
      frame_time   float64, the same in seconds
      frame_first  uint64, len(frames) + 1 offsets: frame f's selections are
                   channel[frame_first[f]:frame_first[f + 1]] and the same of value
      channel      uint16, the channels kept (0 = the lowest band), largest first
      value        float64, their envelope values
      channel_count, working_rate
    The output is the same with or without the pattern.

band_edges(params=None): {"analysis": ..., "synthesis": ...}, each an array of
    shape (channels, 2) with every band's lower and upper edge in Hz.

Params(**values): the thirteen parameters as attributes, keywords applied in
    order through each parameter's rules; refused values raise ValueError.
read_par(path), write_par(path, params): parameter files, byte for byte.
load(path): (samples, 20000), a sound file of any format the program opens
    (WAV, FLAC, Ogg, Opus, MP3, AIFF...) as it reads it (mono, 20000 Hz)
    before scaling it to a peak of 0.9999, which simulate does:
    simulate(*load(path)) gives exactly what phonara-sim gives for it.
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
    band_edges,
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
    "Params", "simulate", "band_edges", "load", "save", "read_par", "write_par", "file_seed", "sha256_file",
    "PARAM_KEYS", "MANIFEST_COLUMNS", "WORKING_RATE", "batch",
]


def __getattr__(name):
    # phonara.batch imports Dask, which takes a while: only when it is asked for.
    if name == "batch":
        import importlib

        return importlib.import_module(".batch", __name__)
    raise AttributeError(f"module 'phonara' has no attribute {name!r}")
