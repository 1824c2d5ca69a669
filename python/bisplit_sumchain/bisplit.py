"""The bipartite block split: the edges, in order, cut greedily into the
fewest blocks whose graphs are bipartite, with the evidence for it.

Edges come as an (m, 2) integer array of any integer dtype and layout (vertex
numbers from 1 as in the instance files, or from 0 with ``base=0``), as any
iterable of pairs of integers, or, with ``labels=True``, as any iterable of
pairs of hashable labels (strings, tuples, ...), numbered 1, 2, ... in order
of first mention. ``n`` is the number of vertices; by default the highest
vertex number (or the number of labels).

Edge positions in the results count from 0, as indices into the edges given;
vertices are in the caller's numbering, or labels. The certificate and every
message count from 1, as ``bisplit explain --json`` and ``bisplit check`` do.

>>> from bisplit_sumchain import bisplit
>>> s = bisplit.split([(1, 2), (2, 3), (3, 1), (3, 4)])
>>> s.answer, s.starts.tolist(), s.stops.tolist()
(2, [0, 2], [2, 4])
"""

from functools import cached_property
import json
from typing import Any, Dict, Iterable, Iterator, List, NamedTuple, Optional, Tuple

import numpy as np
from numpy.typing import NDArray

from . import _core
from ._common import Certificate, certificate_source

__all__ = ["Split", "Verdict", "Instance", "split", "check", "generate", "families"]


class Split:
    """The split of an instance with its evidence, as ``split`` returns it.

    answer
        the fewest blocks, or None when a loop (u, u) leaves no split at all;
        0 for no edges.
    starts, stops
        block b holds the edges ``starts[b] .. stops[b] - 1`` (0-based, so
        ``edges[starts[b]:stops[b]]``).
    loops
        the positions of the loops; not empty exactly when answer is None.
    colouring(b)
        block b's two-colouring: (vertices, colours), the vertices it names in
        order of first mention and a colour 0 or 1 for each, the two ends of
        every edge of the block apart.
    cycle(t)
        the odd closed walk that forces cut t, the cut before edge
        ``starts[t + 1]``: (vertices, edges), edge ``edges[i]`` joining
        ``vertices[i]`` and ``vertices[(i + 1) % k]``, over edges from
        ``starts[t]`` to the cut edge, which no bipartite block holds.
    certificate_bytes(), certificate()
        the certificate as ``bisplit explain --json`` writes it, and parsed.
    """

    def __init__(self, result: Any, labels: Optional[List[Any]]):
        self._result = result
        self._labels = labels

    @property
    def n(self) -> int:
        """The number of vertices (with labels, the number of labels)."""
        return self._result.n

    @property
    def m(self) -> int:
        """The number of edges."""
        return self._result.m

    @property
    def answer(self) -> Optional[int]:
        """The fewest blocks, None when a loop leaves no split, 0 for no edges."""
        return self._result.answer

    @cached_property
    def loops(self) -> np.ndarray:
        """The 0-based positions of the loops (u, u), in order."""
        return _frozen(self._result.loops())

    @cached_property
    def starts(self) -> np.ndarray:
        """The 0-based position of each block's first edge."""
        return _frozen(self._result.starts())

    @cached_property
    def stops(self) -> np.ndarray:
        """One past the 0-based position of each block's last edge."""
        return _frozen(self._result.stops())

    @cached_property
    def cuts(self) -> np.ndarray:
        """The 0-based position of each cut edge, the first of the next block."""
        return self.starts[1:]

    @cached_property
    def labels(self) -> Optional[np.ndarray]:
        """With labels, vertex v's label is ``labels[v - 1]``; else None."""
        if self._labels is None:
            return None
        return _frozen(np.fromiter(self._labels, dtype=object, count=len(self._labels)))

    @cached_property
    def colouring_offsets(self) -> np.ndarray:
        """Block b's colouring is ``coloured[o[b]:o[b + 1]]``, ``colours`` alike."""
        return _frozen(self._result.colouring_offsets())

    @cached_property
    def coloured(self) -> np.ndarray:
        """The vertices of every block's colouring, one block after another."""
        return self._vertices(self._result.coloured())

    @cached_property
    def colours(self) -> np.ndarray:
        """The colour (0 or 1, uint8) of each entry of ``coloured``."""
        return _frozen(self._result.colours())

    @cached_property
    def cycle_offsets(self) -> np.ndarray:
        """Cut t's walk is ``cycle_vertices[o[t]:o[t + 1]]``, ``cycle_edges`` alike."""
        return _frozen(self._result.cut_offsets())

    @cached_property
    def cycle_vertices(self) -> np.ndarray:
        """The vertices of every cut's odd closed walk, one after another."""
        return self._vertices(self._result.cut_vertices())

    @cached_property
    def cycle_edges(self) -> np.ndarray:
        """The 0-based edge positions of every cut's walk, one after another."""
        return _frozen(self._result.cut_edges())

    def colouring(self, block: int) -> Tuple[np.ndarray, np.ndarray]:
        """Block ``block``'s vertices, in order of first mention, and their colours."""
        o = self.colouring_offsets
        b = _index(block, len(o) - 1, "block")
        return self.coloured[o[b]:o[b + 1]], self.colours[o[b]:o[b + 1]]

    def cycle(self, cut: int) -> Tuple[np.ndarray, np.ndarray]:
        """The odd closed walk that forces cut ``cut``: its vertices and edges."""
        o = self.cycle_offsets
        t = _index(cut, len(o) - 1, "cut")
        return self.cycle_vertices[o[t]:o[t + 1]], self.cycle_edges[o[t]:o[t + 1]]

    def certificate_bytes(self) -> bytes:
        """The certificate, the very bytes ``bisplit explain --json`` writes."""
        return self._result.certificate_bytes()

    def certificate(self) -> dict:
        """The certificate as a Python object (``json.loads`` of its bytes)."""
        return json.loads(self.certificate_bytes())

    def _vertices(self, numbers: np.ndarray) -> np.ndarray:
        if self._labels is None:
            return _frozen(numbers)
        return _frozen(self.labels[numbers - 1])

    def __repr__(self) -> str:
        what = "no split" if self.answer is None else f"answer={self.answer}"
        return f"<bisplit.Split n={self.n} m={self.m} {what}>"


