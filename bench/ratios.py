#!/usr/bin/env python3
"""Prints the benchmark ratios of docs/benchmarks.md from Google Benchmark JSON output.

    bench/ratios.py STREAM_JSON TREE_JSON

Both files come from runs with --benchmark_repetitions=N (N >= 3) and
--benchmark_out_format=json, without --benchmark_report_aggregates_only, so that every
repetition is there. Each ratio is the median of ours over the median of the baseline; the
range is the lowest over the highest and the highest over the lowest repetition.
"""
import json
import statistics
import sys


def repetitions(path):
    runs = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        runs.setdefault(b["run_name"], []).append(b)
    return runs


def times(runs, name):
    return [b["real_time"] for b in runs[name]]


def ratio(runs, ours, base, rate=False):
    a, b = times(runs, ours), times(runs, base)
    if rate:  # the rate of ours as a share of the baseline's: time(base) / time(ours)
        a, b = b, a
    mid = statistics.median(a) / statistics.median(b)
    return f"{mid:.2f}x ({min(a) / max(b):.2f}-{max(a) / min(b):.2f})"


def counter(runs, name, key, unit=""):
    v = [b[key] for b in runs[name]]
    digits = 2 if unit else 1
    return f"{statistics.median(v):.{digits}f}{unit} ({min(v):.{digits}f}-{max(v):.{digits}f})"


def main():
    stream, tree = repetitions(sys.argv[1]), repetitions(sys.argv[2])
    rows = [
        ("full GetNext walk, 1,000,000 nodes, vs plain tree",
         ratio(tree, "BM_Walk/1000000", "BM_Walk_Baseline/1000000")),
        ("destroy 1,000,000 nodes vs plain tree",
         ratio(tree, "BM_Destroy/1000000", "BM_Destroy_Baseline/1000000")),
        ("the same walk, each walk paired with the plain tree's",
         counter(tree, "BM_WalkPaired/manual_time", "vs_baseline", "x")),
        ("the same destroy, each paired with the plain tree's",
         counter(tree, "BM_DestroyPaired/iterations:10/manual_time", "vs_baseline", "x")),
        ("save vs cereal, both into a reused buffer",
         ratio(stream, "BM_SaveStream_Reused", "BM_CerealSave_Reused")),
        ("save vs cereal, both cold (fresh buffer, fresh thread)",
         ratio(stream, "BM_SaveStream_Cold/manual_time", "BM_CerealSave_Cold/manual_time")),
        ("load vs cereal, warm",
         ratio(stream, "BM_LoadStream_Warm", "BM_CerealLoad_Warm")),
        ("load vs cereal, first load (cold)",
         ratio(stream, "BM_LoadStream_Cold/manual_time", "BM_CerealLoad_Cold/manual_time")),
        ("first save into a fresh stream vs into a reused one",
         ratio(stream, "BM_SaveStream_Cold/manual_time", "BM_SaveStream_Reused")),
        ("first save vs a save into a reused stream on a fresh thread",
         ratio(stream, "BM_SaveStream_Cold/manual_time",
               "BM_SaveStream_ReusedOnFreshThread/manual_time")),
        ("the same on the benchmark's thread, each first save paired with a reused one",
         counter(stream, "BM_SaveStream_FirstVsReusedPaired/manual_time", "vs_baseline", "x")),
        ("first load vs warm load",
         ratio(stream, "BM_LoadStream_Cold/manual_time", "BM_LoadStream_Warm")),
        ("SaveNodrelToText, share of the kernel's rate",
         ratio(stream, "BM_TextEncode", "BM_TextKernelEncode", rate=True)),
        ("SaveNodrelToText into a fresh string, share of the kernel's rate into a fresh buffer",
         ratio(stream, "BM_TextEncode_Fresh", "BM_TextKernelEncode_Fresh", rate=True)),
        ("LoadNodrelFromText, share of the kernel's rate",
         ratio(stream, "BM_TextDecode", "BM_TextKernelDecode", rate=True)),
        ("memory of a loaded demo tree per node (bytes)",
         counter(stream, "BM_LoadedTreeMemory/iterations:1", "bytes_per_node")),
        ("memory of the cereal baseline's tree per node (bytes)",
         counter(stream, "BM_CerealTreeMemory/iterations:1", "bytes_per_node")),
    ]
    width = max(len(r[0]) for r in rows)
    for name, value in rows:
        print(f"{name:<{width}}  {value}")


if __name__ == "__main__":
    main()
