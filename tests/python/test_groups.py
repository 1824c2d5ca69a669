"""The grouped calls, bisplit.split_groups and sumchain.longest_chain_groups,
against the one-instance calls on each key's rows: the same answers, the
same evidence and the same messages, whatever the keys, the threads and
another thread writing into the arrays meanwhile."""

import multiprocessing
import os
import pickle
import subprocess
import sys
import threading
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

from bisplit_sumchain import bisplit, sumchain


def interleaved(instances, key_values, seed):
    """Rows of several instances in one table, their rows shuffled together
    while each instance keeps its own order: (keys, rows)."""
    rng = np.random.default_rng(seed)
    owners = np.concatenate([np.full(len(rows), i) for i, rows in enumerate(instances)])
    rng.shuffle(owners)
    taken = [0] * len(instances)
    keys, rows = [], []
    for i in owners.tolist():
        keys.append(key_values[i])
        rows.append(instances[i][taken[i]])
        taken[i] += 1
    return keys, np.array(rows, dtype=np.int64)


def as_given(keys, distinct):
    """The keys as the caller holds them, the kind of ``distinct``."""
    if isinstance(distinct, (pd.Series, pd.Index)):
        return type(distinct)(keys, dtype=distinct.dtype)
    array = np.empty(len(keys), dtype=distinct.dtype)
    array[:] = keys
    return array


def rows_of(keys, key):
    return np.array([k == key for k in keys], dtype=bool)


def graphs(seed):
    made = [bisplit.generate(family, n, m, seed=seed) for family, n, m in
            [("random", 40, 200), ("triangles", 9, 60), ("bipartite", 30, 90), ("loops", 10, 30), ("path", 50, None),
             ("random", 5, 1), ("random", 300, 900)]]
    return [g.edges.tolist() for g in made]


KEY_KINDS = {
    "int64": lambda count: np.array([10 * i - 25 for i in range(count)], dtype=np.int64),
    "uint64 beyond 2^63": lambda count: np.array([2**64 - 1 - i for i in range(count)], dtype=np.uint64),
    "int8": lambda count: np.arange(count, dtype=np.int8) - 3,
    "str": lambda count: np.array([f"k{i}" for i in range(count)]),
    "objects": lambda count: np.array([(i, "x") for i in range(count)] + [None], dtype=object)[:-1],
    "bool": lambda count: np.array([True, False][:count]),
    "pandas str": lambda count: pd.Series([f"s{i}" for i in range(count)]),
    "pandas int": lambda count: pd.Series(np.arange(count) * 7),
    "pandas categorical": lambda count: pd.Series(pd.Categorical([f"c{i}" for i in range(count)])),
    "pandas Index": lambda count: pd.Index([f"i{i}" for i in range(count)]),
    "datetime64": lambda count: np.array(["2026-01-01"], dtype="datetime64[D]") + np.arange(count),
}


@pytest.mark.parametrize("kind", KEY_KINDS)
@pytest.mark.parametrize("workers", [1, 3])
def test_split_groups_is_split_on_each_keys_rows(kind, workers):
    instances = graphs(seed=len(kind))
    distinct = KEY_KINDS[kind](len(instances))
    count = len(distinct)
    instances = instances[:count]
    keys, edges = interleaved(instances, list(distinct), seed=workers)
    given = as_given(keys, distinct)
    g = bisplit.split_groups(given, edges, evidence=True, workers=workers)
    # Keys in order of first appearance, each instance in input order.
    first_seen = list(dict.fromkeys(keys))
    assert len(g) == count and list(g.keys) == first_seen
    for i, key in enumerate(first_seen):
        mine = edges[rows_of(keys, key)]
        alone = bisplit.split(mine)
        assert g.answer(key) == alone.answer and g.answers[i] == (-1 if alone.answer is None else alone.answer)
        assert (g.n[i], g.m[i]) == (alone.n, alone.m)
        assert g.split(key).certificate_bytes() == alone.certificate_bytes()
        assert (edges[g.rows(i)] == mine).all()
    plain = bisplit.split_groups(given, edges, workers=workers)
    assert plain.splits is None and (plain.answers == g.answers).all() and (plain.n == g.n).all()


