"""bisplit_sumchain.bisplit against the solvers and the bisplit command."""

import gc
import json

import numpy as np
import pytest

from bisplit_sumchain import CertificateError, bisplit

FAMILY_CASES = [
    ("random", 200, 600, 1), ("random", 5, 40, 7), ("bipartite", 50, 300, 2), ("triangles", 9, 400, 3),
    ("chain", 301, None, 1), ("path", 500, None, 4), ("loops", 30, 200, 5), ("loops", 1, 3, 1),
]

# n, edges: the edges of the definition and of the formats.
EDGE_CASES = {
    "no edges": (0, []),
    "no edges, many vertices": (7, []),
    "one vertex, a loop": (1, [(1, 1)]),
    "a loop among edges": (4, [(1, 2), (3, 3), (2, 4), (3, 3)]),
    "repeated edge": (2, [(1, 2), (1, 2), (2, 1)]),
    "triangle": (3, [(1, 2), (2, 3), (3, 1)]),
    "two triangles": (6, [(1, 2), (2, 3), (3, 1), (4, 5), (5, 6), (6, 4)]),
    "n far beyond the edges": (2147483647, [(2147483647, 1), (1, 2147483646), (2147483646, 2147483647)]),
}


def instance(family, n, m, seed):
    return bisplit.generate(family, n, m, seed=seed)


@pytest.mark.parametrize("family,n,m,seed", FAMILY_CASES)
def test_families_are_gens(run, family, n, m, seed):
    made = instance(family, n, m, seed)
    args = ["gen", family, "--n", n, "--seed", seed] + ([] if m is None else ["--m", m])
    assert run.run("bisplit", *args).stdout == run.bisplit_file(made.n, made.edges).read_bytes()
    assert made.edges.dtype == np.int32 and made.edges.shape == (len(made.edges), 2)


def cases():
    for family, n, m, seed in FAMILY_CASES:
        made = instance(family, n, m, seed)
        yield pytest.param(made.n, made.edges, id=f"{family}-{n}-{m}-{seed}")
    for name, (n, edges) in EDGE_CASES.items():
        yield pytest.param(n, np.array(edges, dtype=np.int64).reshape(-1, 2), id=name)


@pytest.mark.parametrize("n,edges", cases())
def test_split_is_explains_and_the_solvers(run, n, edges):
    path = run.bisplit_file(n, edges)
    s = bisplit.split(edges, n)
    explained = run.run("bisplit", "explain", "--json", path)
    assert explained.returncode == 0
    assert s.certificate_bytes() == explained.stdout
    assert s.certificate() == json.loads(explained.stdout)
    has_loop = bool((edges[:, 0] == edges[:, 1]).any())
    # The solvers' answers where the problem defines them alike: no loop,
    # m >= 1; and n within reach of their tables, which are O(n).
    if not has_loop and len(edges) > 0 and n <= 10**6:
        assert s.answer == int(run.solve("bisplit_dsu", path))
    assert (s.answer is None) == has_loop
    assert s.loops.tolist() == np.flatnonzero(edges[:, 0] == edges[:, 1]).tolist()
    # The same instance from 0, from a list, as int8 or uint16 or strided: the same split.
    if n < 100:
        for other in (bisplit.split(edges.astype(np.int8), n), bisplit.split(edges.tolist(), n),
                      bisplit.split(edges.astype(np.uint16)[:, ::-1][:, ::-1], n)):
            assert other.certificate_bytes() == explained.stdout
    zero = bisplit.split(np.ascontiguousarray(edges - 1, dtype=np.int32), n, base=0)
    assert zero.starts.tolist() == s.starts.tolist()
    assert (zero.coloured + 1).tolist() == s.coloured.tolist()
    assert_blocks_alone_agree(s, bisplit.split(edges, n, evidence=False))


def assert_blocks_alone_agree(s, blocks, what=""):
    """The split without its evidence cuts where the split with it does."""
    assert blocks.evidence is False and s.evidence is True, what
    assert (blocks.answer, blocks.n, blocks.m) == (s.answer, s.n, s.m), what
    for field in ("starts", "stops", "loops", "cuts"):
        assert getattr(blocks, field).tolist() == getattr(s, field).tolist(), (what, field)
    for missing in (lambda: blocks.colouring(0), lambda: blocks.cycle(0), blocks.certificate_bytes,
                    lambda: blocks.coloured):
        with pytest.raises(ValueError, match="without its evidence"):
            missing()


@pytest.mark.parametrize("seed", range(8))
def test_blocks_alone_on_random_instances(seed):
    # Small and dense (many cuts), with loops now and then, and a vertex
    # count far beyond the edges, which renumbers them.
    rng = np.random.default_rng(seed)
    for trial in range(150):
        n = int(rng.integers(1, 30))
        edges = rng.integers(1, n + 1, size=(int(rng.integers(0, 120)), 2))
        if trial % 4:
            edges = edges[edges[:, 0] != edges[:, 1]]
        for vertices in (n, n + 10**9 * (trial % 2)):
            assert_blocks_alone_agree(bisplit.split(edges, vertices), bisplit.split(edges, vertices, evidence=False),
                                      f"seed {seed}, trial {trial}, n {vertices}")


