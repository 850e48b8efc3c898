#!/usr/bin/python3
"""The trivial member call of in_process_bench (clsOctopus.mtdGetActiveXVersion)
from Python through the zan_pos package, timed like a Google Benchmark case
and written as one: `python_member_call.py OUT.json REPETITIONS MIN_SECONDS`
(the library from ZAN_POS_LIBRARY, the package from PYTHONPATH)."""

import json
import statistics
import sys
import time

import zan_pos


def main():
    out, repetitions, min_seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    octopus = zan_pos.create("ZAN_POS.clsOctopus")
    call = octopus.mtdGetActiveXVersion
    for _ in range(1000):  # warm up
        call()
    times = []
    for _ in range(repetitions):
        calls, start = 0, time.perf_counter()
        while True:
            for _ in range(1000):
                call()
            calls += 1000
            elapsed = time.perf_counter() - start
            if elapsed >= min_seconds:
                break
        times.append(elapsed / calls * 1e9)
    octopus.release()
    name = "MemberCall/python"
    benchmarks = [{"name": name, "run_name": name, "run_type": "iteration", "real_time": t, "time_unit": "ns"}
                  for t in times]
    benchmarks.append({"name": name + "_median", "run_name": name, "run_type": "aggregate",
                       "aggregate_name": "median", "real_time": statistics.median(times), "time_unit": "ns"})
    with open(out, "w") as f:
        json.dump({"benchmarks": benchmarks}, f)


if __name__ == "__main__":
    main()
