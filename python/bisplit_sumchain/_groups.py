"""What both problems' grouped calls share: the keys, numbered in one pass,
and the arguments, judged as NumPy's own functions judge them."""

import importlib
import operator
import os
from typing import Any, Dict, Optional, Tuple

import numpy as np
import numpy.typing as npt

# More threads than this would cost more to start than they could save.
MOST_WORKERS = 1024


def shown(value: Any) -> str:
    """``value`` for a message: its str, printable ASCII, at most 64 characters."""
    try:
        text = str(value)
    except Exception:  # noqa: BLE001 - a message must not fail
        text = "<" + type(value).__name__ + ">"
    text = "".join(c if " " <= c <= "~" else "?" for c in text[:65])
    return text if len(text) <= 64 else text[:61] + "..."


def integer(value: Any, name: str) -> int:
    """``value`` through operator.index, a bool refused: TypeError naming ``name``."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name}: a bool ({value}) is not taken for an integer")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f'{name}: "{shown(value)}" is not an integer') from None


def vertex_count(n: Any) -> Optional[int]:
    if n is None:
        return None
    count = integer(n, "n")
    if count < 0:
        raise ValueError(f"n is negative ({count})")
    if count > 2 ** 31 - 1:
        raise OverflowError(f'n: "{count}" is not a 32-bit integer')
    return count


def base(value: Any) -> int:
    lowest = integer(value, "base")
    if lowest not in (0, 1):
        raise ValueError(f"base must be 0 or 1, not {lowest}")
    return lowest


def bound(value: Any, name: str) -> int:
    number = integer(value, name)
    if not -2 ** 63 <= number < 2 ** 63:
        raise OverflowError(f'{name}: "{number}" is not a 64-bit integer')
    return number


def flag(value: Any, name: str) -> bool:
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f'{name}: True or False, not "{shown(value)}"')
    return bool(value)


def workers(value: Any) -> int:
    """The threads to run on: by default as many as this process may use."""
    if value is None:
        try:
            return max(1, min(len(os.sched_getaffinity(0)), MOST_WORKERS))
        except AttributeError:  # no affinity on this system
            return max(1, min(os.cpu_count() or 1, MOST_WORKERS))
    count = integer(value, "workers")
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
    if isinstance(value, np.ma.MaskedArray):
        raise TypeError(f"{name}: a masked array is not taken; fill it or drop the masked rows first")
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
    if isinstance(keys, np.ma.MaskedArray):
        raise TypeError("keys: a masked array is not taken; fill it or drop the masked rows first")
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