def test_evidence_is_what_it_says():
    made = bisplit.generate("random", 40, 300, seed=9)
    s = bisplit.split(made.edges)
    assert s.stops[-1] == len(made.edges) and (s.starts[1:] == s.stops[:-1]).all() and s.starts[0] == 0
    for b in range(s.answer):
        vertices, colours = s.colouring(b)
        colour = dict(zip(vertices.tolist(), colours.tolist()))
        block = made.edges[s.starts[b]:s.stops[b]]
        assert set(colour) == set(block.ravel().tolist())
        assert all(colour[u] != colour[v] for u, v in block.tolist())
    for t, cut in enumerate(s.cuts.tolist()):
        vertices, edges = s.cycle(t)
        assert len(edges) % 2 == 1 and edges.max() == cut and edges.min() >= s.starts[t]
        for i, e in enumerate(edges.tolist()):
            assert sorted(made.edges[e].tolist()) == sorted([vertices[i], vertices[(i + 1) % len(vertices)]])


def test_labels_round_trip(run):
    pairs = [("a", "b"), ("b", ("c", 1)), (("c", 1), "a"), ("d", "a"), ("a", "a")]
    looped = bisplit.split(pairs, labels=True)
    assert looped.answer is None and looped.loops.tolist() == [4]
    s = bisplit.split(pairs[:4], labels=True)
    assert s.n == 4 and s.labels.tolist() == ["a", "b", ("c", 1), "d"]
    assert s.starts.tolist() == [0, 2]
    vertices, colours = s.colouring(1)
    assert vertices.tolist() == [("c", 1), "a", "d"] and colours.tolist() == [1, 0, 1]
    vertices, edges = s.cycle(0)
    assert set(vertices.tolist()) == {"a", "b", ("c", 1)} and sorted(edges.tolist()) == [0, 1, 2]
    # The certificate is the numbered instance's, labels numbered by first mention.
    numbered = run.bisplit_file(4, [(1, 2), (2, 3), (3, 1), (4, 1)])
    assert s.certificate_bytes() == run.run("bisplit", "explain", "--json", numbered).stdout
    assert bisplit.check(iter(pairs[:4]), s.certificate_bytes(), labels=True).line == \
        "valid: 2 blocks, the fewest (1 forced cut)"


def tampered(certificate: dict):
    """Certificates changed as a faulty writer or a forger would."""
    c = json.loads(json.dumps(certificate))
    yield "answer off by one", {**c, "answer": (c["answer"] or 0) + 1}
    if c["blocks"]:
        first = c["blocks"][0]
        if first["colouring"]:
            flipped = [[v, 1 - k] if i == 0 else [v, k] for i, (v, k) in enumerate(first["colouring"])]
            yield "a colour flipped", {**c, "blocks": [{**first, "colouring": flipped}] + c["blocks"][1:]}
    if c["cuts"]:
        walk = c["cuts"][0]["walk"]
        yield "a walk cut short", {**c, "cuts": [{**c["cuts"][0], "walk": {
            "vertices": walk["vertices"][:-1], "edges": walk["edges"][:-1]}}] + c["cuts"][1:]}
    yield "n changed", {**c, "n": c["n"] + 1}
    yield "not JSON", "{\"problem\": \"bisplit\", \"n\": 1,,}"


@pytest.mark.parametrize("n,edges", [
    pytest.param(*EDGE_CASES["two triangles"], id="two triangles"),
    pytest.param(*EDGE_CASES["a loop among edges"], id="loops"),
    pytest.param(*EDGE_CASES["no edges"], id="no edges"),
    pytest.param(*instance("triangles", 9, 40, 3), id="triangles"),
])
def test_check_is_checks(run, n, edges):
    path = run.bisplit_file(n, edges)
    s = bisplit.split(edges, n)
    certificates = [("valid", s.certificate_bytes())] + list(tampered(s.certificate()))
    for what, certificate in certificates:
        text = certificate if isinstance(certificate, (bytes, str)) else json.dumps(certificate) + "\n"
        cert_path = run.file(text)
        command = run.run("bisplit", "check", path, cert_path)
        for given in (certificate, cert_path):
            if command.returncode == 0:
                assert bisplit.check(edges, given, n).line + "\n" == command.stdout.decode(), what
            else:
                assert command.returncode == 1, what
                with pytest.raises(CertificateError) as fault:
                    bisplit.check(edges, given, n)
                assert "bisplit check: " + str(fault.value) + "\n" == command.stderr.decode(), what


def test_the_instance_is_judged_as_the_command_judges_it(run):
    # The command's message for the same instance in a file, where there is one.
    for n, edges in [(5, [(1, 2), (2, 3), (9, 1)]), (5, [(1, 0)]), (3, [(-4, 1)])]:
        command = run.run("bisplit", "explain", "--json", run.bisplit_file(n, edges))
        with pytest.raises(ValueError) as fault:
            bisplit.split(np.array(edges), n)
        assert "bisplit explain: " + str(fault.value) + "\n" == command.stderr.decode()


