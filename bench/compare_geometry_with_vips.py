#!/usr/bin/env python3
"""Sets the resize and composite benchmarks beside vips on images of the same sizes.

Usage: compare_geometry_with_vips.py <build dir>   (built with -DRF_BUILD_BENCH=ON)

vips runs from its command line on .v files, so its times include reading and writing the
image; ours are in memory. Each vips time is the best of three runs. A ratio above 1 means our
operation took less time than vips."""
import json
import os
import subprocess
import sys
import tempfile
import time


def vips(*args):
    subprocess.run(["vips", *args], check=True, stdout=subprocess.DEVNULL)


def best_of(runs, steps):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        for step in steps:
            vips(*step)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best * 1000.0


def noise(path, width, height, bands):
    base = path + ".grey.v"
    vips("gaussnoise", path + ".f.v", str(width), str(height), "--mean", "128", "--sigma", "50")
    vips("cast", path + ".f.v", base, "uchar")
    vips("bandjoin", " ".join([base] * bands), path)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    bench = os.path.join(build, "bench", "bench_imaging_geometry")
    with tempfile.TemporaryDirectory() as tmp:
        p = lambda name: os.path.join(tmp, name)
        noise(p("big.v"), 6000, 4000, 3)
        noise(p("bottom.v"), 1920, 1080, 3)
        noise(p("top.v"), 1920, 1080, 3)
        pairs = {
            "BM_ResizeLinear": [("resize", p("big.v"), p("a.v"), "0.25", "--kernel", "linear")],
            "BM_ResizeCubic": [("resize", p("big.v"), p("a.v"), "0.25", "--kernel", "cubic")],
        }
        for mode in ("multiply", "screen", "overlay"):
            name = "BM_Composite" + mode.capitalize()
            pairs[name] = [("composite2", p("bottom.v"), p("top.v"), p("a.v"), mode)]
        vips_ms = {name: best_of(3, steps) for name, steps in pairs.items()}
    out = subprocess.run([bench, "--benchmark_format=json"], check=True, capture_output=True,
                         text=True).stdout
    ours = {}
    for entry in json.loads(out)["benchmarks"]:
        name = entry["name"].split("/")[0]
        unit = {"ms": 1.0, "us": 1e-3, "ns": 1e-6}[entry["time_unit"]]
        ours[name] = entry["real_time"] * unit
    print(f"{'operation':24} {'ours ms':>9} {'vips ms':>9} {'vips/ours':>9}")
    for name, theirs in vips_ms.items():
        mine = ours.get(name)
        if mine:
            print(f"{name:24} {mine:9.1f} {theirs:9.1f} {theirs / mine:9.2f}")


if __name__ == "__main__":
    main()