class Verdict(NamedTuple):
    """What a valid certificate shows; ``line`` is ``bisplit check``'s line."""

    loops: int
    blocks: int
    cuts: int

    @property
    def line(self) -> str:
        """The line ``bisplit check`` prints for this verdict, without its end."""
        if self.loops > 0:
            return f"valid: no split exists; every loop is named ({self.loops} loop{_s(self.loops)})"
        if self.blocks == 0:
            return "valid: 0 blocks (no edges)"
        return (f"valid: {self.blocks} block{_s(self.blocks)}, the fewest "
                f"({self.cuts} forced cut{_s(self.cuts)})")

    def __str__(self) -> str:
        return self.line


class Instance(NamedTuple):
    """An instance of a family: n and the (m, 2) int32 edges, vertices from 1."""

    n: int
    edges: np.ndarray


def split(edges: Any, n: Optional[int] = None, *, base: int = 1, labels: bool = False) -> Split:
    """The fewest bipartite blocks of ``edges``, in order, with the evidence.

    ``edges``: an (m, 2) integer array (any integer dtype, any strides), any
    iterable of integer pairs, or with ``labels=True`` of label pairs.
    ``n``: the number of vertices, by default the highest vertex (with
    ``base=0``, one more). ``base``: the lowest vertex number, 1 or 0.

    Raises ValueError for a vertex outside the vertices ("edge 3: vertex 9 is
    outside 1..5") or a wrong shape, OverflowError for a number beyond 32
    bits, TypeError for a value that is no integer or a pair that is no pair.
    An int32 C-ordered array with ``base=0`` is read in place: it must not be
    changed by another thread during the call.
    """
    result, names = _core.split(edges, n, base, labels)
    return Split(result, names)