EDGE_LAYOUTS = {
    "int32": lambda e: e.astype(np.int32),
    "uint16": lambda e: e.astype(np.uint16),
    "big-endian": lambda e: e.astype(">i8"),
    "Fortran order": lambda e: np.asfortranarray(e),
    "columns apart": lambda e: np.repeat(e, 3, axis=1)[:, ::3],
    "unaligned": lambda e: np.frombuffer(b"\0" + e.astype(np.int32).tobytes(), dtype=np.int32,
                                         offset=1).reshape(-1, 2),
    "a list of pairs": lambda e: e.tolist(),
    "a DataFrame": lambda e: pd.DataFrame(e, columns=["u", "v"]),
}


@pytest.mark.parametrize("layout", EDGE_LAYOUTS)
def test_every_layout_of_the_edges_and_the_options(layout):
    instances = graphs(seed=3)
    keys, edges = interleaved(instances, list(range(len(instances))), seed=5)
    keys = np.array(keys)
    expected = bisplit.split_groups(keys, edges, evidence=True, workers=1)
    g = bisplit.split_groups(keys, EDGE_LAYOUTS[layout](edges), evidence=True, workers=2)
    assert [s.certificate_bytes() for s in g.splits] == [s.certificate_bytes() for s in expected.splits]
    # The answers alone, without the evidence, are the same.
    assert (bisplit.split_groups(keys, EDGE_LAYOUTS[layout](edges), workers=2).answers == expected.answers).all()
    # From 0, with a given n: as split has them.
    zero = bisplit.split_groups(keys, edges - 1, 400, base=0, evidence=True)
    for i, key in enumerate(zero.keys.tolist()):
        alone = bisplit.split(edges[keys == key] - 1, 400, base=0)
        assert zero.n[i] == 400 and zero.split(key).certificate_bytes() == alone.certificate_bytes()
        assert (zero.split(key).coloured == alone.coloured).all()


def value_lists(seed):
    made = [sumchain.generate(family, n, seed=seed) for family, n in
            [("random", 300), ("random", 1), ("random", 60), ("random", 1000)]]
    extreme = [-2**62, 2**62, 0, 1, -1]
    return [v.values.tolist() for v in made] + [extreme]


@pytest.mark.parametrize("kind", ["int64", "str", "pandas int", "pandas categorical"])
@pytest.mark.parametrize("dtype", [np.int64, np.int32, ">i8"])
def test_longest_chain_groups_is_longest_chain_on_each_keys_values(kind, dtype):
    instances = value_lists(seed=2)
    distinct = KEY_KINDS[kind](len(instances))
    keys, values = interleaved([[[v] for v in vs] for vs in instances], list(distinct), seed=1)
    values = values[:, 0]
    if dtype == np.int32:
        values = np.clip(values, -2**31, 2**31 - 1)
    values = values.astype(dtype)
    given = as_given(keys, distinct)
    L, R = -2**61, 2**61
    c = sumchain.longest_chain_groups(given, values, L, R, evidence=True, workers=3)
    for i, key in enumerate(dict.fromkeys(keys)):
        mine = values[rows_of(keys, key)]
        alone = sumchain.longest_chain(mine, L, R)
        assert c.length(key) == alone.length == c.lengths[i] and c.n[i] == alone.n
        assert c.chain(key).certificate_bytes() == alone.certificate_bytes()
        assert (values[c.rows(i)] == mine).all()


def one_instance_message(call):
    with pytest.raises(Exception) as fault:
        call()
    return type(fault.value), str(fault.value)


