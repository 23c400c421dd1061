# SPDX-License-Identifier: GPL-3.0-or-later
"""phonara-sim's batch over a Dask cluster: one task per file, each running the
very C++ step phonara-sim runs, so the result files and manifest rows are the
same (processing time and row order aside).

    import phonara.batch
    rows = phonara.batch.run(paths, "out", phonara.Params(n_chan_ci=8),
                             noise="fresh", manifest="out/manifest.csv")

Paths are used as given, on the workers: give paths that every worker sees
(a shared file system) and the same strings phonara-sim would get.
"""

import os

from . import _params, _phonara, _seed, _tr
from . import Params


def _run_job(job, params, settings):
    # Runs on a worker; the GIL is released while the file is simulated.
    return _phonara.BatchStep(params, **settings).run(job)


def run(inputs, output_dir, params=None, seed=1, noise="frozen", scheduler=None, manifest=None,
        *, force=False, resume=False, n_workers=None, score=False, reference=None, reference_dir=None,
        noise_file=None, speech_noise=False, snr=None, ears=None):
    """Simulates every input file, writing <name>_cis0.wav and .par into
    output_dir (beside each input when output_dir is None or "").

    inputs: the sound files, a list of str or os.PathLike, or one path alone.
    params: a Params, a dict of its keywords, or None for the defaults.
    seed: the base seed, 1 to 2147483646 (None: 1); noise: "frozen" or
    "fresh", as phonara-sim's --seed and --noise.

    scheduler: None for a local cluster started for this run (n_workers worker
    processes, one thread each, on 127.0.0.1), a scheduler address
    ("tcp://host:8786") for a real cluster, or a distributed.Client.
    manifest: a CSV file to append one row per input to, as with
    phonara-sim --manifest; resume=True skips inputs it records as done with
    these settings (and replaces the other results), force=True replaces
    existing results.

    Returns one dict per input, in input order, with the manifest's columns,
    "skipped" (True for inputs resume skipped) and "warnings" (what
    phonara-sim would print as warnings for a done input). Failures do not raise: their
    "status" is "failed" and "message" says why, as phonara-sim reports them;
    an input whose manifest row could not be written is one of them.
    A list phonara-sim refuses as a whole (two results of the same name, a
    result that is an input) raises ValueError before anything runs.

    score=True scores each result as phonara-sim --score does (STOI, extended
    STOI and NCM in the rows' "stoi", "estoi" and "ncm"; empty when no score
    can be computed, the reason then in the row's "warnings"),
    against its input, or reference (one file for every input) or the file of
    the same name in reference_dir.
    noise_file (a sound file every worker sees) or speech_noise=True (each
    input's own speech-shaped noise), with snr (dB, -120 to 120, one number
    or a list), mix each input with the noise at each SNR before simulating it,
    as phonara-sim --noise-file / --make-speech-noise with --snr: the mixture
    <name>_snrS.wav and the result <name>_snrS_cis0.wav, the noise's SHA-256,
    the SNR and the offset in the rows. The rows then come SNR by SNR, each in
    input order.
    ears: an ears file (a path every worker sees), as phonara-sim --ears: each
    result is a two-channel WAV (left, right) and the rows record the file's
    SHA-256 in "ears_sha256"; with score, each score cell holds the left ear's
    score, a space and the right ear's ("-" for an ear that cannot be scored).
    """
    params = _params(params)
    params = Params() if params is None else params
    seed = _seed(seed)
    # One path alone is one input, not a list of its characters.
    if isinstance(inputs, (str, bytes, os.PathLike)):
        inputs = [inputs]
    inputs = [os.fsdecode(path) for path in inputs]
    # The manifest's path is not recorded anywhere: made absolute, so that
    # workers started in another folder append to the same file.
    manifest = "" if manifest is None else os.path.abspath(os.fspath(manifest))
    output_dir = "" if output_dir is None else os.fspath(output_dir)
    if output_dir and not os.path.isdir(output_dir):
        raise ValueError(_tr("le dossier de sortie {folder} n'existe pas").format(folder=output_dir))
    if snr is None:
        snrs = [None]
    elif isinstance(snr, (int, float)):
        snrs = [float(snr)]
    else:
        snrs = [float(value) for value in snr]
        if not snrs:
            raise ValueError(_tr("snr attend au moins un nombre de décibels"))
    extra = dict(score=score, reference="" if reference is None else os.fspath(reference),
                 reference_dir="" if reference_dir is None else os.fspath(reference_dir),
                 noise_file="" if noise_file is None else os.fspath(noise_file), speech_noise=speech_noise,
                 # Absolute, as the manifest, for workers started in another folder.
                 ears="" if ears is None else os.path.abspath(os.fspath(ears)))
    # Every condition is checked before any runs, as phonara-sim does.
    for value in snrs:
        _phonara.BatchStep(params, seed=seed, noise=noise, force=force, manifest=manifest, resume=resume,
                           snr=value, **extra)
    results = []
    for value in snrs:
        results += _run_condition(inputs, output_dir, params, scheduler, n_workers,
                                  dict(seed=seed, noise=noise, force=force, manifest=manifest, resume=resume,
                                       snr=value, **extra))
    return results


def _run_condition(inputs, output_dir, params, scheduler, n_workers, settings):
    force, resume = settings["force"], settings["resume"]

    # The driver checks the settings, finds what resume may skip and refuses
    # duplicate outputs; the workers get everything else, and replace the
    # results of unfinished inputs when resuming.
    driver = _phonara.BatchStep(params, **settings)
    jobs = _phonara.plan(inputs, output_dir, settings["snr"])
    # As phonara-sim: results that would replace one another, or replace an
    # input, refuse the whole list before anything runs or is recorded.
    refused = driver.refusal(jobs)
    if refused is not None:
        raise ValueError(refused)
    driver.prepare()
    worker_settings = dict(settings, force=force or resume, resume=False)

    results = [None] * len(jobs)
    todo = []
    for i, (job, duplicate) in enumerate(zip(jobs, _phonara.duplicates(jobs))):
        if duplicate:
            results[i] = driver.refuse_duplicate(job)
        elif resume and (row := driver.finished_row(job)) is not None:
            results[i] = row
        else:
            todo.append(i)
    if not todo:
        return results

    from distributed import Client, LocalCluster

    own_cluster = None
    if scheduler is None:
        own_cluster = LocalCluster(n_workers=n_workers, threads_per_worker=1, processes=True,
                                   host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                   worker_dashboard_address="127.0.0.1:0")
        client = Client(own_cluster)
    elif isinstance(scheduler, Client):
        client = scheduler
    else:
        client = Client(scheduler)
    try:
        futures = client.map(_run_job, [jobs[i] for i in todo], params=params, settings=worker_settings,
                             pure=False)
        for i, row in zip(todo, client.gather(futures)):
            results[i] = row
    finally:
        if client is not scheduler:
            client.close()
        if own_cluster is not None:
            own_cluster.close()
    return results