def check(edges: Any, certificate: Certificate, n: Optional[int] = None, *, base: int = 1,
          labels: bool = False) -> Verdict:
    """Verifies ``certificate`` against the instance, as ``bisplit check`` does.

    The instance is given as to ``split``; the certificate as bytes, a str of
    JSON, a path (os.PathLike) or a parsed certificate (dict). Returns the
    verdict (``str(verdict)`` is check's "valid: ..." line); raises
    CertificateError (a ValueError) with check's message, e.g. "certificate,
    line 1, column 9: ...", for a certificate that is wrong.
    """
    return Verdict(*_core.bisplit_check(edges, n, base, labels, certificate_source(certificate)))


def families() -> List[str]:
    """The names of the instance families, as ``bisplit gen`` takes them."""
    return list(_core.bisplit_families())


def generate(family: str, n: int, m: Optional[int] = None, *, seed: int = 1) -> Instance:
    """The instance ``bisplit gen FAMILY --n N [--m M] --seed S`` writes.

    Raises ValueError for a request the family cannot satisfy, with gen's
    message.
    """
    _seed(seed)
    return Instance(*_core.bisplit_generate(family, _int64(n, "n"), None if m is None else _int64(m, "m"), seed))


def _seed(seed: Any) -> None:
    if not isinstance(seed, int) or isinstance(seed, bool):
        raise TypeError(f"seed: {seed!r} is not an integer")
    if not 0 <= seed < 2 ** 64:
        raise OverflowError(f'seed: "{seed}" is not an unsigned 64-bit integer')


def _int64(value: Any, name: str) -> int:
    try:
        value = value.__index__()
    except AttributeError:
        raise TypeError(f'{name}: "{value}" is not an integer') from None
    if not -2 ** 63 <= value < 2 ** 63:
        raise OverflowError(f'{name}: "{value}" is not a 64-bit integer')
    return value


def _index(i: Any, count: int, name: str) -> int:
    i = i.__index__()
    if not -count <= i < count:
        raise IndexError(f"{name} {i} out of range: there are {count}")
    return i % count


def _frozen(array: np.ndarray) -> np.ndarray:
    array.flags.writeable = False
    return array


def _s(count: int) -> str:
    return "" if count == 1 else "s"


# ---------------------------------------------------------------------------
# The split as a stream