# keys, edges, options, the key that fails, then its edges alone for split.
SPLIT_FAULTS = [
    ([1, 2, 2], [[1, 2], [1, 0], [3, 3]], {}, "2", [[1, 0], [3, 3]]),
    # The first failing key in the keys' order, not in the threads' order.
    (["b", "a", "a", "b"], [[1, 2], [5, 0], [9, 1], [0, 1]], {"workers": 4}, "'b'", [[1, 2], [0, 1]]),
    ([7, 7], [[1, 2], [2, 2**31]], {}, "7", [[1, 2], [2, 2**31]]),
    ([7, 8], [[1, 2], [2, 3]], {"n": 2}, "8", [[2, 3]]),
    ([7], [[2**31 - 1, 0]], {"base": 0}, "7", [[2**31 - 1, 0]]),
    (np.array([2**64 - 1], dtype=np.uint64), np.array([[1, 2**64 - 1]], dtype=np.uint64), {}, "18446744073709551615",
     np.array([[1, 2**64 - 1]], dtype=np.uint64)),
    # int32 edges, read as the one-instance call reads a C-ordered int32 array.
    ([5, 5, 6], np.array([[1, 2], [3, 4], [1, 1]], dtype=np.int32), {"n": 3}, "5",
     np.array([[1, 2], [3, 4]], dtype=np.int32)),
    ([5, 6, 6], np.array([[0, 1], [2, -1], [1, 1]], dtype=np.int32), {"base": 0}, "6",
     np.array([[2, -1], [1, 1]], dtype=np.int32)),
    (["x" * 100], [[0, 1]], {}, "'" + "x" * 29 + "..." + "x" * 30 + "'", [[0, 1]]),
    (["caf\u00e9\n"], [[0, 1]], {}, "'caf?\\n'", [[0, 1]]),
]


@pytest.mark.parametrize("keys,edges,options,key,alone", SPLIT_FAULTS)
def test_a_rejected_instance_is_splits_message_led_by_its_key(keys, edges, options, key, alone):
    single = {k: v for k, v in options.items() if k != "workers"}
    error, message = one_instance_message(lambda: bisplit.split(np.asarray(alone), **single))
    with pytest.raises(error) as fault:
        bisplit.split_groups(np.asarray(keys), np.asarray(edges), **options)
    assert str(fault.value) == f"key {key}: {message}"


def test_a_rejected_chain_is_longest_chains_message_led_by_its_key():
    values = np.array([1, 2**63 - 1, 5, -2**63, 3], dtype=np.int64)
    error, message = one_instance_message(lambda: sumchain.longest_chain(values[[1, 3]], -5, 5))
    with pytest.raises(error) as fault:
        sumchain.longest_chain_groups(np.array([0, 1, 2, 1, 0]), values, -5, 5, workers=2)
    assert str(fault.value) == f"key 1: {message}"
    big = np.array([2**64 - 1], dtype=np.uint64)
    with pytest.raises(OverflowError, match=r'^key 3: value 1: "18446744073709551615" is not a 64-bit integer$'):
        sumchain.longest_chain_groups([3], big, 0, 1)


