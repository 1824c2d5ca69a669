"""bisplit.Splitter and bisplit.split_stream against bisplit.split and the
explain --stream command: the same blocks whatever the pieces, loops, faults
that leave the stream as it was, blocks that pickle, and arrays that change
under a call."""

import copy
import json
import pickle
import threading

import numpy as np
import pytest

from bisplit_sumchain import bisplit

CASES = [
    ("random", 40, 300, 1), ("random", 6, 50, 2), ("triangles", 9, 200, 3), ("bipartite", 30, 200, 4),
    ("chain", 101, None, 1), ("path", 80, None, 5), ("random", 3000, 20000, 6),
]


def split_blocks(s):
    """split's blocks as (start, stop, vertices, colours, cycle) tuples."""
    out = []
    for b in range(len(s.starts)):
        vertices, colours = s.colouring(b)
        cycle = s.cycle(b) if b + 1 < len(s.starts) else None
        out.append((int(s.starts[b]), int(s.stops[b]), vertices.tolist(), colours.tolist(),
                    None if cycle is None else (cycle[0].tolist(), cycle[1].tolist())))
    return out


def stream_blocks(blocks):
    out = []
    for block in blocks:
        vertices, colours = block.colouring()
        cycle = block.cycle()
        out.append((block.start, block.stop, vertices.tolist(), colours.tolist(),
                    None if cycle is None else (cycle[0].tolist(), cycle[1].tolist())))
        assert block.cut == (None if cycle is None else block.stop)
    return out


def pieces(edges, size):
    return [edges[at:at + size] for at in range(0, len(edges), size)]


@pytest.mark.parametrize("family,n,m,seed", CASES)
def test_the_stream_is_split_by_any_pieces(family, n, m, seed):
    made = bisplit.generate(family, n, m, seed=seed)
    want = split_blocks(bisplit.split(made.edges, made.n))
    sizes = list(range(1, 12)) + [97, len(made.edges)]
    for size in sizes:
        got = stream_blocks(bisplit.split_stream(pieces(made.edges, size), made.n))
        assert got == want, f"pieces of {size}"
    # Base 0, another dtype, m given, pairs of Python ints.
    low = (made.edges - 1).astype(np.uint16 if made.n < 65536 else np.int64)
    assert stream_blocks(bisplit.split_stream(pieces(low, 5), made.n, base=0, m=len(low))) == \
        split_blocks(bisplit.split(low, made.n, base=0))
    assert stream_blocks(bisplit.split_stream([made.edges.tolist()], made.n)) == want


def test_push_returns_the_blocks_its_edges_closed():
    s = bisplit.Splitter(3)
    assert s.push(np.empty((0, 2), dtype=np.int32)) == []
    assert s.push([(1, 2), (2, 3)]) == []
    [first] = s.push([(3, 1)])
    assert (first.start, first.stop, first.cut) == (0, 2, 2)
    assert first.cycle()[0].tolist() == [3, 2, 1] and first.cycle()[1].tolist() == [1, 0, 2]
    assert s.pushed == 3 and s.blocks == 1 and not s.looped
    last = s.finish()
    assert (last.start, last.stop, last.cut, last.cycle()) == (2, 3, None, None)
    assert last.colouring()[0].tolist() == [3, 1] and last.colouring()[1].tolist() == [1, 0]
    with pytest.raises(ValueError, match="has ended"):
        s.push([(1, 2)])
    with pytest.raises(ValueError, match="has ended"):
        s.finish()
    assert bisplit.Splitter(4).finish() is None
    assert list(bisplit.split_stream([], 4)) == []


def test_labels_are_numbered_as_they_first_appear():
    edges = [("a", "b"), ("b", "c"), ("c", "a"), (("x", 1), "a")]
    s = bisplit.Splitter(4, labels=True)
    [first] = s.push(edges[:3])
    assert first.colouring()[0].tolist() == ["a", "b", "c"]
    assert first.cycle()[0].tolist() == ["c", "b", "a"]
    last = s.push(edges[3:]) or [s.finish()]
    assert last[0].colouring()[0].tolist() == ["c", "a", ("x", 1)]
    assert s.labels == ["a", "b", "c", ("x", 1)]
    # The numbers are split's with labels.
    whole = bisplit.split(edges, labels=True)
    assert [b.colouring()[0].tolist() for b in [first, last[0]]] == \
        [whole.colouring(b)[0].tolist() for b in range(2)]


def test_a_loop_ends_the_split_after_the_blocks_before():
    s = bisplit.Splitter(3)
    closed = s.push([(1, 2), (2, 3), (3, 1), (1, 3)])
    assert [(b.start, b.stop) for b in closed] == [(0, 2)]
    assert s.push([(2, 2), (1, 2), (2, 3), (3, 1), (3, 3)]) == []
    assert s.looped and s.loops.tolist() == [4, 8]
    assert s.finish() is None


