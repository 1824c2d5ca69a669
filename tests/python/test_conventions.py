"""The module keeps Python's and NumPy's habits: every result, verdict and
exception pickles and copies; arguments follow one rule (operator.index,
no bool as an integer, flags as bools, no masked arrays); messages quote a
bounded, printable part of what they name and keep the caller's own
exceptions, chained."""

import concurrent.futures
import copy
import multiprocessing
import pickle

import numpy as np
import pytest

from bisplit_sumchain import CertificateError, _core, bisplit, sumchain

TRIANGLES = [(1, 2), (2, 3), (3, 1), (4, 5), (5, 6), (6, 4)]


def results():
    yield "split", bisplit.split(TRIANGLES)
    yield "split from 0", bisplit.split(np.array(TRIANGLES) - 1, base=0)
    yield "labelled split", bisplit.split([("a", "b"), ("b", ("c", 1)), (("c", 1), "a")], labels=True)
    yield "no split", bisplit.split([(1, 2), (2, 2)])
    yield "no edges", bisplit.split([])
    yield "blocks alone", bisplit.split(TRIANGLES, evidence=False)
    yield "chain", sumchain.longest_chain([5, -3, 4, 1, -2], 0, 3)
    yield "no values", sumchain.longest_chain([], 0, 3)
    yield "bisplit verdict", bisplit.check(TRIANGLES, bisplit.split(TRIANGLES).certificate_bytes())
    yield "sumchain verdict", sumchain.check([1, 2], 0, 5, sumchain.longest_chain([1, 2], 0, 5).certificate())
    yield "bisplit instance", bisplit.generate("random", 9, 20, seed=3)
    yield "sumchain instance", sumchain.generate("random", 20, seed=3)


def same(a, b):
    if isinstance(a, (bisplit.Instance, sumchain.Instance)):
        return all(np.array_equal(x, y) for x, y in zip(a, b))
    return a == b


@pytest.mark.parametrize("name,result", list(results()))
@pytest.mark.parametrize("round_trip", [
    pytest.param(lambda x: pickle.loads(pickle.dumps(x)), id="pickle"),
    pytest.param(lambda x: pickle.loads(pickle.dumps(x, protocol=0)), id="pickle 0"),
    pytest.param(copy.copy, id="copy"),
    pytest.param(copy.deepcopy, id="deepcopy"),
])
def test_results_and_verdicts_survive_a_round_trip(name, result, round_trip):
    again = round_trip(result)
    assert type(again) is type(result) and same(again, result), name
    if hasattr(result, "certificate_bytes") and getattr(result, "evidence", True):
        assert again.certificate_bytes() == result.certificate_bytes()
    if isinstance(result, bisplit.Split):
        fields = ("starts", "stops", "loops") + (("coloured", "colours", "cycle_vertices", "cycle_edges")
                                                  if result.evidence else ())
        for field in fields:
            assert np.array_equal(getattr(again, field), getattr(result, field)), field
            assert not getattr(again, field).flags.writeable
        assert again.answer == result.answer and again.n == result.n and again.m == result.m
    if isinstance(result, sumchain.Chain):
        assert again.positions.tolist() == result.positions.tolist() and (again.L, again.R) == (result.L, result.R)


def test_results_differ_where_they_differ():
    assert bisplit.split(TRIANGLES) != bisplit.split(TRIANGLES[:3])
    assert bisplit.split(TRIANGLES) != bisplit.split(np.array(TRIANGLES) - 1, base=0)
    assert bisplit.split(TRIANGLES) != bisplit.split(TRIANGLES, evidence=False)
    assert bisplit.split([("a", "b")], labels=True) != bisplit.split([("a", "c")], labels=True)
    assert sumchain.longest_chain([1, 2], 0, 5) != sumchain.longest_chain([1, 2], 0, 2)
    assert bisplit.split(TRIANGLES) != sumchain.longest_chain([1, 2], 0, 5)


def raised(call):
    try:
        call()
    except Exception as fault:
        return fault
    raise AssertionError("no exception")


@pytest.mark.parametrize("fault", [
    pytest.param(raised(lambda: bisplit.check(TRIANGLES, b"{")), id="CertificateError"),
    pytest.param(raised(lambda: bisplit.split([(1, 9)], 2)), id="ValueError"),
    pytest.param(raised(lambda: sumchain.longest_chain([1], 2**63, 0)), id="OverflowError"),
    pytest.param(raised(lambda: sumchain.longest_chain([1.5], 0, 0)), id="TypeError"),
])
def test_exceptions_survive_a_round_trip(fault):
    for again in (pickle.loads(pickle.dumps(fault)), copy.copy(fault), copy.deepcopy(fault)):
        assert type(again) is type(fault) and again.args == fault.args
    if isinstance(fault, CertificateError):
        assert isinstance(fault, ValueError)