class Block:
    """A block the stream split has closed, as ``Splitter.push`` returns it.

    start, stop
        the block holds the edges ``start .. stop - 1``, 0-based positions in
        the whole stream (as ``split``'s ``starts`` and ``stops``).
    cut
        the position of the edge that cut it, ``stop``; None for the last
        block, which the end of the stream closed.
    colouring()
        (vertices, colours): the vertices the block names, in order of first
        mention, and a colour 0 or 1 for each, the two ends of every edge of
        the block apart.
    cycle()
        (vertices, edges): the odd closed walk over the block and the cut
        edge that forced the cut, edge ``edges[i]`` joining ``vertices[i]``
        and ``vertices[(i + 1) % k]``, its last edge the cut edge; None for
        the last block.

    Blocks compare equal when all of this is equal; they pickle and copy.
    """

    __slots__ = ("start", "stop", "_vertices", "_colours", "_cycle_vertices", "_cycle_edges")

    start: int
    stop: int

    def __init__(self, start: int, stop: int, vertices: NDArray[Any], colours: NDArray[Any],
                 cycle_vertices: Optional[NDArray[Any]], cycle_edges: Optional[NDArray[Any]]):
        self.start = start
        self.stop = stop
        self._vertices = _frozen(vertices)
        self._colours = _frozen(colours)
        self._cycle_vertices = None if cycle_vertices is None else _frozen(cycle_vertices)
        self._cycle_edges = None if cycle_edges is None else _frozen(cycle_edges)

    @property
    def cut(self) -> Optional[int]:
        """The 0-based position of the cut edge, or None for the last block."""
        return None if self._cycle_edges is None else self.stop

    def colouring(self) -> Tuple[NDArray[Any], NDArray[Any]]:
        """The block's vertices, in order of first mention, and their colours."""
        return self._vertices, self._colours

    def cycle(self) -> Optional[Tuple[NDArray[Any], NDArray[Any]]]:
        """The odd closed walk that forced the cut: its vertices and edges."""
        if self._cycle_vertices is None or self._cycle_edges is None:
            return None
        return self._cycle_vertices, self._cycle_edges

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Block):
            return NotImplemented
        return (self.start == other.start and self.stop == other.stop
                and _same(self._vertices, other._vertices) and _same(self._colours, other._colours)
                and _same(self._cycle_vertices, other._cycle_vertices)
                and _same(self._cycle_edges, other._cycle_edges))

    __hash__ = None  # type: ignore[assignment]

    def __reduce__(self) -> Tuple[Any, Tuple[Any, ...]]:
        return (Block, (self.start, self.stop, self._vertices, self._colours, self._cycle_vertices,
                        self._cycle_edges))

    def __repr__(self) -> str:
        end = "last" if self.cut is None else f"cut={self.cut}"
        return f"<bisplit.Block start={self.start} stop={self.stop} {end}>"


