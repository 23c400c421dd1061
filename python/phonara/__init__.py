# SPDX-License-Identifier: GPL-3.0-or-later
"""Phonara for research: the cochlear-implant simulation of the Phonara program
and of phonara-sim, on numpy arrays and on whole corpora.

    import phonara
    out, rate = phonara.simulate_file("voix.wav", phonara.Params(channels=8), seed=7)
    phonara.save("voix_cis0.wav", out, params=phonara.Params(channels=8))

    samples, rate = phonara.load("voix.wav")          # mono, 20000 Hz, peak 0.9999
    out, rate = phonara.simulate(samples, rate, {"n_chan_ci": 8}, seed=7)

Every function takes its arguments by name, documents its units and ranges
(help(phonara.simulate)), and the package ships a type stub (__init__.pyi).
The simulation works at 20000 Hz; output_rate= converts a result to another
rate. Its output lags its input by output_delay(params) seconds (about 6 ms).
Parameter and array errors raise ValueError or TypeError, file errors
FileNotFoundError, PermissionError or another OSError, as Python's own do.
phonara.batch.run(...) runs phonara-sim's batch over a Dask cluster.

simulate(..., map=phonara.Map...) simulates that implant instead of the one the
parameters describe (n_on, rate, detection, synchronisation and EAS still
come from the parameters). Map.from_file(path), Map.from_dict(d),
Map.preset(name, params=None), Map.presets(): implant maps (see
help(phonara.Map)); place_frequencies(map): the place frequency (Hz) of
every contact.

phonara.metrics.stoi, estoi, ncm, scores: intelligibility metrics (see
phonara.metrics). mix(speech, noise, snr_db, rate, seed=1, noise_rate=None,
*, with_offset=False): speech + noise at snr_db dB (speech level: plain RMS
of the whole speech), the noise looped or cut from an offset drawn from seed.
speech_shaped_noise(source, rate, length, seed=1): a noise with source's
long-term spectrum and RMS, random phases.
"""

import errno as _errno
import numbers as _numbers
import operator as _operator
import os as _os
import warnings as _warnings

import numpy as _np

from . import _phonara
from ._phonara import MANIFEST_COLUMNS, PARAM_KEYS, WORKING_RATE, __version__  # noqa: F401
from ._phonara import Map, place_frequencies  # noqa: F401
from ._phonara import mix, speech_shaped_noise  # noqa: F401
from . import metrics  # noqa: F401,E402  (phonara.metrics.stoi, estoi, ncm, scores)


def _tr(french):
    """The message in the language in use: English unless PHONARA_LANG=fr, from the
    catalog the compiled module carries (French texts are the source texts)."""
    return _phonara._translate(french)

__all__ = [
    "Params", "Map", "place_frequencies", "simulate", "simulate_file", "output_delay", "band_edges", "describe", "load", "save", "read_par", "write_par",
    "file_seed", "sha256_file", "ClippingWarning", "PARAM_KEYS", "MANIFEST_COLUMNS", "WORKING_RATE", "batch",
    "metrics", "mix", "speech_shaped_noise",
]

# The channel field of a WAV header is 16 bits wide: no sound file holds more.
MAX_CHANNELS = 65535


class ClippingWarning(UserWarning):
    """save clipped samples beyond full scale (outside -1 .. 1)."""