def split_in_a_worker(seed):
    made = bisplit.generate("random", 50, 200, seed=seed)
    return bisplit.split(made.edges), sumchain.longest_chain(made.edges[:, 0], -5, 60)


def test_a_process_pool_returns_results():
    with concurrent.futures.ProcessPoolExecutor(2, mp_context=multiprocessing.get_context("fork")) as pool:
        for seed, (s, c) in zip(range(1, 4), pool.map(split_in_a_worker, range(1, 4))):
            here = split_in_a_worker(seed)
            assert (s, c) == here and s.certificate_bytes() == here[0].certificate_bytes()


# States that no split or chain leaves: each is refused, none is read.
HAND_MADE_STATES = [
    (_core.SplitResult, (1,)),
    (_core.SplitResult, (3, 0, 1, 1, b"", b"", b"", b"", bytes(8), b"", b"")),  # evidence not a bool
    (_core.SplitResult, (3, 0, 1, True, b"", b"", b"", b"", b"", b"", b"")),  # no walk offsets at all
    (_core.SplitResult, (3, 0, 7, True, b"", b"", b"", b"", bytes(8), b"", b"")),  # base 7
    (_core.SplitResult, (3, 0, 1, True, b"", b"", b"", b"", bytes(8), bytes(4), b"")),  # colours short
    (_core.SplitResult, (3, 1, 1, True, b"", np.array([0, 0, 0, 0, 5, 0], np.int32).tobytes(), b"", b"",
                         bytes(8), b"", b"")),  # a colouring past the colours
    (_core.SplitResult, (3, 0, 1, True, b"", b"", bytes(4), b"", bytes(8), b"", b"")),  # a walk with no edges
    (_core.SplitResult, (3, 0, 1, True, bytes(3), b"", b"", b"", bytes(8), b"", b"")),  # a partial entry
    (_core.SplitResult, (3, 2, 1, False, b"", np.array([0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0], np.int32).tobytes(),
                         b"", b"", bytes(16), b"", b"")),  # walk offsets in a split without evidence
    (_core.SplitResult, (3, 2, 1, False, b"", np.array([0, 5, 0, 0, 0, 0], np.int32).tobytes(),
                         b"", b"", bytes(8), b"", b"")),  # a block past the edges
    (_core.SplitResult, (3, 2, 1, True, np.array([2], np.int32).tobytes(), b"", b"", b"", bytes(8), b"",
                         b"")),  # a loop past the edges
    (_core.ChainResult, (2, 0, 5, np.array([0, 2], np.int32).tobytes())),  # a position past the values
    (_core.ChainResult, (2, 0, 5, np.array([-1], np.int32).tobytes())),
    (_core.ChainResult, (2, 0, 5, "not bytes")),
]


@pytest.mark.parametrize("type_,state", HAND_MADE_STATES)
def test_a_hand_made_state_is_refused(type_, state):
    made = bisplit.split(TRIANGLES)._result if type_ is _core.SplitResult else sumchain.longest_chain([1], 0, 2)._result
    rebuild = _core.split_result if type_ is _core.SplitResult else _core.chain_result
    assert rebuild(made.state()) == made
    with pytest.raises(ValueError, match=f"^not the state of a {type_.__name__}$"):
        rebuild(state)