class Splitter:
    """The greedy split as a stream: edges pushed in pieces, blocks as they close.

    ``Splitter(n)`` takes vertices 1..n (0..n-1 with ``base=0``); with
    ``labels=True``, pairs of any hashable labels, numbered as they first
    appear, at most n of them. ``push(edges)`` takes the next edges, in any
    form ``split`` takes, and returns the blocks they closed (a block closes
    when the edge that cuts it is pushed); ``finish()`` ends the stream and
    returns the last block (None without edges, or after a loop). The blocks
    are ``split``'s for all the edges pushed, whatever the pieces.

    Memory O(n), whatever the number of edges: nothing of a closed block is
    kept; for n beyond 2^24 the tables grow with the vertices named instead.
    Given ``m``, the most edges the stream will hold, a stream over n far
    beyond m holds O(m).

    A loop (u, u) leaves the stream without any split: the open block is
    dropped, no block closes from then on, and ``loops`` lists the loops;
    the blocks returned before stay true (each bipartite, each cut forced).

    A piece is read from the caller's memory once and judged whole before
    any of it is used: a rejected piece (ValueError "edge 7: vertex 9 is
    outside 1..5", counted over the whole stream; OverflowError; TypeError)
    leaves the stream as it was. After ``finish()``, ``push`` and ``finish``
    raise ValueError.

    >>> s = Splitter(3)
    >>> [(b.start, b.stop) for b in s.push([(1, 2), (2, 3), (3, 1), (1, 2)])]
    [(0, 2)]
    >>> last = s.finish(); (last.start, last.stop, last.cut)
    (2, 4, None)
    """

    def __init__(self, n: int, base: int = 1, labels: bool = False, *, m: Optional[int] = None):
        count = _int64(n, "n")
        if not -2 ** 31 <= count < 2 ** 31:
            raise OverflowError(f'n: "{count}" is not a 32-bit integer')
        most = None if m is None else _int64(m, "m")
        self._labelled = bool(labels)
        self._numbers: Dict[Any, int] = {}
        self._labels: List[Any] = []
        self._core = _core.StreamSplitter(count, 0 if self._labelled else base, most)

    @property
    def n(self) -> int:
        """The number of vertices (with labels, the most labels)."""
        return self._core.n

    @property
    def pushed(self) -> int:
        """The number of edges pushed so far."""
        return self._core.pushed

    @property
    def blocks(self) -> int:
        """The number of blocks returned so far."""
        return self._core.blocks

    @property
    def looped(self) -> bool:
        """Whether a loop has been pushed: then the stream has no split."""
        return self._core.looped

    @property
    def loops(self) -> NDArray[Any]:
        """The 0-based positions of the loops pushed so far."""
        return _frozen(self._core.loops())

    @property
    def labels(self) -> Optional[List[Any]]:
        """With labels, the labels in the order they first appeared; else None."""
        return list(self._labels) if self._labelled else None

    def push(self, edges: Any) -> List[Block]:
        """The next edges of the stream; returns the blocks they closed, in order."""
        if not self._labelled:
            return [self._block(t) for t in self._core.push(edges)]
        fresh: Dict[Any, int] = {}
        numbered: List[Tuple[int, int]] = []
        for k, pair in enumerate(edges):
            position = self.pushed + k + 1
            try:
                u, v = pair
            except (TypeError, ValueError):
                raise TypeError(f"edge {position}: {pair!r} is not a pair of vertices") from None
            numbered.append((self._number(u, fresh, position), self._number(v, fresh, position)))
        closed = self._core.push(np.array(numbered, dtype=np.int64).reshape(-1, 2))
        for label, number in fresh.items():
            self._numbers[label] = number
            self._labels.append(label)
        return [self._block(t) for t in closed]

    def finish(self) -> Optional[Block]:
        """Ends the stream; the last block, or None without edges or after a loop."""
        last = self._core.finish()
        return None if last is None else self._block(last)

    def _number(self, label: Any, fresh: Dict[Any, int], position: int) -> int:
        try:
            known = self._numbers.get(label)
        except TypeError as unhashable:
            raise TypeError(f"edge {position}: {unhashable}") from unhashable
        if known is not None:
            return int(known)
        if label not in fresh:
            number = len(self._labels) + len(fresh)
            if number >= self.n:
                raise ValueError(f"edge {position}: label {label!r} is one more than the {self.n} vertices")
            fresh[label] = number
        return int(fresh[label])

    def _block(self, t: Tuple[Any, ...]) -> Block:
        start, stop, vertices, colours, cycle_vertices, cycle_edges = t
        if self._labelled:
            vertices = self._named(vertices)
            cycle_vertices = None if cycle_vertices is None else self._named(cycle_vertices)
        return Block(start, stop, vertices, colours, cycle_vertices, cycle_edges)

    def _named(self, numbers: NDArray[Any]) -> NDArray[Any]:
        out = np.empty(len(numbers), dtype=object)
        for j, i in enumerate(numbers.tolist()):
            out[j] = self._labels[i]
        return out

    def __repr__(self) -> str:
        return f"<bisplit.Splitter n={self.n} pushed={self.pushed} blocks={self.blocks}>"


def split_stream(chunks: Iterable[Any], n: int, *, base: int = 1, labels: bool = False,
                 m: Optional[int] = None) -> Iterator[Block]:
    """The blocks of the edges in ``chunks``, each as soon as it closes.

    ``chunks``: any iterable of edge pieces, each as ``Splitter.push`` takes
    it (arrays, iterables of pairs); the other arguments as ``Splitter``'s.
    The last block comes when ``chunks`` ends. After a loop no more blocks
    come (the stream has no split); the ones before stay true.

    >>> [(b.start, b.stop) for b in split_stream([[(1, 2), (2, 3)], [(3, 1)]], 3)]
    [(0, 2), (2, 3)]
    """
    splitter = Splitter(n, base, labels, m=m)
    for chunk in chunks:
        yield from splitter.push(chunk)
    last = splitter.finish()
    if last is not None:
        yield last


def _same(a: Optional[NDArray[Any]], b: Optional[NDArray[Any]]) -> bool:
    if a is None or b is None:
        return a is None and b is None
    return a.dtype == b.dtype and bool(np.array_equal(a, b))


__all__ += ["Block", "Splitter", "split_stream"]