@pytest.mark.parametrize("piece,error,message", [
    ([(1, 2), (2, 4)], ValueError, "edge 4: vertex 4 is outside 1..3"),
    ([(1, 2), (0, 1)], ValueError, "edge 4: vertex 0 is outside 1..3"),
    (np.array([[1, 2], [2**40, 1]]), OverflowError, 'edge 4: "1099511627776" is not a 32-bit integer'),
    (np.array([[1, 2**64 - 1]], dtype=np.uint64), OverflowError,
     'edge 3: "18446744073709551615" is not a 32-bit integer'),
    ([(1, 2), (1,)], TypeError, r"edge 4: \(1,\) is not a pair of vertices"),
    ([(1, "x")], TypeError, 'edge 3: "x" is not an integer'),
    (np.zeros((2, 3), dtype=np.int32), ValueError, r"edges: an array of shape \(m, 2\), not \(2, 3\)"),
    (np.zeros((2, 2)), TypeError, "edges: an array of integers, not float64"),
    (np.ones((2, 2), dtype=bool), TypeError, "edges: an array of integers, not bool"),
    ([(1, True)], TypeError, "edge 3: True is a bool, not an integer"),
    (np.ma.masked_array([[1, 2]], mask=[[0, 1]]), TypeError, "edges: a masked array"),
    ([("ab")], TypeError, "edge 3: 'ab' is not a pair of vertices"),
])
def test_a_rejected_piece_leaves_the_stream_as_it_was(piece, error, message):
    s = bisplit.Splitter(3)
    s.push([(1, 2), (2, 3)])
    with pytest.raises(error, match=message):
        s.push(piece)
    assert s.pushed == 2
    [block] = s.push([(3, 1)])
    assert (block.start, block.stop) == (0, 2)


def test_arguments_are_judged():
    with pytest.raises(ValueError, match="n is negative"):
        bisplit.Splitter(-1)
    with pytest.raises(OverflowError, match='n: "2147483648" is not a 32-bit integer'):
        bisplit.Splitter(2**31)
    with pytest.raises(ValueError, match="base must be 0 or 1"):
        bisplit.Splitter(3, base=2)
    with pytest.raises(ValueError, match="one more than the 2 vertices"):
        bisplit.Splitter(2, labels=True).push([("a", "b"), ("b", "c")])
    with pytest.raises(ValueError, match="more than the 2 of m"):
        bisplit.Splitter(3, m=2).push([(1, 2), (2, 3), (3, 1)])
    # n far beyond m: the vertices are numbered as they appear.
    s = bisplit.Splitter(2**31 - 1, m=3)
    [block] = s.push([(2**31 - 1, 5), (5, 9), (9, 2**31 - 1)])
    assert block.cycle()[0].tolist() == [9, 5, 2**31 - 1]


