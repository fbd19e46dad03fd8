#!/usr/bin/env python3
"""Sets the composite benchmarks beside vips on images of the same sizes (bench_imaging_vips
sets the conversions and the resize beside vips in process).

Usage: compare_geometry_with_vips.py <build dir>   (built with -DRF_BUILD_BENCH=ON)

See vips_compare.py for how the times compare."""
import os
import sys
import tempfile

from vips_compare import best_of, noise, our_times, print_ratios, vips

def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    with tempfile.TemporaryDirectory() as tmp:
        p = lambda name: os.path.join(tmp, name)
        noise(p("bottom.v"), 1920, 1080, 3)
        noise(p("top.v"), 1920, 1080, 3)
        pairs = {}
        for mode in ("multiply", "screen", "overlay"):
            name = "BM_Composite" + mode.capitalize()
            pairs[name] = [("composite2", p("bottom.v"), p("top.v"), p("a.v"), mode)]
        vips_ms = {name: best_of(3, steps) for name, steps in pairs.items()}
    print_ratios("operation", our_times(build, "bench_imaging_geometry"), vips_ms)


if __name__ == "__main__":
    main()
