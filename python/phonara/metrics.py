# SPDX-License-Identifier: GPL-3.0-or-later
"""Objective intelligibility of a processed sound against its clean reference.

    import phonara
    clean, rate = phonara.load("voix.wav")
    out, out_rate = phonara.simulate(clean, rate)
    phonara.metrics.stoi(clean, out, rate, processed_rate=out_rate)

stoi(clean, processed, rate, processed_rate=None)
    Short-time objective intelligibility (Taal, Hendriks, Heusdens and Jensen
    2011), about -1..1, 1 for a sound against itself. clean and processed are
    1-D arrays (mono) of any numeric type, converted to float64; rate is
    clean's rate in Hz, processed_rate processed's (default: rate), each from
    1000 to 768000 Hz; both are resampled to 10000 Hz. The two must last the
    same time within 20 ms (the longer is then cut). ValueError, with the
    reason, for a silent sound, different durations, a non-finite sample or
    less than 384 ms of speech once silent frames are removed.
estoi(clean, processed, rate, processed_rate=None)
    Extended STOI (Jensen and Taal 2016); the same arguments and errors.
ncm(clean, processed, rate, processed_rate=None)
    Normalised covariance measure (Ma, Hu and Loizou 2009), as Chen and
    Loizou (2011) use it for vocoded speech, 0..1, at 16000 Hz; sounds under
    half a second raise ValueError.
scores(clean, processed, rate, processed_rate=None)
    The three as a dict {"stoi", "estoi", "ncm"}.
The GIL is released while computing.
"""

from ._phonara.metrics import estoi, ncm, scores, stoi  # noqa: F401
