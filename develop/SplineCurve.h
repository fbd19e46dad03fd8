// A natural cubic spline through up to 256 curve nodes (second derivative 0 at both ends),
// evaluated per segment and sampled into an integer table. A plain fixed-size record: no heap.
#pragma once

#include <cstdint>

struct SplineCurve {
    static constexpr int kMaxNodes = 256;

    double x[kMaxNodes];     // node positions, ascending
    double y[kMaxNodes];     // node values
    double d[kMaxNodes];     // cubic coefficient of each segment
    double l[kMaxNodes];     // working storage of the tridiagonal solve
    double mu[kMaxNodes];    //
    double z[kMaxNodes];     //
    double alpha[kMaxNodes]; //
    double b[kMaxNodes];     // linear coefficient
    double h[kMaxNodes];     // segment widths
    double q[kMaxNodes];     // quadratic coefficient (0 at the last node)
    std::int32_t n;          // node count
    std::int32_t kind;       // 2: natural cubic spline, the only kind

    // No nodes, kind 2.
    void Init();
    // Node i = (pairs[2i], pairs[2i + 1]); at most kMaxNodes nodes are taken.
    void SetNodes(const int* pairs, int count);
    // b, q and d of every segment; one node gives the constant at its value.
    void Solve();
    // The segment's cubic at t; 0 outside the nodes.
    double Evaluate(double t) const;
    // out[k] for k < count at t = xStart + k (xEnd - xStart) / count, clamped to the nodes,
    // upside down: yStart gives count, yStart + yRange gives 0.
    void Sample(int* out, double yRange, double xStart, double xEnd, double yStart,
                int count) const;
};