class Params(_phonara.Params):
    """The thirteen simulation parameters, named after their parameter-file keys.

    Params(channels=None, **values) starts from the defaults (rate 1800,
    fMin 300, fMax 8500, length_ci 30, n_chan_ci 12, n_inserted_ch 12, n_on 12,
    interact_decay 2, envelopeDetection 0, synchronization 1, eas False,
    cutoff_freq 2000, freq_shift False); None leaves a parameter at its
    default. channels=N first sets n_chan_ci, n_inserted_ch and n_on all to N
    (1 to 50); the other keywords are then applied in the parameter file's
    order (the order of PARAM_KEYS), whatever the order they are written in,
    each through the parameter's own rules: lowering n_chan_ci lowers
    n_inserted_ch and n_on, raising it does not. A setting that leaves fewer
    channels simulated than it asks for (n_chan_ci=16 alone simulates 12)
    gives a UserWarning. Assigning an attribute applies its rules at once.

    A refused value raises ValueError naming the range allowed at that
    moment; an unknown key or a value that is not a number raises TypeError.
    See each attribute's docstring for its unit and range.
    """

    __slots__ = ()

    def __init__(self, *, channels=None, rate=None, fMin=None, fMax=None, length_ci=None, n_chan_ci=None,
                 n_inserted_ch=None, n_on=None, interact_decay=None, envelopeDetection=None,
                 synchronization=None, eas=None, cutoff_freq=None, freq_shift=None):
        values = dict(channels=channels, rate=rate, fMin=fMin, fMax=fMax, length_ci=length_ci,
                      n_chan_ci=n_chan_ci, n_inserted_ch=n_inserted_ch, n_on=n_on,
                      interact_decay=interact_decay, envelopeDetection=envelopeDetection,
                      synchronization=synchronization, eas=eas, cutoff_freq=cutoff_freq, freq_shift=freq_shift)
        super().__init__(**{key: value for key, value in values.items() if value is not None})

    def copy(self):
        """An independent copy (a Params)."""
        return super().copy()

    def to_dict(self):
        """The thirteen values by key, in the parameter file's order: float, int or bool."""
        return super().to_dict()

    def par_text(self):
        """The bytes of this set's parameter file (.par), as the program writes them."""
        return super().par_text()

    def __reduce__(self):
        # Rebuilt exactly, fMax below its EAS bound included (see par_text for
        # the six digits a .par keeps).
        return (_from_state, (self.__getstate__(),))


def _from_state(state):
    base = _phonara.Params.__new__(_phonara.Params)
    base.__setstate__(state)
    params = Params()
    params._assign(base)
    return params


def _params(params):
    """None, a Params or a dict of its keywords, as a Params (or None for the defaults)."""
    if params is None or isinstance(params, _phonara.Params):
        return params
    if isinstance(params, dict):
        return Params(**params)
    raise TypeError(_tr("params attend un phonara.Params, un dict ou None, pas {type}").format(type=type(params).__name__))


def _seed(seed):
    if seed is None:
        return 1
    if isinstance(seed, bool) or not isinstance(seed, _numbers.Integral):
        raise TypeError(_tr("seed attend un entier entre 1 et 2147483646 ou None, pas {type}").format(type=type(seed).__name__))
    if not 1 <= seed <= 2147483646:
        raise ValueError(_tr("la graine doit être un entier entre 1 et 2147483646, pas {seed}").format(seed=int(seed)))
    return int(seed)


def _whole_number(value, name, low, high):
    """An int from an int or a whole-number float (22050.0), numpy scalars included; never
    shows the value itself when it is not a number (an array passed by mistake)."""
    if isinstance(value, bool) or not isinstance(value, (_numbers.Real, _np.number)):
        raise TypeError(_tr("{name} attend un nombre entier de Hz, pas {type}").format(name=name, type=type(value).__name__))
    try:
        whole = _operator.index(value)
    except TypeError:
        number = float(value)
        if not number.is_integer():
            raise ValueError(_tr("{name} doit être un nombre entier de Hz, pas {number}").format(name=name, number=repr(number))) from None
        whole = int(number)
    if not low <= whole <= high:
        raise ValueError(_tr("{name} doit être entre {low} et {high} Hz, pas {whole}").format(name=name, low=low, high=high,
                                                                                        whole=whole))
    return whole


def _output_rate(output_rate):
    if output_rate is None:
        return 0
    return _whole_number(output_rate, "output_rate", _phonara.MIN_OUTPUT_RATE, _phonara.MAX_OUTPUT_RATE)


# The types the loader reads as they are (native byte order).
_LOADER_TYPES = {("u", 1), ("i", 2), ("i", 4), ("f", 4), ("f", 8)}


def _shaped(samples, layout):
    """The samples as a (frames,) or (frames, channels) numpy array of integers or floats."""
    if layout not in ("frames_first", "channels_first"):
        raise ValueError(_tr('layout attend "frames_first" ou "channels_first", pas {layout}').format(layout=repr(layout)))
    array = _np.asarray(samples)
    if array.dtype.kind not in "iuf":
        raise ValueError(_tr("type d'échantillons non pris en charge : {dtype} (entiers ou flottants)").format(dtype=array.dtype))
    if array.ndim not in (1, 2):
        raise ValueError(_tr("les échantillons doivent former un tableau de forme (trames,) ou (trames, canaux), "
                             "pas {ndim} dimensions").format(ndim=array.ndim))
    if array.ndim == 2 and layout == "channels_first":
        array = array.T
    if array.ndim == 2:
        frames, channels = array.shape
        # librosa, torchaudio and pedalboard put channels first: such an array
        # read as frames first would be a few samples of many channels.
        if channels > MAX_CHANNELS or channels > frames > 0:
            raise ValueError(_tr("un tableau de forme {shape} aurait {channels} canaux de {frames} trames : "
                                 "donnez (trames, canaux), par exemple samples.T, ou layout=\"channels_first\"")
                             .format(shape=array.shape, channels=channels, frames=frames))
    return array


