"""A caller's array that changes during a call: by another thread while the
GIL is released, or by another process through shared memory. Each call
reads the array once, so it answers for the array as it was or as it became
(a single entry flips here, so the call sees one or the other) or raises the
clean exception of the changed instance; it never crashes or reads astray.
"""

import multiprocessing
import threading
from multiprocessing import shared_memory

import numpy as np
import pytest

from bisplit_sumchain import bisplit, sumchain

CALLS = 12
EDGES = 400_000
FAR = 2**30


def edge_array(dtype, order="C", offset=0, base=1):
    made = bisplit.generate("random", EDGES // 4, EDGES, seed=11)
    edges = np.asarray(made.edges - (1 - base), dtype=dtype, order=order)
    if offset:
        # The same values, one byte past an aligned start.
        raw = bytearray(edges.nbytes + offset)
        unaligned = np.frombuffer(raw, dtype=dtype, count=edges.size, offset=offset).reshape(edges.shape)
        unaligned[...] = edges
        assert not unaligned.flags.aligned
        edges = unaligned
    return made.n, edges


class Flipper:
    """A thread that sets entry `at` of `array` to `far` and back, without end."""

    def __init__(self, array, at, far):
        self.array, self.at, self.far = array, at, far
        self.near = array[at]
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        a, at, far, near = self.array, self.at, self.far, self.near
        while not self.stop.is_set():
            a[at] = far
            a[at] = near

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()
        self.array[self.at] = self.near


# dtype, order, byte offset, base: the in-place int32 case, the copy paths,
# an unaligned array.
SPLIT_LAYOUTS = [
    (np.int32, "C", 0, 0), (np.int32, "C", 0, 1), (np.int64, "C", 0, 1),
    (np.int32, "F", 0, 0), (np.int32, "C", 1, 0), (np.uint32, "C", 0, 1),
]


@pytest.mark.parametrize("dtype,order,offset,base", SPLIT_LAYOUTS)
def test_split_of_an_array_another_thread_changes(dtype, order, offset, base):
    n, edges = edge_array(dtype, order, offset, base)
    expected = bisplit.split(edges, n, base=base).certificate_bytes()
    at = (EDGES // 2, 1)
    outside = f"edge {EDGES // 2 + 1}: vertex {FAR} is outside {base}..{n - 1 + base}"
    answers, faults = 0, 0
    with Flipper(edges, at, FAR):
        for _ in range(CALLS):
            try:
                got = bisplit.split(edges, n, base=base)
            except ValueError as fault:
                assert str(fault) == outside
                faults += 1
            else:
                assert got.certificate_bytes() == expected
                answers += 1
    assert answers + faults == CALLS


@pytest.mark.parametrize("dtype,offset", [(np.int64, 0), (np.int64, 3), (np.int32, 0)])
def test_longest_chain_of_an_array_another_thread_changes(dtype, offset):
    made = sumchain.generate("random", 200_000, seed=5, L=-50, R=50, min=-100, max=100)
    values = np.asarray(made.values, dtype=dtype)
    if offset:
        raw = bytearray(values.nbytes + offset)
        values = np.frombuffer(raw, dtype=dtype, count=values.size, offset=offset)
        values[...] = made.values
    expected = sumchain.longest_chain(values, made.L, made.R).certificate_bytes()
    # The lowest value a dtype holds: with it, R - value leaves 64 bits for
    # int64 and merely changes the chain for int32.
    far = np.iinfo(dtype).min
    at = len(values) // 3
    seen = {expected}
    if dtype == np.int32:
        changed = values.copy()
        changed[at] = far
        seen.add(sumchain.longest_chain(changed, made.L, made.R).certificate_bytes())
    with Flipper(values, at, far):
        for _ in range(CALLS):
            try:
                got = sumchain.longest_chain(values, made.L, made.R)
            except ValueError as fault:
                assert dtype == np.int64
                assert str(fault) == f"value {at + 1}: R - value is outside the signed 64-bit range"
            else:
                assert got.certificate_bytes() in seen


def write_without_end(name, shape, dtype, at, far, stop):
    shared = shared_memory.SharedMemory(name=name)
    array = np.ndarray(shape, dtype=dtype, buffer=shared.buf)
    near = array[at]
    while not stop.is_set():
        for _ in range(1000):
            array[at] = far
            array[at] = near
    del array
    shared.close()


def test_split_of_shared_memory_another_process_writes():
    n, edges = edge_array(np.int32, base=0)
    shared = shared_memory.SharedMemory(create=True, size=edges.nbytes)
    try:
        array = np.ndarray(edges.shape, dtype=edges.dtype, buffer=shared.buf)
        array[...] = edges
        split = bisplit.split(array, n, base=0)
        expected = split.certificate_bytes()
        context = multiprocessing.get_context("fork")
        stop = context.Event()
        at = (EDGES // 3, 0)
        writer = context.Process(target=write_without_end, args=(shared.name, edges.shape, edges.dtype, at, FAR, stop))
        writer.start()
        try:
            for _ in range(CALLS):
                try:
                    got = bisplit.split(array, n, base=0)
                except ValueError as fault:
                    assert str(fault) == f"edge {EDGES // 3 + 1}: vertex {FAR} is outside 0..{n - 1}"
                else:
                    assert got.certificate_bytes() == expected
                # The verifier reads the same memory through check.
                try:
                    verdict = bisplit.check(array, expected, n, base=0)
                except ValueError:
                    pass
                else:
                    assert verdict.blocks == split.answer
        finally:
            stop.set()
            writer.join()
        assert writer.exitcode == 0
        del array
    finally:
        shared.close()
        shared.unlink()
