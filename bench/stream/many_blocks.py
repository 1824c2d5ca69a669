#!/usr/bin/python3
"""Writes a block split instance of many short blocks: M edges over N
vertices, cut about every 13 edges, the shape of a large real edge list
(5*10^7 edges in some 3.7 million blocks).

Each block is a path through random vertices, 9 to 16 edges long, and the
edge that closes an odd cycle on it from the path's first vertex opens the
next block; its walk is the path back to that vertex.

usage: many_blocks.py N M [SEED] > instance.txt
"""
import sys

import numpy as np


def main() -> None:
    n, m = int(sys.argv[1]), int(sys.argv[2])
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rng = np.random.default_rng(seed)
    out = sys.stdout.buffer
    out.write(b"%d %d\n" % (n, m))
    written = 0
    while written < m:
        # Paths of 9..16 edges, each followed by the edge to its first vertex
        # from one an even number of steps on, which closes an odd cycle.
        lengths = rng.integers(9, 17, size=1 << 16)
        vertices = rng.integers(1, n + 1, size=int(lengths.sum() + lengths.size))
        path_start = np.concatenate([[0], np.cumsum(lengths + 1)[:-1]])
        back = 2 * rng.integers(1, lengths // 2 + 1)
        # Edge slots: each path's edges, then its closing edge.
        slot_start = np.concatenate([[0], np.cumsum(lengths + 1)[:-1]])
        total = int((lengths + 1).sum())
        block_of = np.repeat(np.arange(lengths.size), lengths + 1)
        step = np.arange(total) - slot_start[block_of]
        closing = step == lengths[block_of]
        first = vertices[path_start[block_of] + np.where(closing, back[block_of], step)]
        second = vertices[path_start[block_of] + np.where(closing, 0, step + 1)]
        # A vertex drawn twice in a row would make a loop: its neighbour instead.
        second = np.where(first == second, first % n + 1, second)
        edges = np.stack([first, second], axis=1)[: m - written]
        np.savetxt(out, edges, fmt="%d")
        written += len(edges)

if __name__ == "__main__":
    main()