def _converted(array):
    """Integers of other widths as PCM at their own full scale (int16 or int32 words, or
    float64 for 64 bits), float16 as float32 and long doubles as float64, in native order."""
    kind, size = array.dtype.kind, array.dtype.itemsize
    array = array.astype(array.dtype.newbyteorder("="), copy=False)
    if kind == "f":
        return array.astype(_np.float32 if size < 4 else _np.float64)
    bits = 8 * size
    if bits <= 32:
        signed = array.astype(_np.int64) - (1 << (bits - 1) if kind == "u" else 0)
        if bits <= 16:
            return (signed << (16 - bits)).astype(_np.int16)
        return (signed << (32 - bits)).astype(_np.int32)
    signed = (array ^ _np.uint64(1 << 63)).view(_np.int64) if kind == "u" else array
    return signed.astype(_np.float64) / 2.0 ** 63


def _loadable(samples, rate, layout):
    array = _shaped(samples, layout)
    if (array.dtype.kind, array.dtype.itemsize) in _LOADER_TYPES and array.dtype.isnative:
        return array
    # Refused before the converted copy is made (a broadcast view may stand
    # for far more samples than it holds).
    frames = array.shape[0]
    channels = array.shape[1] if array.ndim == 2 else 1
    _phonara.check_shape(frames, channels, rate, frames * channels * 8)
    return _converted(array)


def _full_scale(column):
    """A column of PCM values as float64 at full scale 1, as the loaders read them."""
    column = _np.asarray(column)
    kind, size = column.dtype.kind, column.dtype.itemsize
    if kind == "u":
        half = float(1 << (8 * size - 1))
        return (column.astype(_np.float64) - half) / half
    if kind == "i":
        return column.astype(_np.float64) / float(1 << (8 * size - 1))
    return column.astype(_np.float64)


def _ears_text(ears):
    # An ears file's path, or the JSON text of a dict of its keys.
    if isinstance(ears, dict):
        import json as _json
        return _json.dumps(ears), False
    if isinstance(ears, (str, _os.PathLike)):
        return _os.fspath(ears), True
    raise TypeError(_tr("ears attend le chemin d'un fichier d'oreilles ou un dict de ses clés, pas {type}")
                    .format(type=type(ears).__name__))


def _simulate_ears(samples, rate, params, seed, layout, output_rate, ears):
    text, is_path = _ears_text(ears)
    array = _shaped(samples, layout)
    channels = array.shape[1] if array.ndim == 2 else 1
    if channels > 2:
        raise ValueError(_tr("avec ears, le son doit avoir un canal (les deux oreilles) ou deux (gauche, droite), "
                             "pas {channels}").format(channels=channels))
    if channels == 2:
        left, right = _full_scale(array[:, 0]), _full_scale(array[:, 1])
    else:
        left = _full_scale(array if array.ndim == 1 else array[:, 0])
        right = left
    # Each channel is loaded at a fixed peak; its gain puts it back below the louder one.
    peaks = [float(_np.max(_np.abs(c))) if c.size else 0.0 for c in (left, right)]
    top = max(peaks)
    gains = [p / top if top > 0 else 1.0 for p in peaks]
    left = _np.ascontiguousarray(left)
    right = left if right is left else _np.ascontiguousarray(right)
    return _phonara.simulate_ears(left, right, rate, gains[0], gains[1], params, seed, text, is_path, output_rate)


