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

Arguments follow NumPy's rule: an integer (a vertex, ``n``, ``base``, ``m``,
``seed``, a block or cut number) is what ``operator.index`` takes, and a
bool is no integer, in an array or alone; ``labels`` is a bool; a masked
array is refused. A wrong type raises TypeError naming the argument; an
exception from the caller's own ``__index__``, ``__hash__`` or ``__eq__``
keeps its type, chained to the original. A message quotes at most 64
printable characters of what it names. Results, verdicts and exceptions
pickle and copy, equal after the round trip.

>>> from bisplit_sumchain import bisplit
>>> s = bisplit.split([(1, 2), (2, 3), (3, 1), (3, 4)])
>>> s.answer, s.starts.tolist(), s.stops.tolist()
(2, [0, 2], [2, 4])
"""

from functools import cached_property
import json
import re
from typing import Any, Dict, Iterable, Iterator, List, NamedTuple, Optional, Tuple

import numpy as np
import numpy.typing as npt

from . import _common, _core, _groups
from ._common import Certificate, certificate_source
from ._common import frozen as _frozen
from ._common import position as _index

Int64Array = npt.NDArray[np.int64]

__all__ = ["Split", "Verdict", "Instance", "split", "check", "generate", "families", "SplitGroups", "split_groups"]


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
    evidence
        False for ``split(..., evidence=False)``, which has the answer, the
        blocks and the loops alone.
    """

    def __init__(self, result: _core.SplitResult, labels: Optional[List[Any]]):
        self._result = result
        self._labels = labels

    def __reduce__(self) -> Tuple[Any, ...]:
        # The result's tables and the labels; the arrays are made again.
        return _split_of_state, (self._result.state(), self._labels)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Split):
            return NotImplemented
        return self._result == other._result and self._labels == other._labels

    __hash__ = None  # type: ignore[assignment]

    @property
    def n(self) -> int:
        """The number of vertices (with labels, the number of labels)."""
        return self._result.n

    @property
    def m(self) -> int:
        """The number of edges."""
        return self._result.m

    @property
    def evidence(self) -> bool:
        """Whether the colourings, walks and certificate were computed."""
        return self._result.evidence

    @property
    def answer(self) -> Optional[int]:
        """The fewest blocks, None when a loop leaves no split, 0 for no edges."""
        return self._result.answer

    @cached_property
    def loops(self) -> Int64Array:
        """The 0-based positions of the loops (u, u), in order."""
        return _frozen(self._result.loops())

    @cached_property
    def starts(self) -> Int64Array:
        """The 0-based position of each block's first edge."""
        return _frozen(self._result.starts())

    @cached_property
    def stops(self) -> Int64Array:
        """One past the 0-based position of each block's last edge."""
        return _frozen(self._result.stops())

    @cached_property
    def cuts(self) -> Int64Array:
        """The 0-based position of each cut edge, the first of the next block."""
        return self.starts[1:]

    @cached_property
    def labels(self) -> Optional[npt.NDArray[np.object_]]:
        """With labels, vertex v's label is ``labels[v - 1]``; else None."""
        if self._labels is None:
            return None
        return _frozen(np.fromiter(self._labels, dtype=object, count=len(self._labels)))

    @cached_property
    def colouring_offsets(self) -> Int64Array:
        """Block b's colouring is ``coloured[o[b]:o[b + 1]]``, ``colours`` alike."""
        return _frozen(self._result.colouring_offsets())

    @cached_property
    def coloured(self) -> npt.NDArray[Any]:
        """The vertices of every block's colouring, one block after another."""
        return self._vertices(self._result.coloured())

    @cached_property
    def colours(self) -> npt.NDArray[np.uint8]:
        """The colour (0 or 1, uint8) of each entry of ``coloured``."""
        return _frozen(self._result.colours())

    @cached_property
    def cycle_offsets(self) -> Int64Array:
        """Cut t's walk is ``cycle_vertices[o[t]:o[t + 1]]``, ``cycle_edges`` alike."""
        return _frozen(self._result.cut_offsets())

    @cached_property
    def cycle_vertices(self) -> npt.NDArray[Any]:
        """The vertices of every cut's odd closed walk, one after another."""
        return self._vertices(self._result.cut_vertices())

    @cached_property
    def cycle_edges(self) -> Int64Array:
        """The 0-based edge positions of every cut's walk, one after another."""
        return _frozen(self._result.cut_edges())

    def colouring(self, block: int) -> Tuple[npt.NDArray[Any], npt.NDArray[np.uint8]]:
        """Block ``block``'s vertices, in order of first mention, and their colours."""
        o = self.colouring_offsets
        b = _index(block, len(o) - 1, "block")
        return self.coloured[o[b]:o[b + 1]], self.colours[o[b]:o[b + 1]]

    def cycle(self, cut: int) -> Tuple[npt.NDArray[Any], Int64Array]:
        """The odd closed walk that forces cut ``cut``: its vertices and edges."""
        o = self.cycle_offsets
        t = _index(cut, len(o) - 1, "cut")
        return self.cycle_vertices[o[t]:o[t + 1]], self.cycle_edges[o[t]:o[t + 1]]

    def certificate_bytes(self) -> bytes:
        """The certificate, the very bytes ``bisplit explain --json`` writes."""
        return self._result.certificate_bytes()

    def certificate(self) -> Any:
        """The certificate as a Python object (``json.loads`` of its bytes)."""
        return json.loads(self.certificate_bytes())

    def _vertices(self, numbers: Int64Array) -> npt.NDArray[Any]:
        labels = self.labels
        if labels is None:
            return _frozen(numbers)
        return _frozen(labels[numbers - 1])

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
    edges: npt.NDArray[np.int32]


