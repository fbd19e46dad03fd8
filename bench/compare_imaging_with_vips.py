#!/usr/bin/env python3
"""Sets the imaging conversion benchmarks beside vips on a 6000 x 4000 image.

Usage: compare_imaging_with_vips.py <build dir>   (built with -DRF_BUILD_BENCH=ON)

See vips_compare.py for how the times compare."""
import os
import sys
import tempfile

from vips_compare import best_of, our_times, print_ratios, vips

WIDTH, HEIGHT = 6000, 4000


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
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
    print_ratios("conversion", our_times(build, "bench_imaging"), vips_ms)


if __name__ == "__main__":
    main()
