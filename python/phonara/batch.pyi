# SPDX-License-Identifier: GPL-3.0-or-later
# Type stub of phonara.batch.

import os
from typing import Any, Iterable, Literal, Mapping, Optional, Union

from . import Params

_Path = Union[str, os.PathLike[str]]

def run(
    inputs: Union[_Path, Iterable[_Path]],
    output_dir: Optional[_Path],
    params: Union[Params, Mapping[str, Any], None] = ...,
    seed: Optional[int] = ...,
    noise: Literal["frozen", "fresh"] = ...,
    scheduler: Any = ...,
    manifest: Optional[_Path] = ...,
    *,
    force: bool = ...,
    resume: bool = ...,
    n_workers: Optional[int] = ...,
    score: bool = ...,
    reference: Optional[_Path] = ...,
    reference_dir: Optional[_Path] = ...,
    noise_file: Optional[_Path] = ...,
    speech_noise: bool = ...,
    snr: Union[float, Iterable[float], None] = ...,
    ears: Optional[_Path] = ...,
) -> list[dict[str, Any]]: ...
