#!/usr/bin/python3
"""Many instances on a Dask cluster: the block split and the sum chain of
every key of a table, a Dask DataFrame's partitions solved by the grouped
calls on the worker processes of a distributed.LocalCluster, and the same
table solved in this one process: the answers must agree.

  examples/dask_groups.py [--processes P] [--instances K] [--seed S]

The table holds one row per edge (key, position, u, v) and one per value
(key, position, value), its rows shuffled as rows from many files come. On a
cluster, the rows of one key must meet in one partition, in their order:
shuffle on the key, then sort each partition by position. The same code runs
on any cluster: give distributed.Client the scheduler's address instead of a
LocalCluster, with the module installed on every worker
(python3-bisplit-sumchain), and read the table with dask.dataframe.read_csv
or read_parquet instead of from_pandas.

Prints one line per problem; exit status 0 when the cluster's answers are
the one process's, 1 when they differ.
"""

import argparse
import logging
import sys
import tempfile

import numpy as np
import pandas as pd

from bisplit_sumchain import bisplit, sumchain

L, R = -(10**6), 10**6


def tables(instances, seed):
    """An edge table and a value table of `instances` keys each, rows shuffled."""
    rng = np.random.default_rng(seed)
    edges, values = [], []
    for key in range(instances):
        size = int(rng.integers(10, 1001))
        graph = bisplit.generate("random", size, size, seed=seed + key)
        edges.append(pd.DataFrame({"key": key, "position": np.arange(size), "u": graph.edges[:, 0],
                                   "v": graph.edges[:, 1]}))
        chain = sumchain.generate("random", size, seed=seed + key, L=L, R=R)
        values.append(pd.DataFrame({"key": key, "position": np.arange(size), "value": chain.values}))
    shuffled = [pd.concat(parts, ignore_index=True) for parts in (edges, values)]
    return [table.sample(frac=1, random_state=seed).reset_index(drop=True) for table in shuffled]


def split_partition(part, workers=1):
    """The grouped split of one partition's keys, each key's edges in order."""
    part = part.sort_values("position", kind="stable")
    return bisplit.split_groups(part["key"], part[["u", "v"]], workers=workers).to_frame()


def chain_partition(part, workers=1):
    """The grouped chain of one partition's keys, each key's values in order."""
    part = part.sort_values("position", kind="stable")
    return sumchain.longest_chain_groups(part["key"], part["value"], L, R, workers=workers).to_frame()


def on_cluster(table, solve, meta, processes):
    import dask.dataframe as dd
    frame = dd.from_pandas(table, npartitions=4 * processes)
    # Every key's rows in one partition, whichever worker holds it.
    together = frame.shuffle("key", npartitions=2 * processes)
    return together.map_partitions(solve, meta=meta).compute()


def same(one, many):
    one = one.sort_values("key").reset_index(drop=True)
    many = many.sort_values("key").reset_index(drop=True)
    return one.equals(many.astype(one.dtypes.to_dict()))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--processes", type=int, default=3)
    parser.add_argument("--instances", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    import dask
    from distributed import Client, LocalCluster

    edges, values = tables(args.instances, args.seed)
    # One process, all its cores: the reference.
    alone = [split_partition(edges, workers=None), chain_partition(values, workers=None)]
    # The cluster's own logs stay quiet: on a loaded machine a worker may log
    # a heartbeat that missed the scheduler as it closed. A task that fails
    # raises here all the same.
    with tempfile.TemporaryDirectory() as scratch, dask.config.set({"temporary-directory": scratch}):
        with LocalCluster(n_workers=args.processes, threads_per_worker=1, processes=True, dashboard_address=":0",
                          silence_logs=logging.CRITICAL) as cluster, Client(cluster):
            spread = [on_cluster(edges, split_partition, alone[0].iloc[:0], args.processes),
                      on_cluster(values, chain_partition, alone[1].iloc[:0], args.processes)]
    status = 0
    for name, one, many in zip(("block split", "sum chain"), alone, spread):
        agree = same(one, many)
        print(f"{name}: {len(one)} keys on {args.processes} worker processes: "
              + ("the same answers as one process" if agree else "answers differ from one process"))
        status |= not agree
    return status


if __name__ == "__main__":
    sys.exit(main())
