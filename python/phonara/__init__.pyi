# SPDX-License-Identifier: GPL-3.0-or-later
# Type stub of the phonara module: what editors and type checkers see of its
# functions (implemented in Python over the compiled _phonara).

import os
from typing import Any, Final, Literal, Mapping, Optional, Union, overload

import numpy as np
import numpy.typing as npt

from . import batch as batch

__version__: Final[str]
WORKING_RATE: Final[int]
PARAM_KEYS: Final[list[str]]
MANIFEST_COLUMNS: Final[list[str]]
MAX_CHANNELS: Final[int]

_Path = Union[str, os.PathLike[str]]
_Number = Union[int, float, np.number[Any]]
_ParamsLike = Union["Params", Mapping[str, Any], None]
_Pattern = dict[str, Any]
_Output = npt.NDArray[np.float64]

class ClippingWarning(UserWarning): ...

class Params:
    def __init__(
        self,
        *,
        channels: Optional[int] = ...,
        rate: Optional[float] = ...,
        fMin: Optional[float] = ...,
        fMax: Optional[float] = ...,
        length_ci: Optional[float] = ...,
        n_chan_ci: Optional[int] = ...,
        n_inserted_ch: Optional[int] = ...,
        n_on: Optional[int] = ...,
        interact_decay: Optional[float] = ...,
        envelopeDetection: Optional[int] = ...,
        synchronization: Optional[float] = ...,
        eas: Optional[bool] = ...,
        cutoff_freq: Optional[float] = ...,
        freq_shift: Optional[bool] = ...,
    ) -> None: ...
    channels: int
    """The channels simulated (n_inserted_ch), 1 to 50; setting it sets n_chan_ci, n_inserted_ch and n_on."""
    rate: float
    """Stimulation rate per channel, pulses per second, 10 to 10000 (default 1800)."""
    fMin: float
    """Lower edge of the analysis range, Hz, 20 to 5000 (default 300)."""
    fMax: float
    """Upper edge of the analysis range, Hz, 500 to 10000, at least fMin (cutoff_freq with eas) (default 8500)."""
    length_ci: float
    """Length of the electrode array, mm, 1 to 30 (default 30)."""
    n_chan_ci: int
    """Electrodes of the array, 1 to 50 (default 12)."""
    n_inserted_ch: int
    """Electrodes inserted, the channels simulated, 1 to n_chan_ci (default 12)."""
    n_on: int
    """Channels stimulated per frame (n of n-of-m), 1 to n_inserted_ch (default 12)."""
    interact_decay: float
    """Decay length of the electrode interaction, mm, 0.0001 to 100 (default 2)."""
    envelopeDetection: int
    """0 Hilbert + FIR (default), 1 Rect-LP + IIR."""
    synchronization: float
    """0 noise carrier, 1 pulses at the envelope's peaks (default), 0 to 1."""
    eas: bool
    """Electro-acoustic stimulation (default False)."""
    cutoff_freq: float
    """Cut-off of the acoustic part with eas, Hz, 20 to 5000 (default 2000)."""
    freq_shift: bool
    """Synthesis bands moved to where the electrodes lie (default False)."""
    def copy(self) -> Params: ...
    def to_dict(self) -> dict[str, Union[float, int, bool]]: ...
    def par_text(self) -> bytes: ...

@overload
def simulate(
    samples: npt.ArrayLike,
    rate: _Number,
    params: _ParamsLike = ...,
    seed: Optional[int] = ...,
    noise: Literal["frozen", "fresh-array"] = ...,
    pattern: Literal[False] = ...,
    *,
    layout: Literal["frames_first", "channels_first"] = ...,
    output_rate: Optional[_Number] = ...,
    map: Optional[Map] = ...,
    ears: Union[None, str, "os.PathLike[str]", dict[str, Any]] = ...,
) -> tuple[_Output, int]: ...
@overload
def simulate(
    samples: npt.ArrayLike,
    rate: _Number,
    params: _ParamsLike = ...,
    seed: Optional[int] = ...,
    noise: Literal["frozen", "fresh-array"] = ...,
    *,
    pattern: Literal[True],
    layout: Literal["frames_first", "channels_first"] = ...,
    output_rate: Optional[_Number] = ...,
    map: Optional[Map] = ...,
) -> tuple[_Output, int, _Pattern]: ...
@overload
def simulate_file(
    path: _Path,
    params: _ParamsLike = ...,
    seed: Optional[int] = ...,
    noise: Literal["frozen", "fresh"] = ...,
    pattern: Literal[False] = ...,
    *,
    output_rate: Optional[_Number] = ...,
    map: Optional[Map] = ...,
) -> tuple[_Output, int]: ...
@overload
def simulate_file(
    path: _Path,
    params: _ParamsLike = ...,
    seed: Optional[int] = ...,
    noise: Literal["frozen", "fresh"] = ...,
    *,
    pattern: Literal[True],
    output_rate: Optional[_Number] = ...,
    map: Optional[Map] = ...,
) -> tuple[_Output, int, _Pattern]: ...
class Map:
    """A given person's implant: electrode array, insertion, place map, frequency table
    and switched-off electrodes (see help(phonara.Map))."""
    @staticmethod
    def from_file(path: _Path) -> Map: ...
    @staticmethod
    def from_dict(d: Mapping[str, Any]) -> Map: ...
    @staticmethod
    def preset(name: str, params: _ParamsLike = ...) -> Map: ...
    @staticmethod
    def presets() -> list[str]: ...
    def to_dict(self) -> dict[str, Any]: ...
    def save(self, path: _Path) -> None: ...

def place_frequencies(map: Map) -> npt.NDArray[np.float64]: ...
def mix(
    speech: npt.ArrayLike,
    noise: npt.ArrayLike,
    snr_db: float,
    rate: _Number,
    seed: int = ...,
    noise_rate: Optional[_Number] = ...,
    *,
    with_offset: bool = ...,
) -> Any: ...
def speech_shaped_noise(source: npt.ArrayLike, rate: _Number, length: int, seed: int = ...) -> npt.NDArray[np.float64]: ...
def output_delay(params: _ParamsLike = ...) -> float: ...
def band_edges(params: _ParamsLike = ...) -> dict[str, npt.NDArray[np.float64]]: ...
def describe(params: _ParamsLike = ..., map: Optional[Map] = ..., seed: Optional[int] = ..., language: str = ...,
             noise: str = ..., ears: Union[None, str, "os.PathLike[str]", dict[str, Any]] = ...) -> str: ...
def load(path: _Path) -> tuple[_Output, int]: ...
def save(path: _Path, output: npt.ArrayLike, params: _ParamsLike = ...) -> None: ...
def read_par(path: _Path) -> Params: ...
def write_par(path: _Path, params: _ParamsLike) -> None: ...
def file_seed(base_seed: int, sha256: str) -> int: ...
def sha256_file(path: _Path) -> str: ...
