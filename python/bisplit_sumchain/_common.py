"""What both problems' modules share: the rule for arguments, the bounded
quoting of what a caller gave, certificates as the checkers take them.

The rule, as NumPy's own functions have it: an integer is what
``operator.index`` takes (int, a NumPy integer scalar, anything with
``__index__``), and a bool is no integer, alike for scalars and arrays; a
flag is a bool (``True``/``False`` or a NumPy bool); a masked array is
refused rather than read with its mask ignored. A wrong type raises
TypeError naming the public argument; an exception raised by the caller's
own ``__index__`` keeps its type, its message prefixed with the argument,
and is chained to the original.
"""

import json
import operator
import os
import reprlib
from typing import Any, NoReturn, Optional, Union

import numpy as np

Certificate = Union[bytes, bytearray, memoryview, str, "os.PathLike[str]", "dict[str, Any]"]

# What a message quotes of a caller's object, as the commands quote a token:
# printable ASCII, at most this many characters.
SHOWN_LENGTH = 64

_brief = reprlib.Repr()
_brief.maxlevel, _brief.maxtuple, _brief.maxlist, _brief.maxdict = 2, 4, 4, 4
_brief.maxstring, _brief.maxother, _brief.maxlong = SHOWN_LENGTH, SHOWN_LENGTH, SHOWN_LENGTH


def shown(value: Any, as_text: bool = False) -> str:
    """At most SHOWN_LENGTH printable ASCII characters that stand for ``value``:
    its repr, containers cut short; with ``as_text``, a str is itself."""
    try:
        if isinstance(value, int) and value.bit_length() > 4 * SHOWN_LENGTH:
            # Not printed at all: its digits alone would take time.
            text = f"<int of {value.bit_length()} bits>"
        else:
            text = value if as_text and isinstance(value, str) else _brief.repr(value)
    except Exception:  # a repr that fails
        text = f"<{type(value).__name__} object>"
    text = text[:4 * SHOWN_LENGTH]
    text = "".join(c if " " <= c <= "~" else "?" for c in text)
    return text if len(text) <= SHOWN_LENGTH else text[:SHOWN_LENGTH - 3] + "..."


def raise_renamed(fault: BaseException, name: str) -> NoReturn:
    """Raises the caller's own exception again, its message prefixed with the
    argument it came from, its type kept and the original chained to it."""
    try:
        renamed = type(fault)(f"{name}: {shown(str(fault), as_text=True)}")
    except Exception:
        raise fault from None
    raise renamed from fault


def integer(value: Any, name: str) -> int:
    """``value`` as operator.index takes it; a bool is refused."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name}: {value!r} is a bool, not an integer")
    if not hasattr(type(value), "__index__"):
        raise TypeError(f'{name}: "{shown(value, as_text=True)}" is not an integer')
    try:
        return operator.index(value)
    except Exception as fault:
        raise_renamed(fault, name)


def int64(value: Any, name: str) -> int:
    """An integer in the signed 64-bit range, or OverflowError as gen says it."""
    number = integer(value, name)
    if not -2 ** 63 <= number < 2 ** 63:
        raise OverflowError(f'{name}: "{shown(number)}" is not a 64-bit integer')
    return number


def optional_int64(value: Any, name: str) -> Optional[int]:
    return None if value is None else int64(value, name)


def seed(value: Any) -> int:
    """A seed of gen: an integer in 0..2^64-1."""
    number = integer(value, "seed")
    if not 0 <= number < 2 ** 64:
        raise OverflowError(f'seed: "{shown(number)}" is not an unsigned 64-bit integer')
    return number


def flag(value: Any, name: str) -> bool:
    """A bool, Python's or NumPy's; None or a str is no flag."""
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f'{name}: "{shown(value, as_text=True)}" is not a bool')
    return bool(value)


def base(value: Any) -> int:
    """The lowest vertex number, 0 or 1."""
    number = integer(value, "base")
    if number not in (0, 1):
        raise ValueError(f"base must be 0 or 1, not {shown(number)}")
    return number


def family(value: Any, known: "list[str]", problem: str) -> str:
    """The name of one of the `problem`'s instance families."""
    if not isinstance(value, str):
        raise TypeError(f'family: "{shown(value)}" is not a str')
    if value not in known:
        raise ValueError(f'unknown {problem} family "{shown(value, as_text=True)}"')
    return value


def unmasked(data: Any, name: str) -> Any:
    """``data`` itself, unless it is a masked array, whose mask would be lost."""
    if isinstance(data, np.ma.MaskedArray):
        raise TypeError(f"{name}: a masked array, whose mask would be ignored; "
                        "give its filled() or compressed() data")
    if isinstance(data, (str, bytes)):
        raise TypeError(f"{name}: a {type(data).__name__} is not a sequence of {name}")
    return data


def certificate_source(certificate: Any) -> Any:
    """Bytes to read, or the path, which is opened once the instance is judged."""
    if isinstance(certificate, (bytes, bytearray)):
        return certificate
    if isinstance(certificate, memoryview):
        return certificate if certificate.c_contiguous else certificate.tobytes()
    if isinstance(certificate, str):
        return certificate.encode("utf-8", "surrogatepass")
    if isinstance(certificate, os.PathLike):
        return certificate
    if isinstance(certificate, (dict, list)):
        # json.dumps separates as explain does: loads() of a certificate
        # dumps back to its very bytes, but for the line end.
        return (json.dumps(certificate) + "\n").encode()
    raise TypeError(
        "certificate: bytes, str, a path or a parsed certificate, not "
        + shown(type(certificate).__name__, as_text=True))