def simulate(samples, rate, params=None, seed=1, noise="frozen", pattern=False, *, layout="frames_first",
             output_rate=None, map=None, ears=None):
    """Simulates a sound held in an array, as phonara-sim simulates a file of that content.

    samples: array-like of shape (frames,) or (frames, channels) (layout="frames_first",
        the default, as soundfile and scipy.io.wavfile give them) or (channels, frames)
        (layout="channels_first", as librosa, torchaudio and pedalboard give them). A
        two-dimensional array with more channels than frames, or more than 65535
        channels, is refused with ValueError rather than read as the wrong sound.
        Integers are PCM at their type's full scale (int16: 32768, uint8: offset 128,
        int8, uint16, int32, int64... alike); floats have full scale 1.0. Any byte order.
        uint8 and int16 stereo mix as the WAV reader mixes them (summed as integers,
        truncated); other types are averaged.
    rate: the samples' rate in Hz, a whole number from 1000 to 4294967295 (22050.0 is
        taken; 22050.5 raises ValueError).
    params: a Params, a dict of its keywords, or None for the defaults.
    seed: the noise generator's seed, 1 to 2147483646; None means 1.
    noise: "frozen" starts the noise from seed; "fresh-array" from a seed made of seed
        and the SHA-256 of the sound as loaded (mono, 20000 Hz, peak 0.9999), so the
        same values give the same noise in any type. phonara-sim's "fresh" hashes a
        file: use simulate_file(path, noise="fresh").
    pattern: also return the stimulation pattern (see below).
    output_rate: None for the working rate (20000 Hz), else a rate in Hz (1000 to
        768000) that the result is converted to with libsamplerate's best sinc
        converter (float precision, time-aligned).
    map: a Map (an implant's electrode array, insertion, frequency table and
        switched-off electrodes), or None for the implant the parameters describe.
    ears: None for one implant (the result above), or two ears: the path of an ears
        file ("format": "phonara-ears") or a dict of its keys (map paths then relative
        to the current folder). A two-channel array feeds each ear its own channel, a
        mono one both; the result is then (output, rate) with output of shape
        (frames, 2), left then right, both ears on one level scale (as phonara-sim
        --ears writes it before its rounding to 16 bits). Not with map, pattern or
        noise="fresh-array"; a bad ears file raises ValueError with its French message.

    Returns (output, rate): output a float64 array of the simulated sound, peak 0.9999,
    before its rounding to 16 bits, as long as the input (at least its duration, to a
    sample); it lags the input by output_delay(params) seconds. With pattern=True,
    (output, rate, pattern), pattern a dict of numpy arrays: frame_start (uint64, the
    working-rate sample of each frame's selection), frame_time (float64, s),
    frame_first (uint64, len(frames) + 1 offsets into channel and value), channel
    (uint16, the channels kept, 0 = lowest band, largest first), value (float64, their
    envelope values), channel_count and working_rate.

    Bad arrays, rates, seeds or noise raise ValueError or TypeError; a sound that would
    not fit in the memory available raises MemoryError before anything is copied.
    The GIL is released while simulating.
    """
    params = _params(params)
    seed = _seed(seed)
    if ears is not None:
        if map is not None or pattern or noise != "frozen":
            raise ValueError(_tr("ears ne se combine pas avec map (chaque oreille nomme sa carte), pattern ni un "
                                 "bruit autre que \"frozen\""))
        rate = _whole_number(rate, "rate", 1000, 4294967295)
        return _simulate_ears(samples, rate, params, seed, layout, _output_rate(output_rate), ears)
    if noise == "fresh":
        raise ValueError(_tr('noise="fresh" est le bruit frais de phonara-sim, tiré du contenu d\'un fichier : '
                             'phonara.simulate_file(chemin, noise="fresh"), ou noise="fresh-array" pour un tableau'))
    rate = _whole_number(rate, "rate", 1000, 4294967295)
    output_rate = _output_rate(output_rate)
    array = _loadable(samples, rate, layout)
    return _phonara.simulate(array, rate, params, seed, noise, bool(pattern), output_rate, map)


def simulate_file(path, params=None, seed=1, noise="frozen", pattern=False, *, output_rate=None, map=None):
    """Simulates a sound file exactly as phonara-sim does: saved with save, the result
    has the bytes of phonara-sim's <name>_cis0.wav.

    path: a sound file of any format the program opens (WAV, FLAC, Ogg, Opus, MP3,
        AIFF...), str or os.PathLike.
    params, seed, pattern, output_rate, map: as for simulate.
    noise: "frozen" (the default) starts the noise from seed; "fresh" from the seed
        phonara-sim --noise fresh uses, file_seed(seed, sha256_file(path)).

    Returns (output, rate[, pattern]) as simulate does. A missing or unreadable file
    raises FileNotFoundError or PermissionError; one that is no sound, OSError with the
    program's message.
    """
    params = _params(params)
    seed = _seed(seed)
    output_rate = _output_rate(output_rate)
    _check_readable(path)
    return _phonara.simulate_file(_os.fspath(path), params, seed, noise, bool(pattern), output_rate, map)