class Index:
    """An integer only through __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.mark.parametrize("arguments,error,message", [
    ({"n": True}, TypeError, "n: True is a bool, not an integer"),
    ({"n": 3.0}, TypeError, 'n: "3.0" is not an integer'),
    ({"n": 3, "m": np.bool_(False)}, TypeError, "m: False is a bool, not an integer"),
    ({"n": 3, "labels": 1}, TypeError, 'labels: "1" is not a bool'),
    ({"n": 3, "base": True}, TypeError, "base: True is a bool, not an integer"),
    ({"n": 3, "m": -1}, ValueError, r"m is negative \(-1\)"),
])
def test_arguments_follow_the_module_rule(arguments, error, message):
    with pytest.raises(error, match=message):
        bisplit.Splitter(**arguments)


def test_integers_are_what_operator_index_takes():
    s = bisplit.Splitter(Index(3), base=np.int8(1), m=np.uint64(4))
    assert s.n == 3
    [block] = s.push([(Index(1), np.int16(2)), (2, 3), (3, 1)])
    assert (block.start, block.stop) == (0, 2)


def test_blocks_pickle_and_copy():
    s = bisplit.Splitter(4, labels=True)
    blocks = s.push([("a", "b"), ("b", "c"), ("c", "a")]) + [s.finish()]
    for block in blocks:
        for again in (pickle.loads(pickle.dumps(block)), copy.deepcopy(block), copy.copy(block)):
            assert again == block and again.colouring()[0].tolist() == block.colouring()[0].tolist()
            assert not again.colouring()[0].flags.writeable
    assert blocks[0] != blocks[1]
    s = bisplit.Splitter(3, base=0)
    numbered = s.push(np.array([[0, 1], [1, 2], [2, 0]], dtype=np.uint8)) + [s.finish()]
    for block in numbered:
        again = pickle.loads(pickle.dumps(block))
        assert again == block and again.colouring()[0].dtype == np.int64


def test_a_state_that_does_not_hold_together_is_refused():
    s = bisplit.Splitter(3)
    [block] = s.push([(1, 2), (2, 3), (3, 1)])
    restore, (state,) = block.__reduce__()
    assert restore(state) == block
    start, stop, vertices, colours, cycle_vertices, cycle_edges = state
    edges = np.frombuffer(cycle_edges, dtype=np.int64)
    for bad in [
        state[:5],
        (3, 2, vertices, colours, cycle_vertices, cycle_edges),       # start after stop
        (-1, stop, vertices, colours, cycle_vertices, cycle_edges),
        (start, stop, vertices, colours[:1], cycle_vertices, cycle_edges),  # a vertex without colour
        (start, stop, vertices, b"\x02" + colours[1:], cycle_vertices, cycle_edges),  # colour 2
        (start, stop, vertices[:-1], colours, cycle_vertices, cycle_edges),  # not whole entries
        (start, stop, vertices, colours, None, cycle_edges),          # edges without vertices
        (start, stop, vertices, colours, cycle_vertices[:8], edges[:1].tobytes()),  # lengths apart
        (start, stop, vertices, colours, cycle_vertices[:16], edges[:2].tobytes()),  # even walk
        (start, stop, vertices, colours, cycle_vertices, edges[::-1].tobytes()),  # not ending at the cut
        (start, 1, vertices, colours, cycle_vertices, cycle_edges),   # an edge past the block
    ]:
        with pytest.raises(ValueError, match="not the state of a Block"):
            restore(bad)


def test_strided_and_changing_arrays():
    made = bisplit.generate("triangles", 50, 4000, seed=9)
    want = split_blocks(bisplit.split(made.edges, made.n))
    # Every other column of a wider array, and rows in reverse twice over.
    wide = np.zeros((len(made.edges), 4), dtype=np.int64)
    wide[:, ::2] = made.edges
    assert stream_blocks(bisplit.split_stream([wide[:, ::2]], made.n)) == want
    flipped = made.edges[::-1].copy()[::-1]
    assert stream_blocks(bisplit.split_stream(pieces(flipped, 7), made.n)) == want
    # Another thread writing vertices far outside 1..n into the piece while
    # it is pushed: each push takes a copy, so it either gets the values
    # before (and splits them) or after (and rejects them), never reads or
    # writes out of bounds.
    piece = np.tile(made.edges[:3000], (20, 1)).astype(np.int32)
    stop = threading.Event()

    def scribble():
        while not stop.is_set():
            piece[::2, 0] = 2**31 - 1
            piece[::2, 0] = 1

    writer = threading.Thread(target=scribble)
    writer.start()
    try:
        for _ in range(40):
            s = bisplit.Splitter(made.n)
            try:
                s.push(piece)
            except ValueError as fault:
                assert "is outside 1..50" in str(fault)
    finally:
        stop.set()
        writer.join()


def test_the_stream_is_the_commands(run):
    made = bisplit.generate("triangles", 12, 60, seed=2)
    path = run.bisplit_file(made.n, made.edges)
    lines = [json.loads(line) for line in run.run("bisplit", "explain", "--stream", path).stdout.splitlines()]
    blocks = list(bisplit.split_stream(pieces(made.edges, 4), made.n))
    assert len(lines) == len(blocks) + 2 and lines[-1] == {"answer": len(blocks)}
    for line, block in zip(lines[1:-1], blocks):
        vertices, colours = block.colouring()
        assert line["first"] == block.start + 1 and line["last"] == block.stop
        assert line["colouring"] == [[int(v), int(c)] for v, c in zip(vertices, colours)]
        cycle = block.cycle()
        if cycle is None:
            assert line["cut"] is None
        else:
            assert line["cut"] == {"edge": block.stop + 1, "walk": {
                "vertices": cycle[0].tolist(), "edges": (cycle[1] + 1).tolist()}}


def test_threads_sharing_a_splitter_take_turns():
    # Calls from several threads at once on one splitter: each either runs
    # alone or is refused with RuntimeError, and the blocks returned are a
    # split of the pieces that ran.
    made = bisplit.generate("triangles", 2000, 200000, seed=3)
    s = bisplit.Splitter(made.n)
    refused = []

    def pusher():
        for _ in range(20):
            try:
                s.push(made.edges[:5000])
            except RuntimeError as busy:
                refused.append(str(busy))

    threads = [threading.Thread(target=pusher) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(r == "the splitter is in use by another thread" for r in refused)
    assert s.pushed == 5000 * (80 - len(refused))
