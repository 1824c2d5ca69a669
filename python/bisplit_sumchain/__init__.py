"""The certified cores of bisplit and sumchain, on NumPy arrays.

Two problems, one submodule each:

- :mod:`bisplit_sumchain.bisplit`: the bipartite block split. ``split(edges)``
  cuts the edges, in order, into the fewest blocks whose graphs are bipartite,
  with the evidence (each block's two-colouring, each cut's odd cycle);
  ``check`` verifies a certificate as ``bisplit check`` does; ``generate``
  makes the instances of ``bisplit gen``.
- :mod:`bisplit_sumchain.sumchain`: the sum chain. ``longest_chain(values, L,
  R)`` gives the greatest length of a subsequence whose neighbours sum to
  within [L, R] and one such chain; ``check`` and ``generate`` as above.

Certificates are those of ``explain --json``, byte for byte. A rejected
instance raises ValueError, OverflowError or TypeError with the message the
command gives for the same instance in a file; a rejected certificate raises
:class:`CertificateError`, a ValueError.
"""

from ._core import CertificateError
from . import bisplit, sumchain

__all__ = ["CertificateError", "bisplit", "sumchain", "__version__"]
__version__ = "2.3.0"
