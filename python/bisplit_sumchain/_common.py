"""What both problems' modules share: certificates as the checkers take them."""

import json
import os
from typing import Any, Union

Certificate = Union[bytes, bytearray, memoryview, str, "os.PathLike[str]", dict, list]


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
        "certificate: bytes, str, a path or a parsed certificate, not " + type(certificate).__name__)