class NotAnInteger:
    pass


INPUT_FAULTS = [
    # call, exception, message
    (lambda: bisplit.split([(1, 2), (2, 3), (9, 1)], 5), ValueError, "edge 3: vertex 9 is outside 1..5"),
    (lambda: bisplit.split(np.array([[0, 1]]), base=0, n=1), ValueError, "edge 1: vertex 1 is outside 0..0"),
    (lambda: bisplit.split(np.array([[1, 2], [0, 1]], dtype=np.uint8)), ValueError,
     "edge 2: vertex 0 is outside 1..2"),
    (lambda: bisplit.split(np.array([[1, 2**40]])), OverflowError, 'edge 1: "1099511627776" is not a 32-bit integer'),
    (lambda: bisplit.split(np.array([[1, 2**64 - 1]], dtype=np.uint64)), OverflowError,
     'edge 1: "18446744073709551615" is not a 32-bit integer'),
    (lambda: bisplit.split([(1, 2**70)]), OverflowError, 'edge 1: "1180591620717411303424" is not a 32-bit integer'),
    (lambda: bisplit.split([(1, 2)], n=-3), ValueError, "n is negative (-3)"),
    (lambda: bisplit.split([(1, 2)], n=2**31), OverflowError, 'n: "2147483648" is not a 32-bit integer'),
    (lambda: bisplit.split(np.array([[2**31 - 1, 1]]), base=0), OverflowError,
     'n: "2147483648" is not a 32-bit integer'),
    (lambda: bisplit.split(np.array([[1.0, np.nan]])), TypeError, "edges: an array of integers, not float64"),
    (lambda: bisplit.split(np.array([[True, False]])), TypeError, "edges: an array of integers, not bool"),
    (lambda: bisplit.split(np.zeros((3, 3), dtype=int)), ValueError, "edges: an array of shape (m, 2), not (3, 3)"),
    (lambda: bisplit.split(np.zeros(4, dtype=int)), ValueError, "edges: an array of shape (m, 2), not (4,)"),
    (lambda: bisplit.split([(1, 2, 3)]), TypeError, "edge 1: (1, 2, 3) is not a pair of vertices"),
    (lambda: bisplit.split(["ab"]), TypeError, "edge 1: 'ab' is not a pair of vertices"),
    (lambda: bisplit.split([(1, 2.5)]), TypeError, 'edge 1: "2.5" is not an integer'),
    (lambda: bisplit.split([(1, NotAnInteger())]), TypeError, None),
    (lambda: bisplit.split([("a", [1])], labels=True), TypeError, "edge 1: unhashable type: 'list'"),
    (lambda: bisplit.split(5), TypeError, None),
    (lambda: bisplit.split([(1, 2)], base=2), ValueError, "base must be 0 or 1, not 2"),
    (lambda: bisplit.check([(1, 2)], 42), TypeError, "certificate: bytes, str, a path or a parsed certificate, not int"),
    (lambda: bisplit.check([(1, 2)], b""), CertificateError, None),
    (lambda: bisplit.generate("random", 0, 5), ValueError, None),
    (lambda: bisplit.generate("nosuch", 5, 5), ValueError, None),
    (lambda: bisplit.generate("random", 5, 5, seed=-1), OverflowError,
     'seed: "-1" is not an unsigned 64-bit integer'),
]


@pytest.mark.parametrize("call,error,message", INPUT_FAULTS)
def test_input_faults_are_exceptions(call, error, message):
    with pytest.raises(error) as fault:
        call()
    if message is not None:
        assert str(fault.value) == message
    gc.collect()
    # The interpreter goes on as before.
    assert bisplit.split([(1, 2), (2, 3), (3, 1)]).answer == 2


def test_arrays_of_every_kind():
    edges = np.array([[1, 2], [2, 3], [3, 1], [3, 4]])
    expected = bisplit.split(edges).certificate_bytes()
    read_only = edges.copy()
    read_only.flags.writeable = False
    fortran = np.asfortranarray(edges)
    strided = np.zeros((4, 4), dtype=np.int64)
    strided[:, ::2] = edges
    swapped = edges.astype(">i4")
    for array in (read_only, fortran, strided[:, ::2], swapped, edges.astype(np.uint64)):
        assert bisplit.split(array).certificate_bytes() == expected
    for empty in (np.array([]), np.empty((0, 2), dtype=np.int16), [], iter(())):
        s = bisplit.split(empty)
        assert (s.answer, s.n, s.m, s.starts.size) == (0, 0, 0, 0)
    assert bisplit.split(((u, v) for u, v in edges.tolist())).certificate_bytes() == expected
    s = bisplit.split(edges)
    with pytest.raises(ValueError):
        s.starts[0] = 5


def test_the_examples_in_the_documentation():
    import doctest

    from bisplit_sumchain import sumchain
    for module in (bisplit, sumchain):
        result = doctest.testmod(module)
        assert result.failed == 0 and result.attempted > 0