ARGUMENT_FAULTS = [
    (lambda: bisplit.split_groups([1, 2], [[1, 2]]), ValueError, "keys: 2 keys for 1 edges; each edge needs one"),
    (lambda: bisplit.split_groups([[1, 2]], [[1, 2]]), ValueError, "keys: an array of shape (m,), not (1, 2)"),
    (lambda: bisplit.split_groups([1], [[1.0, 2.0]]), TypeError, "edges: an array of integers, not float64"),
    (lambda: bisplit.split_groups([1], [[True, False]]), TypeError, "edges: an array of integers, not bool"),
    (lambda: bisplit.split_groups([1], [1, 2]), ValueError, "edges: an array of shape (m, 2), not (2,)"),
    (lambda: bisplit.split_groups(np.ma.masked_array([1], mask=[True]), [[1, 2]]), TypeError,
     "keys: a masked array, whose mask would be ignored; give its filled() or compressed() data"),
    (lambda: bisplit.split_groups([1], np.ma.masked_array([[1, 2]])), TypeError,
     "edges: a masked array, whose mask would be ignored; give its filled() or compressed() data"),
    (lambda: bisplit.split_groups([1.0, np.nan], [[1, 2], [2, 3]]), ValueError, "keys: row 2 has no key (None, NaN or NA)"),
    (lambda: bisplit.split_groups(np.array(["a", None], dtype=object), [[1, 2], [2, 3]]), ValueError,
     "keys: row 2 has no key (None, NaN or NA)"),
    (lambda: bisplit.split_groups(pd.Series([1, None], dtype="Int64"), [[1, 2], [2, 3]]), ValueError,
     "keys: row 2 has no key (None, NaN or NA)"),
    (lambda: bisplit.split_groups(np.array([[1], [2]], dtype=object)[:, 0], [[1, 2], [2, 3]]), None, None),
    (lambda: bisplit.split_groups(np.array([[1], "a"], dtype=object), [[1, 2], [2, 3]]), TypeError, None),
    (lambda: bisplit.split_groups([1], [[1, 2]], n=True), TypeError, "n: True is a bool, not an integer"),
    (lambda: bisplit.split_groups([1], [[1, 2]], n=2.0), TypeError, 'n: "2.0" is not an integer'),
    (lambda: bisplit.split_groups([1], [[1, 2]], n=-1), ValueError, "n is negative (-1)"),
    (lambda: bisplit.split_groups([1], [[1, 2]], n=2**31), OverflowError, 'n: "2147483648" is not a 32-bit integer'),
    (lambda: bisplit.split_groups([1], [[1, 2]], base=2), ValueError, "base must be 0 or 1, not 2"),
    (lambda: bisplit.split_groups([1], [[1, 2]], base=False), TypeError,
     "base: False is a bool, not an integer"),
    (lambda: bisplit.split_groups([1], [[1, 2]], evidence=1), TypeError, 'evidence: "1" is not a bool'),
    (lambda: bisplit.split_groups([1], [[1, 2]], workers=0), ValueError, "workers must be 1 to 1024, not 0"),
    (lambda: bisplit.split_groups([1], [[1, 2]], workers=10**6), ValueError,
     "workers must be 1 to 1024, not 1000000"),
    (lambda: bisplit.split_groups([1], [[1, 2]], workers=True), TypeError,
     "workers: True is a bool, not an integer"),
    (lambda: bisplit.split_groups([1], [[1, 2]], workers="x" * 99), TypeError,
     'workers: "' + "x" * 61 + '..." is not an integer'),
    (lambda: sumchain.longest_chain_groups([1], [1], True, 2), TypeError, "L: True is a bool, not an integer"),
    (lambda: sumchain.longest_chain_groups([1], [1], 0, 2**63), OverflowError, 'R: "9223372036854775808" is not a 64-bit integer'),
    (lambda: sumchain.longest_chain_groups([1], [[1]], 0, 1), ValueError, "values: an array of shape (n,), not (1, 1)"),
    (lambda: sumchain.longest_chain_groups([1, 1], [1], 0, 1), ValueError,
     "keys: 2 keys for 1 values; each value needs one"),
    (lambda: sumchain.longest_chain_groups([1], ["7"], 0, 1), TypeError, "values: an array of integers, not <U1"),
]


@pytest.mark.parametrize("call,error,message", ARGUMENT_FAULTS)
def test_argument_faults_are_exceptions(call, error, message):
    if error is None:
        call()  # one-item lists are keys like any other hashable
        return
    with pytest.raises(error) as fault:
        call()
    if message is not None:
        assert str(fault.value) == message


def test_no_rows_no_keys_and_integers_through_index():
    for call in (lambda: bisplit.split_groups([], np.empty((0, 2), dtype=np.int32)),
                 lambda: sumchain.longest_chain_groups(np.array([], dtype=np.int64), [], 0, 1, evidence=True)):
        g = call()
        assert len(g) == 0 and g.keys.size == 0 and g.n.size == 0
    g = bisplit.split_groups([4, 4], [[1, 2], [2, 3]], n=np.int16(9), base=np.uint8(1), workers=np.int64(2))
    assert g.answer(4) == 1 and g.n.tolist() == [9]
    with pytest.raises(KeyError):
        g.answer(5)
    with pytest.raises(ValueError, match="evidence"):
        g.split(4)


def test_results_pickle_and_make_frames():
    keys = np.array(["a", "b", "a", "c"])
    g = bisplit.split_groups(keys, [[1, 2], [1, 1], [2, 3], [3, 1]])
    back = pickle.loads(pickle.dumps(g))
    assert back.keys.tolist() == ["a", "b", "c"] and back.answers.tolist() == [1, -1, 1]
    assert back.answer("b") is None and back.m.tolist() == [2, 1, 1]
    frame = g.to_frame()
    assert frame.to_dict("list") == {"key": ["a", "b", "c"], "answer": [1, -1, 1], "n": [3, 1, 3], "m": [2, 1, 1]}
    c = sumchain.longest_chain_groups(pd.Series([2, 1, 2]), [5, 9, -4], 0, 3)
    assert pickle.loads(pickle.dumps(c)).to_frame().to_dict("list") == {"key": [2, 1], "length": [2, 1], "n": [2, 1]}
    try:
        pickle.dumps(bisplit.split([(1, 2)]))
    except TypeError:
        return  # the one-instance results themselves do not pickle in this build
    with_evidence = bisplit.split_groups(keys, [[1, 2], [1, 1], [2, 3], [3, 1]], evidence=True)
    again = pickle.loads(pickle.dumps(with_evidence))
    assert [s.certificate_bytes() for s in again.splits] == [s.certificate_bytes() for s in with_evidence.splits]


