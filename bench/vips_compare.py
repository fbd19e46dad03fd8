"""What the scripts that set our benchmarks beside the vips command line share.

vips runs from its command line on .v files, so its times include reading and writing the
image; ours are in memory. Each vips time is the best of three runs. A ratio above 1 means our
code took less time than vips."""
import json
import os
import subprocess
import time


def vips(*args):
    subprocess.run(["vips", *args], check=True, stdout=subprocess.DEVNULL)


def best_of(runs, steps):
    """The shortest of `runs` runs of the vips steps, in milliseconds."""
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        for step in steps:
            vips(*step)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best * 1000.0


def noise(path, width, height, bands):
    """An 8-bit noise image of `bands` bands."""
    base = path + ".grey.v"
    vips("gaussnoise", path + ".f.v", str(width), str(height), "--mean", "128", "--sigma", "50")
    vips("cast", path + ".f.v", base, "uchar")
    vips("bandjoin", " ".join([base] * bands), path)


def our_times(build, program):
    """Milliseconds per benchmark of one of our benchmark programs, by benchmark name."""
    bench = os.path.join(build, "bench", program)
    out = subprocess.run([bench, "--benchmark_format=json"], check=True, capture_output=True,
                         text=True).stdout
    times = {}
    for entry in json.loads(out)["benchmarks"]:
        unit = {"ms": 1.0, "us": 1e-3, "ns": 1e-6}[entry["time_unit"]]
        times[entry["name"].split("/")[0]] = entry["real_time"] * unit
    return times


def print_ratios(title, ours, vips_ms):
    width = max([len(title)] + [len(name) for name in vips_ms]) + 2
    print(f"{title:{width}} {'ours ms':>9} {'vips ms':>9} {'vips/ours':>9}")
    for name, theirs in vips_ms.items():
        mine = ours.get(name)
        if mine:
            print(f"{name:{width}} {mine:9.1f} {theirs:9.1f} {theirs / mine:9.2f}")