class Index:
    """An integer by __index__ alone."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def test_integers_are_what_operator_index_takes():
    expected = bisplit.split(TRIANGLES, 6)
    odd = [(np.int16(u), Index(v)) for u, v in TRIANGLES]
    assert bisplit.split(odd, Index(6), base=np.int64(1)) == expected
    assert expected.colouring(np.uint8(1))[0].tolist() == expected.colouring(1)[0].tolist()
    assert sumchain.longest_chain([Index(5), np.int8(-3)], Index(0), np.int64(3)).length == 2
    assert bisplit.generate("random", Index(9), np.int32(20), seed=np.uint64(2**64 - 1)).n == 9
    assert bisplit.split(TRIANGLES, labels=np.True_).n == 6


# call, exception, message: one rule for every argument, named as it is.
ARGUMENT_FAULTS = [
    (lambda: bisplit.split([(True, 2)]), TypeError, "edge 1: True is a bool, not an integer"),
    (lambda: bisplit.split(np.array([[1, 2]]), n=True), TypeError, "n: True is a bool, not an integer"),
    (lambda: bisplit.split([(1, 2)], base=True), TypeError, "base: True is a bool, not an integer"),
    (lambda: sumchain.longest_chain([1, True], 0, 5), TypeError, "value 2: True is a bool, not an integer"),
    (lambda: sumchain.longest_chain([1], False, 5), TypeError, "L: False is a bool, not an integer"),
    (lambda: sumchain.longest_chain([1], 0, np.True_), TypeError, "R: True is a bool, not an integer"),
    (lambda: bisplit.generate("random", 5, 5, seed=True), TypeError, "seed: True is a bool, not an integer"),
    (lambda: sumchain.generate("random", True), TypeError, "n: True is a bool, not an integer"),
    (lambda: bisplit.split(TRIANGLES).colouring(1.5), TypeError, 'block: "1.5" is not an integer'),
    (lambda: bisplit.split(TRIANGLES).cycle("0"), TypeError, 'cut: "0" is not an integer'),
    (lambda: bisplit.split(TRIANGLES).cycle(2), IndexError, "cut 2 out of range: there are 2"),
    (lambda: bisplit.split([(1, 2)], base=1.0), TypeError, 'base: "1.0" is not an integer'),
    (lambda: bisplit.split([(1, 2)], base=2**70), ValueError, "base must be 0 or 1, not 1180591620717411303424"),
    (lambda: bisplit.split([(1, 2)], labels="no"), TypeError, 'labels: "no" is not a bool'),
    (lambda: bisplit.split([(1, 2)], labels=None), TypeError, 'labels: "None" is not a bool'),
    (lambda: bisplit.split([(1, 2)], evidence=0), TypeError, 'evidence: "0" is not a bool'),
    (lambda: bisplit.check([(1, 2)], b"{}", labels=1), TypeError, 'labels: "1" is not a bool'),
    (lambda: sumchain.check([1], 0, 0, b"{}", optimal=1), TypeError, 'optimal: "1" is not a bool'),
    (lambda: bisplit.generate(None, 5), TypeError, 'family: "None" is not a str'),
    (lambda: sumchain.generate(b"random", 5), TypeError, "family: \"b'random'\" is not a str"),
    (lambda: bisplit.split(np.ma.masked_array([[1, 2]], mask=[[0, 1]])), TypeError,
     "edges: a masked array, whose mask would be ignored; give its filled() or compressed() data"),
    (lambda: sumchain.longest_chain(np.ma.masked_array([1, 2]), 0, 5), TypeError,
     "values: a masked array, whose mask would be ignored; give its filled() or compressed() data"),
    (lambda: sumchain.longest_chain("12312", 0, 5), TypeError, "values: a str is not a sequence of values"),
    (lambda: bisplit.split("12"), TypeError, "edges: a str is not a sequence of edges"),
    (lambda: sumchain.check(b"12", 0, 5, b"{}"), TypeError, "values: a bytes is not a sequence of values"),
    (lambda: sumchain.generate("random", 5, min=5, max=1), ValueError, "min is above max"),
    (lambda: bisplit.generate("random", 5), ValueError, "random needs m"),
    (lambda: sumchain.generate("far-pair", 1000, L=0, min=1), ValueError, "far-pair takes no L, R, min, max"),
]


@pytest.mark.parametrize("call,error,message", ARGUMENT_FAULTS)
def test_arguments_follow_one_rule(call, error, message):
    with pytest.raises(error) as fault:
        call()
    assert str(fault.value) == message


HUGE = list(range(10**6))

# call, exception, message: at most 64 printable characters of what is quoted.
BOUNDED_MESSAGES = [
    (lambda: bisplit.split([HUGE]), TypeError, "edge 1: [0, 1, 2, 3, ...] is not a pair of vertices"),
    (lambda: bisplit.split([(1, HUGE)]), TypeError, 'edge 1: "[0, 1, 2, 3, ...]" is not an integer'),
    (lambda: sumchain.longest_chain(["x" * 10**6], 0, 0), TypeError,
     'value 1: "' + "x" * 61 + '..." is not an integer'),
    (lambda: bisplit.split([("a\x00\u00e9\n", 1)]), TypeError, 'edge 1: "a???" is not an integer'),
    (lambda: bisplit.split([(1, 10**5000)]), OverflowError, 'edge 1: "<int of 16610 bits>" is not a 32-bit integer'),
    (lambda: sumchain.longest_chain([10**70], 0, 0), OverflowError,
     'value 1: "' + "1" + "0" * 29 + "..." + "0" * 31 + '" is not a 64-bit integer'),
    (lambda: bisplit.generate("x" * 10**6, 3, 3), ValueError, 'unknown bisplit family "' + "x" * 61 + '..."'),
    (lambda: bisplit.split([(1, 2)], base=10**5000), ValueError, "base must be 0 or 1, not <int of 16610 bits>"),
    (lambda: bisplit.split(np.zeros((2, 2), dtype=[("f" * 100, "i4")])), TypeError,
     "edges: an array of integers, not [('" + "f" * 58 + "..."),
]


@pytest.mark.parametrize("call,error,message", BOUNDED_MESSAGES)
def test_messages_quote_a_bounded_printable_part(call, error, message):
    with pytest.raises(error) as fault:
        call()
    assert str(fault.value) == message


class Boom(Exception):
    pass


class Picky(Exception):
    """An exception that takes no message of another's making."""

    def __init__(self, code, where):
        super().__init__(code, where)