def test_the_default_workers_are_the_cpus_this_process_may_use(monkeypatch):
    from bisplit_sumchain import _groups
    assert _groups.workers(None) == len(os.sched_getaffinity(0))
    monkeypatch.setattr(os, "sched_getaffinity", lambda pid: {3})
    assert _groups.workers(None) == 1


def big_instance(seed, count=400, apart=False):
    rng = np.random.default_rng(seed)
    sizes = rng.integers(10, 1001, count)
    keys = np.repeat(np.arange(count, dtype=np.int64), sizes)
    if not apart:
        keys = rng.permutation(keys)
    edges = rng.integers(1, 300, (len(keys), 2)).astype(np.int32)
    return keys, edges


@pytest.mark.parametrize("apart", [False, True], ids=["keys shuffled", "keys apart"])
def test_another_thread_writing_into_the_arrays_cannot_crash_the_call(apart):
    keys, edges = big_instance(seed=11, apart=apart)
    expected = bisplit.split_groups(keys, edges, workers=2).answers.copy()
    values = edges[:, 0].astype(np.int64)
    stop = threading.Event()

    def scribble():
        rng = np.random.default_rng(1)
        while not stop.is_set():
            at = rng.integers(0, len(keys), 64)
            edges[at, 0] = 2**30
            if not apart or rng.random() < 0.01:
                before = keys[at]
                keys[at] = -rng.integers(0, 2**62)
                keys[at] = before
            values[at] = 2**63 - 1
            edges[at, 0] = 1
    writer = threading.Thread(target=scribble)
    writer.start()
    try:
        for _ in range(20):
            for call in (lambda: bisplit.split_groups(keys, edges, workers=4),
                         lambda: bisplit.split_groups(keys, edges, base=0, evidence=True, workers=3),
                         lambda: sumchain.longest_chain_groups(keys, values, -2**62, 2**62, workers=4)):
                try:
                    call()
                except (ValueError, OverflowError):
                    pass  # a change can make the instance a rejected one, never worse
    finally:
        stop.set()
        writer.join()
    assert expected.size > 0


def scribble_in_shared_memory(name, shape, rounds):
    from multiprocessing import shared_memory
    block = shared_memory.SharedMemory(name=name)
    edges = np.ndarray(shape, dtype=np.int32, buffer=block.buf)
    rng = np.random.default_rng(2)
    for _ in range(rounds):
        at = rng.integers(0, shape[0], 256)
        edges[at, 1] = 2**31 - 1
        edges[at, 1] = 1
    del edges
    block.close()


def test_another_process_writing_into_shared_memory_cannot_crash_the_call():
    from multiprocessing import shared_memory
    keys, edges = big_instance(seed=12, count=100)
    block = shared_memory.SharedMemory(create=True, size=edges.nbytes)
    try:
        shared = np.ndarray(edges.shape, dtype=np.int32, buffer=block.buf)
        shared[:] = edges
        writer = multiprocessing.get_context("spawn").Process(
            target=scribble_in_shared_memory, args=(block.name, edges.shape, 20000))
        writer.start()
        calls = 0
        while writer.is_alive() or calls < 5:
            try:
                bisplit.split_groups(keys, shared, workers=3)
            except (ValueError, OverflowError):
                pass
            calls += 1
        writer.join()
        assert writer.exitcode == 0
        del shared
    finally:
        block.close()
        block.unlink()


def test_the_dask_example_gives_one_processs_answers_on_a_local_cluster():
    example = Path(__file__).resolve().parents[2] / "examples" / "dask_groups.py"
    done = subprocess.run([sys.executable, str(example), "--processes", "3", "--instances", "60", "--seed", "4"],
                          capture_output=True, timeout=300, check=False)
    assert (done.returncode, done.stderr) == (0, b"")
    assert done.stdout.decode() == (
        "block split: 60 keys on 3 worker processes: the same answers as one process\n"
        "sum chain: 60 keys on 3 worker processes: the same answers as one process\n")