def output_delay(params=None):
    """The delay in seconds by which a simulated output lags its input (about 0.0058 with
    the default parameters): the envelope detection, the envelope smoothing, the hold of
    each stimulation frame and the synthesis filters. The output is not shifted; shift it
    by round(output_delay(params) * rate) samples before comparing it with its input
    sample by sample. With envelopeDetection=1 it is the mean over the bands (the low,
    narrow bands lag more).

    params: a Params, a dict of its keywords, or None for the defaults.
    """
    return _phonara.output_delay(_params(params))


def band_edges(params=None):
    """The band edges of a parameter set, in Hz: {"analysis": ..., "synthesis": ...},
    each a float64 array of shape (channels, 2) of every band's lower and upper edge,
    channel 0 the lowest.

    params: a Params, a dict of its keywords, or None for the defaults.
    """
    return _phonara.band_edges(_params(params))


def describe(params=None, map=None, seed=1, language="en", noise="frozen", ears=None):
    """The processing of a parameter set described for a methods section, as
    phonara-sim --describe prints it: a paragraph, a Markdown table of every
    setting (filters, envelope extraction and cutoffs, stimulation rate and n-of-m,
    interaction, carrier, synthesis bands, EAS, level, seed, version and build,
    output delay) and a Markdown table of every channel's analysis and synthesis band
    edges, read from the engine itself.

    params: a Params, a dict of its keywords, or None for the defaults.
    map: a Map (its bands and electrode places), or None.
    seed, noise: the seed and noise mode ("frozen" or "fresh") the runs use.
    language: "en" or "fr".
    ears: None for one implant, or two ears as phonara-sim --describe --ears
        describes them: the path of an ears file or a dict of its keys (map paths
        then relative to the current folder). The text then describes both ears
        (kinds, presentation level, front-end compression, loudness growth with
        the threshold and comfort levels and their source, hearing aid, hearing-loss
        simulation, each with its constants and published source), then each
        implanted ear's processing. Not with map: each ear names its own.

    Returns the text (Markdown).
    """
    if ears is None:
        return _phonara.describe(_params(params), map, _seed(seed), noise, language)
    text, is_path = _ears_text(ears)
    return _phonara.describe(_params(params), map, _seed(seed), noise, language, text, is_path)


def _check_readable(path):
    # Python's own exception for a file that cannot be opened, with its errno
    # and filename; the program's loader then says what else is wrong.
    with open(path, "rb"):
        pass


def _check_writable(path):
    path = _os.fspath(path)
    folder = _os.path.dirname(path) or "."
    try:
        _os.stat(folder)
    except OSError as failure:
        # The error of the folder (missing, not reachable), named after the file.
        raise type(failure)(failure.errno, failure.strerror, path) from None
    if not _os.path.isdir(folder):
        raise NotADirectoryError(_errno.ENOTDIR, _os.strerror(_errno.ENOTDIR), path)
    if _os.path.isdir(path):
        raise IsADirectoryError(_errno.EISDIR, _os.strerror(_errno.EISDIR), path)
    # Results replace their file through a new one in the same folder.
    if not _os.access(folder, _os.W_OK | _os.X_OK):
        raise PermissionError(_errno.EACCES, _os.strerror(_errno.EACCES), path)


def load(path):
    """Reads a sound file as the program loads it: (samples, 20000).

    path: a sound file of any format the program opens (WAV, FLAC, Ogg, Opus, MP3,
        AIFF...), str or os.PathLike.

    Returns samples, a float64 array of one channel (channels averaged) at 20000 Hz,
    scaled to a peak of 0.9999 (a silent sound stays 0), whatever the file's rate and
    level: the sound the program simulates and shows. simulate(*load(path)) gives that
    simulation to within rounding (its loading scales the peak once more);
    simulate_file(path) gives phonara-sim's very bytes.
    Raises FileNotFoundError or PermissionError (errno, filename) for a file that cannot
    be opened, OSError with the program's message for one that is not a sound.
    """
    _check_readable(path)
    return _phonara.load(_os.fspath(path))