class Hostile:
    def __init__(self, fault, on="index"):
        self.fault, self.on = fault, on

    def __index__(self):
        if self.on == "index":
            raise self.fault
        return 1

    def __hash__(self):
        if self.on == "hash":
            raise self.fault
        return 1

    def __eq__(self, other):
        if self.on == "eq":
            raise self.fault
        return self is other


# call, the exception the call raises, its message; the caller's own
# exception is chained to it as its cause.
CALLERS_FAULTS = [
    (lambda f: bisplit.split([(1, Hostile(f))]), ValueError("index boom"), ValueError, "edge 1: index boom"),
    (lambda f: bisplit.split([(1, 2), (1, Hostile(f))]), Boom("deep"), Boom, "edge 2: deep"),
    (lambda f: bisplit.split([(1, 2)], n=Hostile(f)), Boom("n boom"), Boom, "n: n boom"),
    (lambda f: bisplit.split([(1, 2)], base=Hostile(f)), Boom("b"), Boom, "base: b"),
    (lambda f: sumchain.longest_chain([Hostile(f)], 0, 0), KeyError("k"), KeyError, "\"value 1: 'k'\""),
    (lambda f: sumchain.longest_chain([1], Hostile(f), 0), Boom("x" * 1000), Boom, "L: " + "x" * 61 + "..."),
    (lambda f: bisplit.split([("a", Hostile(f, "hash"))], labels=True), RuntimeError("hash boom"), RuntimeError,
     "edge 1: hash boom"),
    (lambda f: bisplit.split([("a", Hostile(f, "eq")), ("b", Hostile(f, "eq"))], labels=True), Boom("eq boom"), Boom,
     "edge 2: eq boom"),
    (lambda f: bisplit.split([("a", [1])], labels=True), None, TypeError, "edge 1: unhashable type: 'list'"),
    (lambda f: bisplit.generate("random", Hostile(f), 3), Boom("g"), Boom, "n: g"),
]


@pytest.mark.parametrize("call,own,error,message", CALLERS_FAULTS)
def test_the_callers_own_exception_keeps_its_type_and_is_chained(call, own, error, message):
    with pytest.raises(error) as fault:
        call(own)
    assert str(fault.value) == message
    if own is not None:
        assert fault.value.__cause__ is own


def test_an_exception_that_takes_no_message_is_raised_as_it_is():
    own = Picky(7, "here")
    with pytest.raises(Picky) as fault:
        bisplit.split([(1, Hostile(own))])
    assert fault.value is own


NAN = float("nan")

# Labels as a dict keys them: the same object, or an equal hash and ==.
LABEL_KEYS = {
    "equal strings made apart": [("a" + "b" * 3, "c"), ("".join(["a", "bbb"]), "d"), ("c", "d")],
    "1, 1.0 and 1+0j": [(1, 2), (1.0, 3), (2, 1 + 0j), (3, 2)],
    "one NaN, and another": [(NAN, 1), (1, NAN), (float("nan"), 1)],
    "tuples and frozensets": [((1, 2), frozenset({1})), (frozenset({1}), (1, 2)), ((2, 1), (1, 2))],
    "hashes that collide": [(-1, -2), (-2, 2**61 - 1), (2**61 - 1, 0), (0, -1)],
}


@pytest.mark.parametrize("pairs", list(LABEL_KEYS.values()), ids=list(LABEL_KEYS))
def test_labels_are_keyed_as_a_dict_keys_them(pairs):
    numbers = {}
    for u, v in pairs:
        numbers.setdefault(u, len(numbers) + 1)
        numbers.setdefault(v, len(numbers) + 1)
    s = bisplit.split(pairs, labels=True)
    assert s.n == len(numbers)
    assert all(a is b for a, b in zip(s.labels.tolist(), numbers))
    numbered = [(numbers[u], numbers[v]) for u, v in pairs]
    assert s.certificate_bytes() == bisplit.split(numbered, len(numbers)).certificate_bytes()


class Meddler:
    """A label whose == empties the list of edges it is read from."""

    def __init__(self, edges):
        self.edges = edges

    def __hash__(self):
        return 7

    def __eq__(self, other):
        self.edges.clear()
        return False


def test_a_label_that_changes_the_edges_as_they_are_read():
    edges = []
    edges.extend([(Meddler(edges), "a"), (Meddler(edges), "b")] + [("c", "d")] * 1000)
    s = bisplit.split(edges, labels=True)
    # The second label's == emptied the list: the edges read are the first two.
    assert s.m == 2 and s.n == 4