@pytest.mark.parametrize("keys", [
    ["b", "a", "b", "c", "a"],
    [(1, "x"), (2, "y"), (1, "x"), 3.5, 3.5],
    [True, False, False, True, True],
    [0.5, -0.0, 0.0, 2.0, 0.5],
])
def test_keys_numbered_without_pandas_are_numbered_as_with_it(monkeypatch, keys):
    from bisplit_sumchain import _groups
    array = np.array(keys) if not isinstance(keys[0], tuple) else np.empty(len(keys), dtype=object)
    if array.dtype == object:
        array[:] = keys
    edges = [[1, 2], [2, 3], [3, 1], [1, 1], [3, 4]]
    with_pandas = bisplit.split_groups(array, edges, evidence=True)
    monkeypatch.setattr(_groups, "pandas_module", lambda: None)
    without = bisplit.split_groups(array, edges, evidence=True)
    assert without.keys.tolist() == with_pandas.keys.tolist() == list(dict.fromkeys(keys))
    assert without.answers.tolist() == with_pandas.answers.tolist()
    assert [s.certificate_bytes() for s in without.splits] == [s.certificate_bytes() for s in with_pandas.splits]
    with pytest.raises(ValueError, match=r"^keys: row 3 has no key \(None, NaN or NA\)$"):
        bisplit.split_groups(np.array(["a", "b", None], dtype=object), [[1, 2]] * 3)
    with pytest.raises(ImportError, match="pandas"):
        without.to_frame()


def many_rows(layout):
    """About 150,000 rows of 300 keys: each key's rows one run ("apart"), all
    shuffled together, apart for the first half and shuffled after it, or
    apart with one key coming back at the end."""
    rng = np.random.default_rng(len(layout))
    sizes = rng.integers(10, 1001, 300)
    keys = np.repeat(np.arange(300, dtype=np.int64) * 3 + 1, sizes)
    edges = rng.integers(1, 200, (len(keys), 2))
    half = len(keys) // 2
    mixed = {"apart": slice(0, 0), "shuffled": slice(0, len(keys)), "apart, then shuffled": slice(half, len(keys))}
    if layout == "a key comes back":
        keys = np.concatenate([keys, keys[:5]])
        edges = np.concatenate([edges, edges[:5]])
    else:
        part = mixed[layout]
        keys[part] = rng.permutation(keys[part])
    return keys, edges


@pytest.mark.parametrize("layout", ["apart", "shuffled", "apart, then shuffled", "a key comes back"])
def test_many_rows_in_every_layout_are_the_one_instance_calls(layout):
    keys, edges = many_rows(layout)
    values = edges[:, 0] - 100
    by_key = np.argsort(keys, kind="stable")
    bounds = np.flatnonzero(np.diff(keys[by_key])) + 1
    rows = dict(zip(keys[by_key][np.concatenate(([0], bounds))].tolist(), np.split(by_key, bounds)))
    g = bisplit.split_groups(keys, edges, evidence=True, workers=4)
    c = sumchain.longest_chain_groups(keys, values, -20, 20, evidence=True, workers=4)
    assert g.keys.tolist() == list(dict.fromkeys(keys.tolist())) == c.keys.tolist()
    for i, key in enumerate(g.keys.tolist()):
        assert (g.rows(i) == rows[key]).all() and (c.rows(i) == rows[key]).all()
        if i % 10 == 0:
            assert g.split(key).certificate_bytes() == bisplit.split(edges[rows[key]]).certificate_bytes()
            assert c.chain(key).certificate_bytes() == sumchain.longest_chain(values[rows[key]], -20, 20).certificate_bytes()
    # One thread takes all rows as one stretch, its runs turning into a
    # number a row where they get short.
    one = bisplit.split_groups(keys, edges, evidence=True, workers=1)
    assert (one.answers == g.answers).all() and (one.keys == g.keys).all()
    assert all((one.rows(i) == g.rows(i)).all() for i in range(len(g)))
    assert (sumchain.longest_chain_groups(keys, values, -20, 20, workers=1).lengths == c.lengths).all()
