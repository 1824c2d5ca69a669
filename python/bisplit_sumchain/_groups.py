"""What both problems' grouped calls share: the keys, numbered in one pass,
the threads to run on, and the result's keys, rows and frame. Every other
argument follows _common's rule, as for the one-instance calls."""

import importlib
import os
from typing import Any, Dict, NoReturn, Optional, Tuple

import numpy as np
import numpy.typing as npt

from . import _common

# More threads than this would cost more to start than they could save.
MOST_WORKERS = 1024


def workers(value: Any) -> int:
    """The threads to run on: by default as many as this process may use."""
    if value is None:
        try:
            return max(1, min(len(os.sched_getaffinity(0)), MOST_WORKERS))
        except AttributeError:  # no affinity on this system
            return max(1, min(os.cpu_count() or 1, MOST_WORKERS))
    count = _common.integer(value, "workers")
    if not 1 <= count <= MOST_WORKERS:
        raise ValueError(f"workers must be 1 to {MOST_WORKERS}, not {count}")
    return count


def pandas_module() -> Any:
    """pandas, when it is installed: optional, and only imported when used."""
    try:
        return importlib.import_module("pandas")
    except ImportError:
        return None


def keys_of(labels: Optional[npt.NDArray[Any]], unique: Optional[npt.NDArray[Any]]) -> npt.NDArray[Any]:
    """The groups' keys: the labels numbered here, or the core's own."""
    found = labels if labels is not None else unique
    assert found is not None, "the core gives the keys when no labels stand for them"
    return found


def _pandas_object(value: Any) -> bool:
    return type(value).__module__.split(".")[0] == "pandas"


def integer_array(value: Any, name: str) -> npt.NDArray[Any]:
    """``value`` as a NumPy array for the core, which judges its type and shape."""
    value = _common.unmasked(value, name)
    if _pandas_object(value):
        value = value.to_numpy()
    return value if isinstance(value, np.ndarray) else np.asarray(value)


def key_numbers(keys: Any) -> Tuple[npt.NDArray[Any], Optional[npt.NDArray[Any]]]:
    """The keys as the core groups them, and the labels they stand for.

    Integer keys go to the core as they are (it copies them), with no labels.
    Any other keys (strings, floats, dates, objects, bools) are numbered here
    in one pass, by equality, in order of first appearance: the core gets
    the numbers, and the labels are the keys of each number's first row. A
    missing key (None, NaN, NaT, pandas' NA) is refused.
    """
    keys = _common.unmasked(keys, "keys")
    pandas = _pandas_object(keys)
    array = keys.to_numpy() if pandas else keys if isinstance(keys, np.ndarray) else np.asarray(keys)
    if array.ndim != 1:
        raise ValueError(f"keys: an array of shape (m,), not {array.shape}")
    if array.dtype.kind in "iu":
        return array, None
    # Read once: what is numbered and what labels the groups is this copy.
    array = array.copy()
    pd = pandas_module()
    try:
        if pd is not None:
            numbers, _ = pd.factorize(array, sort=False)
            numbers = numbers.astype(np.int64, copy=False)
        else:
            seen: Dict[Any, int] = {}
            numbers = np.fromiter((seen.setdefault(key, len(seen)) for key in array.tolist()),
                                  dtype=np.int64, count=len(array))
    except TypeError as fault:
        raise TypeError(f"keys: every key must be hashable ({fault})") from fault
    missing = np.flatnonzero(numbers < 0)
    # The numbers come in order of first appearance: each first row is where
    # the greatest number so far grows.
    highest = np.maximum.accumulate(numbers) if len(numbers) else numbers
    first_rows = np.flatnonzero(np.diff(highest, prepend=-1) > 0)
    labels = array[first_rows]
    if len(missing) == 0 and pd is None:
        missing = first_rows[[label is None or label != label for label in labels.tolist()]]
    if len(missing) > 0:
        raise ValueError(f"keys: row {missing[0] + 1} has no key (None, NaN or NA)")
    return numbers, labels


class Groups:
    """What the results of both grouped calls share: the keys, the rows each
    instance was made of, a key's place, and the frame of the keys."""

    # The call that made it, named where a message says how to ask for more.
    call = ""

    def __init__(self, keys: npt.NDArray[Any], offsets: npt.NDArray[np.int64],
                 order: Optional[npt.NDArray[np.int64]]):
        self.keys = _common.frozen(keys)
        self._offsets = offsets
        self._order = order
        self._places: Optional[Dict[Any, int]] = None

    def __len__(self) -> int:
        return len(self.keys)

    def index(self, key: Any) -> int:
        """The place of ``key`` in ``keys``; KeyError for a key not given."""
        if self._places is None:
            self._places = {k: i for i, k in enumerate(self.keys.tolist())}
        try:
            return self._places[key.item() if isinstance(key, np.generic) else key]
        except (KeyError, TypeError):
            raise KeyError(key) from None

    def rows(self, i: int) -> npt.NDArray[np.int64]:
        """The rows instance ``i`` was made of, in order: its item j is row ``rows(i)[j]``."""
        if self._order is None:
            self._no_evidence("rows")
        k = _common.position(i, len(self), "instance")
        return _common.frozen(self._order[self._offsets[k]:self._offsets[k + 1]])

    def _no_evidence(self, what: str) -> NoReturn:
        raise ValueError(f"{what}: the evidence was not asked for ({self.call}(..., evidence=True))")

    def _frame(self, columns: Dict[str, Any]) -> Any:
        """The keys beside ``columns``, as a pandas DataFrame."""
        pd = pandas_module()
        if pd is None:
            raise ImportError("to_frame needs pandas (Debian's python3-pandas)")
        return pd.DataFrame({"key": self.keys, **columns})