def split(edges: Any, n: Optional[int] = None, *, base: int = 1, labels: bool = False,
          evidence: bool = True) -> Split:
    """The fewest bipartite blocks of ``edges``, in order, with the evidence.

    ``edges``: an (m, 2) integer array (any integer dtype, any strides), any
    iterable of integer pairs, or with ``labels=True`` of label pairs.
    ``n``: the number of vertices, by default the highest vertex (with
    ``base=0``, one more). ``base``: the lowest vertex number, 1 or 0.
    ``evidence``: with False, only the answer, the blocks and the loops are
    computed, at about half the cost; the colourings, walks and certificate
    then raise ValueError.

    Raises ValueError for a vertex outside the vertices ("edge 3: vertex 9 is
    outside 1..5") or a wrong shape, OverflowError for a number beyond 32
    bits, TypeError for a value that is no integer or a pair that is no pair.
    The array is read once, into a table of the call's own: a change to it
    by another thread or process during the call changes at most the
    instance that is answered or rejected.
    """
    result, names = _core.split(_common.unmasked(edges, "edges"), n, _common.base(base),
                                _common.flag(labels, "labels"), _common.flag(evidence, "evidence"))
    return Split(result, names)


def check(edges: Any, certificate: Certificate, n: Optional[int] = None, *, base: int = 1,
          labels: bool = False) -> Verdict:
    """Verifies ``certificate`` against the instance, as ``bisplit check`` does.

    The instance is given as to ``split``; the certificate as bytes, a str of
    JSON, a path (os.PathLike) or a parsed certificate (dict). Returns the
    verdict (``str(verdict)`` is check's "valid: ..." line); raises
    CertificateError (a ValueError) with check's message, e.g. "certificate,
    line 1, column 9: ...", for a certificate that is wrong. A path is opened
    only once the instance is judged; one that cannot be read raises the
    OSError ``open()`` raises (FileNotFoundError, IsADirectoryError, ...).
    """
    edges = _common.unmasked(edges, "edges")
    verdict = _core.bisplit_check(edges, n, _common.base(base), _common.flag(labels, "labels"),
                                  certificate_source(certificate))
    return Verdict(*verdict)


