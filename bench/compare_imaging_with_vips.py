#!/usr/bin/env python3
"""Sets the imaging conversion benchmarks beside vips on a 6000 x 4000 image.

Usage: compare_imaging_with_vips.py <build dir>   (built with -DRF_BUILD_BENCH=ON)

vips runs from its command line on .v files, so its times include reading and writing the
image; ours are in memory. Each vips time is the best of three runs. A ratio above 1 means our
conversion took less time than vips."""
import json
import os
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 6000, 4000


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


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    bench = os.path.join(build, "bench", "bench_imaging")
    with tempfile.TemporaryDirectory() as tmp:
        p = lambda name: os.path.join(tmp, name)
        vips("gaussnoise", p("noise.v"), str(WIDTH), str(HEIGHT), "--mean", "128", "--sigma", "50")
        vips("cast", p("noise.v"), p("grey.v"), "uchar")
        vips("bandjoin", f"{p('grey.v')} {p('grey.v')} {p('grey.v')}", p("rgb.v"))
        vips("bandjoin_const", p("rgb.v"), p("rgba.v"), "255")
        vips("colourspace", p("rgb.v"), p("rgb16.v"), "rgb16")
        pairs = {
            "BM_BGR24ToBGRA32Premultiplied": [
                ("bandjoin_const", p("rgb.v"), p("a.v"), "255"),
                ("premultiply", p("a.v"), p("b.v")),
                ("cast", p("b.v"), p("c.v"), "uchar"),
            ],
            "BM_BGR24ToBGRA32": [("bandjoin_const", p("rgb.v"), p("a.v"), "255")],
            "BM_BGRA32ToBGR24": [("extract_band", p("rgba.v"), p("a.v"), "0", "--n", "3")],
            "BM_BGR24ToRGBA64": [("colourspace", p("rgb.v"), p("a.v"), "rgb16")],
            "BM_RGBA64ToBGR24": [("colourspace", p("rgb16.v"), p("a.v"), "srgb")],
        }
        vips_ms = {name: best_of(3, steps) for name, steps in pairs.items()}
    out = subprocess.run([bench, "--benchmark_format=json"], check=True, capture_output=True,
                         text=True).stdout
    ours = {}
    for entry in json.loads(out)["benchmarks"]:
        name = entry["name"].split("/")[0]
        unit = {"ms": 1.0, "us": 1e-3, "ns": 1e-6}[entry["time_unit"]]
        ours[name] = entry["real_time"] * unit
    print(f"{'conversion':34} {'ours ms':>9} {'vips ms':>9} {'vips/ours':>9}")
    for name, theirs in vips_ms.items():
        mine = ours.get(name)
        if mine:
            print(f"{name:34} {mine:9.1f} {theirs:9.1f} {theirs / mine:9.2f}")


if __name__ == "__main__":
    main()