def _pcm16(array):
    """An integer array's values as 16-bit PCM words: each type at its own full scale,
    wider types rounded to the nearest word."""
    array = array.astype(array.dtype.newbyteorder("="), copy=False)
    bits = 8 * array.dtype.itemsize
    if array.dtype.kind == "u":
        if bits == 64:
            signed = (array ^ _np.uint64(1 << 63)).view(_np.int64)
        else:
            signed = array.astype(_np.int64) - (1 << (bits - 1))
    else:
        signed = array.astype(_np.int64)
    if bits <= 16:
        return signed << (16 - bits)
    shift = bits - 16
    return _np.minimum((signed >> shift) + ((signed >> (shift - 1)) & 1), 32767)


def save(path, output, params=None):
    """Writes a sound as the program saves its results: a mono 16-bit PCM WAV file at
    20000 Hz, and with params its .par file beside it (path's name with .par).

    path: the .wav file to write (replaced if it exists), str or os.PathLike.
    output: a one-dimensional array-like at 20000 Hz. Floats have full scale 1.0 and are
        rounded as the program rounds its results; values beyond -1 .. 1 are clipped
        to full scale with a ClippingWarning; NaN or infinity raise ValueError and
        nothing is written. Integers are written as the PCM they are at their type's
        full scale: int16 word for word, uint8 and other types rescaled to 16 bits.
    params: the Params (or dict) to write as the .par file, or None for none.

    Raises FileNotFoundError (a missing folder) or PermissionError (errno, filename)
    when the file cannot be created, OSError with the program's message for other
    failures.
    """
    array = _np.asarray(output)
    if array.ndim != 1:
        raise ValueError(_tr("save attend un tableau d'une dimension (le son simulé), pas de forme {shape}").format(shape=array.shape))
    kind = array.dtype.kind
    if kind in "iu":
        words = _pcm16(array)
        # Values the program's rounding turns back into exactly these words.
        samples = _np.where(words >= 0, words, words - 0.5) / 32768.0
    elif kind == "f":
        samples = array.astype(_np.float64)
        finite = _np.isfinite(samples)
        if not finite.all():
            first = int(_np.argmin(finite))
            raise ValueError(_tr("le son contient des valeurs qui ne sont pas des nombres finis (NaN ou infini), "
                                 "la première à l'indice {first} : rien n'est écrit").format(first=first))
        beyond = int(_np.count_nonzero(_np.abs(samples) > 1.0))
        if beyond:
            _warnings.warn(_tr("{count} échantillons au-delà de la pleine échelle (-1 à 1) sont écrêtés").format(count=beyond),
                           ClippingWarning, stacklevel=2)
            samples = _np.clip(samples, -1.0, 1.0)
    else:
        raise ValueError(_tr("type d'échantillons non pris en charge : {dtype} (entiers ou flottants)").format(dtype=array.dtype))
    params = _params(params)
    _check_writable(path)
    _phonara.save(_os.fspath(path), samples, params)


def read_par(path):
    """Reads a parameter file (.par) as the program does: defaults, then each known line
    through its parameter's rules in file order; unknown keys and refused values are
    ignored. Returns a Params. FileNotFoundError or PermissionError when the file cannot
    be opened."""
    _check_readable(path)
    params = Params()
    params._assign(_phonara.read_par(_os.fspath(path)))
    return params


def write_par(path, params):
    """Writes a parameter file byte for byte as the program does (thirteen lines
    "key = value", six significant digits). params: a Params or a dict of its keywords.
    FileNotFoundError or PermissionError when the file cannot be created."""
    params = _params(params)
    if params is None:
        params = Params()
    _check_writable(path)
    _phonara.write_par(_os.fspath(path), params)


def file_seed(base_seed, sha256):
    """The seed fresh noise gives an input whose content has this SHA-256: base_seed 1 to
    2147483646, sha256 64 hexadecimal digits (any case). Returns an int, 1 to
    2147483646: 1 + (the first 8 bytes of SHA-256(digest bytes + base_seed as 4 bytes,
    most significant first)) modulo 2147483646."""
    return _phonara.file_seed(_seed(base_seed), sha256)


def sha256_file(path):
    """The SHA-256 of a file's content, as 64 lower-case hexadecimal digits.
    FileNotFoundError or PermissionError when it cannot be opened."""
    _check_readable(path)
    return _phonara.sha256_file(_os.fspath(path))


def __getattr__(name):
    # phonara.batch imports Dask, which takes a while: only when it is asked for.
    if name == "batch":
        import importlib

        return importlib.import_module(".batch", __name__)
    raise AttributeError(f"module 'phonara' has no attribute {name!r}")