def families() -> List[str]:
    """The names of the instance families, as ``bisplit gen`` takes them."""
    return list(_core.bisplit_families())


def generate(family: str, n: int, m: Optional[int] = None, *, seed: int = 1) -> Instance:
    """The instance ``bisplit gen FAMILY --n N [--m M] --seed S`` writes.

    Raises ValueError for a request the family cannot satisfy, with gen's
    message (its options named as the arguments here are).
    """
    name = _common.family(family, families(), "bisplit")
    numbers = _common.int64(n, "n"), _common.optional_int64(m, "m"), _common.seed(seed)
    try:
        count, edges = _core.bisplit_generate(name, *numbers)
    except ValueError as fault:
        raise ValueError(_arguments_named(str(fault))) from None
    return Instance(count, edges)


class SplitGroups(_groups.Groups):
    """The splits of many instances, one per key, as ``split_groups`` returns them.

    keys
        the distinct keys, in order of first appearance; key ``keys[i]`` is
        instance i, its edges the rows with that key, in input order.
    answers
        each instance's fewest blocks (int64), -1 where a loop leaves no
        split (where ``split`` answers None).
    n, m
        each instance's number of vertices and of edges (int64).
    splits
        with ``evidence=True``, each instance's :class:`Split`, the very one
        ``split`` gives for its edges (positions in it count within the
        instance: ``rows(i)`` turns them into rows); else None.
    answer(key), split(key), rows(i), index(key), to_frame()
        one key's answer (None for no split) and Split, the rows instance i
        was made of (with evidence), a key's place i, and the table of keys,
        answers, n and m as a pandas DataFrame.
    """

    call = "split_groups"

    def __init__(self, keys: npt.NDArray[Any], answers: Int64Array, n: Int64Array, offsets: Int64Array,
                 order: Optional[Int64Array], splits: Optional[List[Split]]):
        super().__init__(keys, offsets, order)
        self.n = _frozen(n)
        self.m = _frozen(np.diff(offsets))
        self.answers = _frozen(answers)
        self.splits = splits

    def answer(self, key: Any) -> Optional[int]:
        """The fewest blocks of ``key``'s instance, None when a loop leaves no split."""
        found = int(self.answers[self.index(key)])
        return None if found < 0 else found

    def split(self, key: Any) -> Split:
        """``key``'s Split, with its evidence (asked for with ``evidence=True``)."""
        if self.splits is None:
            self._no_evidence("split")
        return self.splits[self.index(key)]

    def to_frame(self) -> Any:
        """The keys with their answers, n and m, as a pandas DataFrame."""
        return self._frame({"answer": self.answers, "n": self.n, "m": self.m})

    def __repr__(self) -> str:
        return f"<bisplit.SplitGroups keys={len(self)} edges={int(self._offsets[-1])}>"


def split_groups(keys: Any, edges: Any, n: Optional[int] = None, *, base: int = 1, evidence: bool = False,
                 workers: Optional[int] = None) -> SplitGroups:
    """The split of many instances at once: the edges of each key are one
    instance, in the order they come, split as ``split`` splits them.

    ``keys``: one key per edge, a 1-D NumPy array or a pandas Series (any
    hashable values; integers are the fastest; None, NaN and NA are refused).
    ``edges``: an (m, 2) integer array (any integer dtype, any strides) or a
    two-column DataFrame. ``n`` and ``base`` are every instance's, as for
    ``split``; by default each instance's n is its own highest vertex.
    ``evidence``: also each instance's Split, with colourings and cycles.
    ``workers``: the threads to run on, by default the CPUs this process may
    use (``os.sched_getaffinity``); the GIL is released throughout.

    The arrays are read once, into buffers of the call's own: another thread
    changing them meanwhile can change the answer, never crash the call.
    Arguments follow the rule of ``split`` (``operator.index`` integers, no
    bool for an integer, masked arrays refused). A rejected instance raises
    the error ``split`` raises for it, the key before its message ("key 7:
    edge 3: vertex 9 is outside 1..5"), for the first such key in ``keys``'
    order.
    """
    numbers, labels = _groups.key_numbers(keys)
    table = _groups.integer_array(edges, "edges")
    unique, answers, vertices, offsets, order, results = _core.split_groups(
        numbers, labels, table, n, _common.base(base), _common.flag(evidence, "evidence"), _groups.workers(workers))
    splits = None if results is None else [Split(result, None) for result in results]
    return SplitGroups(_groups.keys_of(labels, unique), answers, vertices, offsets, order, splits)


