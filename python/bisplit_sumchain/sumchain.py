"""The sum chain: the longest subsequence of the values whose neighbouring
elements sum to within [L, R], with one chain that has it.

Values come as a 1-D integer array of any integer dtype and layout, or as any
iterable of Python integers in the signed 64-bit range. Chain positions count
from 0, as indices into the values given; the certificate and every message
count from 1, as ``sumchain explain --json`` and ``sumchain check`` do.

Arguments follow NumPy's rule, as in :mod:`bisplit_sumchain.bisplit`: an
integer (a value, ``L``, ``R``, ``n``, ``seed``, ``min``, ``max``) is what
``operator.index`` takes, a bool is none; ``optimal`` is a bool; a masked
array and a str are refused as values. Results, verdicts and exceptions
pickle and copy, equal after the round trip.

>>> from bisplit_sumchain import sumchain
>>> c = sumchain.longest_chain([5, -3, 4, 1, -2], L=0, R=3)
>>> c.length, c.positions.tolist()
(4, [0, 1, 2, 4])
"""

import json
from typing import Any, List, NamedTuple, Optional, Tuple

import numpy as np
import numpy.typing as npt

from . import _common, _core
from ._common import Certificate, certificate_source
from .bisplit import _arguments_named, _frozen

__all__ = ["Chain", "Verdict", "Instance", "longest_chain", "check", "generate", "families"]


class Chain:
    """One longest chain, as ``longest_chain`` returns it.

    length
        the greatest chain length (0 exactly when there are no values).
    positions
        the chain's 0-based positions, increasing.
    certificate_bytes(), certificate()
        the certificate as ``sumchain explain --json`` writes it, and parsed.
    """

    def __init__(self, result: _core.ChainResult):
        self._result = result
        self.positions: npt.NDArray[np.int64] = _frozen(result.positions())

    def __reduce__(self) -> Tuple[Any, ...]:
        return _chain_of_state, (self._result.state(),)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Chain):
            return NotImplemented
        return self._result == other._result

    __hash__ = None  # type: ignore[assignment]

    @property
    def length(self) -> int:
        """The greatest chain length."""
        return len(self.positions)

    @property
    def n(self) -> int:
        """The number of values."""
        return self._result.n

    @property
    def L(self) -> int:  # noqa: N802 - the problem's name
        """The lower bound of a neighbouring sum."""
        return self._result.L

    @property
    def R(self) -> int:  # noqa: N802
        """The upper bound of a neighbouring sum."""
        return self._result.R

    def certificate_bytes(self) -> bytes:
        """The certificate, the very bytes ``sumchain explain --json`` writes."""
        return self._result.certificate_bytes()

    def certificate(self) -> Any:
        """The certificate as a Python object (``json.loads`` of its bytes)."""
        return json.loads(self.certificate_bytes())

    def __repr__(self) -> str:
        return f"<sumchain.Chain n={self.n} L={self.L} R={self.R} length={self.length}>"


class Verdict(NamedTuple):
    """What a valid certificate shows; ``line`` is ``sumchain check``'s line."""

    length: int
    greatest: bool

    @property
    def line(self) -> str:
        """The line ``sumchain check`` prints for this verdict, without its end."""
        if self.greatest:
            return f"valid: a chain of length {self.length}, the greatest"
        return (f"valid: a chain of length {self.length} "
                "(not checked to be the greatest; --optimal checks that)")

    def __str__(self) -> str:
        return self.line


class Instance(NamedTuple):
    """An instance of a family: the bounds and the int64 values."""

    L: int
    R: int
    values: npt.NDArray[np.int64]


def longest_chain(values: Any, L: int, R: int) -> Chain:  # noqa: N803
    """The greatest chain length of ``values`` under [L, R], with one chain.

    Raises ValueError when L - a or R - a leaves 64 bits for a value a
    ("value 3: L - value is outside the signed 64-bit range"), OverflowError
    for a number beyond 64 bits, TypeError for a value that is no integer.
    The array is read once, into a table of the call's own: a change to it
    by another thread or process during the call changes at most the
    instance that is answered or rejected.
    """
    return Chain(_core.longest_chain(_common.unmasked(values, "values"), L, R))


def check(values: Any, L: int, R: int, certificate: Certificate, *,  # noqa: N803
          optimal: bool = False) -> Verdict:
    """Verifies ``certificate`` against the instance, as ``sumchain check`` does.

    With ``optimal``, also that no chain is longer (``check --optimal``).
    The certificate as bytes, a str of JSON, a path or a parsed certificate.
    Raises CertificateError (a ValueError) with check's message; a path that
    cannot be read, the OSError ``open()`` raises, once the instance is judged.
    """
    values = _common.unmasked(values, "values")
    return Verdict(*_core.sumchain_check(values, L, R, certificate_source(certificate), _common.flag(optimal, "optimal")))


def _chain_of_state(state: Tuple[Any, ...]) -> Chain:
    return Chain(_core.chain_result(state))


def families() -> List[str]:
    """The names of the instance families, as ``sumchain gen`` takes them."""
    return list(_core.sumchain_families())


def generate(family: str, n: int, *, seed: int = 1, L: Optional[int] = None,  # noqa: N803
             R: Optional[int] = None, min: Optional[int] = None,  # noqa: A002
             max: Optional[int] = None) -> Instance:  # noqa: A002
    """The instance ``sumchain gen FAMILY --n N --seed S [--L X] ...`` writes.

    Raises ValueError for a request the family cannot satisfy, with gen's
    message.
    """
    name = _common.family(family, families(), "sumchain")
    count, chosen = _common.int64(n, "n"), _common.seed(seed)
    low_bound, high_bound = _common.optional_int64(L, "L"), _common.optional_int64(R, "R")
    least, most = _common.optional_int64(min, "min"), _common.optional_int64(max, "max")
    try:
        low, high, values = _core.sumchain_generate(name, count, low_bound, high_bound, least, most, chosen)
    except ValueError as fault:
        raise ValueError(_arguments_named(str(fault))) from None
    return Instance(low, high, values)