def _split_of_state(state: Tuple[Any, ...], labels: Optional[List[Any]]) -> Split:
    return Split(_core.split_result(state), labels)


def _arguments_named(message: str) -> str:
    """gen's message, its options (--m) named as this module's arguments (m)."""
    return re.sub(r"--(?=[A-Za-z])", "", message)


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

    Blocks compare equal when all of this is equal; they pickle and copy,
    and a pickled state that does not hold together is refused.
    """

    __slots__ = ("start", "stop", "_vertices", "_colours", "_cycle_vertices", "_cycle_edges")

    start: int
    stop: int

    def __init__(self, start: int, stop: int, vertices: npt.NDArray[Any], colours: npt.NDArray[np.uint8],
                 cycle_vertices: Optional[npt.NDArray[Any]], cycle_edges: Optional[Int64Array]):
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

    def colouring(self) -> Tuple[npt.NDArray[Any], npt.NDArray[np.uint8]]:
        """The block's vertices, in order of first mention, and their colours."""
        return self._vertices, self._colours

    def cycle(self) -> Optional[Tuple[npt.NDArray[Any], Int64Array]]:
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

    def __reduce__(self) -> Tuple[Any, ...]:
        # As a split pickles: each table as the bytes of its entries (labels
        # as a list), judged when it is made again.
        return _block_of_state, ((self.start, self.stop, _table(self._vertices), self._colours.tobytes(),
                                  None if self._cycle_vertices is None else _table(self._cycle_vertices),
                                  None if self._cycle_edges is None else self._cycle_edges.tobytes()),)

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

    Arguments follow the module's rule (``operator.index``, no bool). A piece
    is read from the caller's memory once and judged whole before any of it
    is used: a rejected piece (ValueError "edge 7: vertex 9 is outside
    1..5", counted over the whole stream; OverflowError; TypeError) leaves
    the stream as it was. After ``finish()``, ``push`` and ``finish`` raise
    ValueError.

    >>> s = Splitter(3)
    >>> [(b.start, b.stop) for b in s.push([(1, 2), (2, 3), (3, 1), (1, 2)])]
    [(0, 2)]
    >>> last = s.finish(); (last.start, last.stop, last.cut)
    (2, 4, None)
    """

    def __init__(self, n: int, base: int = 1, labels: bool = False, *, m: Optional[int] = None):
        self._labelled = _common.flag(labels, "labels")
        lowest = _common.base(base)
        self._numbers: Dict[Any, int] = {}
        self._labels: List[Any] = []
        self._core = _core.StreamSplitter(n, 0 if self._labelled else lowest, m)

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
    def loops(self) -> Int64Array:
        """The 0-based positions of the loops pushed so far."""
        return _frozen(self._core.loops())

    @property
    def labels(self) -> Optional[List[Any]]:
        """With labels, the labels in the order they first appeared; else None."""
        return list(self._labels) if self._labelled else None

    def push(self, edges: Any) -> List[Block]:
        """The next edges of the stream; returns the blocks they closed, in order."""
        edges = _common.unmasked(edges, "edges")
        if not self._labelled:
            return [self._block(t) for t in self._core.push(edges)]
        fresh: Dict[Any, int] = {}
        numbered: List[Tuple[int, int]] = []
        for k, pair in enumerate(edges):
            position = self.pushed + k + 1
            try:
                if isinstance(pair, (str, bytes)):
                    raise TypeError
                u, v = pair
            except (TypeError, ValueError):
                raise TypeError(f"edge {position}: {_common.shown(pair)} is not a pair of vertices") from None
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
        # Keyed as a dict keys them, as split numbers its labels; the label's
        # own __hash__ or __eq__ failing raises its exception, with the edge.
        try:
            known = self._numbers.get(label)
            if known is not None:
                return known
            number = fresh.get(label)
        except Exception as fault:
            _common.raise_renamed(fault, f"edge {position}")
        if number is None:
            number = len(self._labels) + len(fresh)
            if number >= self.n:
                raise ValueError(f"edge {position}: label {_common.shown(label)} is one more than "
                                 f"the {self.n} vertices")
            fresh[label] = number
        return number

    def _block(self, t: Tuple[Any, ...]) -> Block:
        start, stop, vertices, colours, cycle_vertices, cycle_edges = t
        if self._labelled:
            vertices = self._named(vertices)
            cycle_vertices = None if cycle_vertices is None else self._named(cycle_vertices)
        return Block(start, stop, vertices, colours, cycle_vertices, cycle_edges)

    def _named(self, numbers: Int64Array) -> npt.NDArray[np.object_]:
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


def _same(a: Optional[npt.NDArray[Any]], b: Optional[npt.NDArray[Any]]) -> bool:
    if a is None or b is None:
        return a is None and b is None
    return a.dtype == b.dtype and bool(np.array_equal(a, b))


def _table(vertices: npt.NDArray[Any]) -> Any:
    """Vertex numbers as the bytes of their int64 entries; labels as a list."""
    return vertices.tolist() if vertices.dtype == object else vertices.tobytes()


def _block_of_state(state: Tuple[Any, ...]) -> Block:
    """A Block made again from its pickled state, which must hold together:
    0 <= start <= stop, a colour 0 or 1 for each vertex, and for a cut block
    an odd walk of as many vertices as edges within the block, ending at the
    cut edge ``stop``."""
    def refused() -> ValueError:
        return ValueError("not the state of a Block")

    if not isinstance(state, tuple) or len(state) != 6:
        raise refused()
    start, stop, vertex_table, colour_bytes, cycle_table, cycle_edge_bytes = state
    if type(start) is not int or type(stop) is not int or not 0 <= start <= stop:
        raise refused()

    def vertices_of(table: Any) -> npt.NDArray[Any]:
        if isinstance(table, list):
            out = np.empty(len(table), dtype=object)
            out[:] = table
            return out
        if isinstance(table, bytes) and len(table) % 8 == 0:
            return np.frombuffer(table, dtype=np.int64).copy()
        raise refused()

    vertices = vertices_of(vertex_table)
    if not isinstance(colour_bytes, bytes):
        raise refused()
    colours = np.frombuffer(colour_bytes, dtype=np.uint8).copy()
    if len(colours) != len(vertices) or bool((colours > 1).any()):
        raise refused()
    if (cycle_table is None) != (cycle_edge_bytes is None):
        raise refused()
    cycle_vertices: Optional[npt.NDArray[Any]] = None
    cycle_edges: Optional[Int64Array] = None
    if cycle_table is not None:
        cycle_vertices = vertices_of(cycle_table)
        if not isinstance(cycle_edge_bytes, bytes) or len(cycle_edge_bytes) % 8 != 0:
            raise refused()
        cycle_edges = np.frombuffer(cycle_edge_bytes, dtype=np.int64).copy()
        k = len(cycle_edges)
        if (k != len(cycle_vertices) or k % 2 == 0 or cycle_edges[-1] != stop
                or bool((cycle_edges < start).any()) or bool((cycle_edges > stop).any())):
            raise refused()
    return Block(start, stop, vertices, colours, cycle_vertices, cycle_edges)


__all__ += ["Block", "Splitter", "split_stream"]
