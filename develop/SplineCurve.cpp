/*
 * Fits a cubic to each gap between neighbouring nodes and reads the curve back. The order is Init,
 * SetNodes, Solve, then Evaluate or Sample; new nodes need another Solve, since the coefficients
 * stay those of the old ones.
 */
#include "develop/SplineCurve.h"

#include <algorithm>

void SplineCurve::Init() {
    n = 0;
    kind = 2;
}

void SplineCurve::SetNodes(const int* pairs, int count) {
    n = std::clamp(count, 0, kMaxNodes);
    for (int i = 0; i < n; ++i) {
        x[i] = double(pairs[2 * i]);
        y[i] = double(pairs[2 * i + 1]);
    }
}

// Solves the tridiagonal system for q in a forward sweep, then a backward one. Node positions must
// strictly ascend: two equal ones give a width of 0, which is divided by.
void SplineCurve::Solve() {
    if (n < 1)
        return;
    if (n == 1) {
        b[0] = q[0] = d[0] = 0.0;
        return;
    }
    for (int i = 0; i < n - 1; ++i)
        h[i] = x[i + 1] - x[i];
    l[0] = 1.0;
    mu[0] = 0.0;
    z[0] = 0.0;
    l[n - 1] = 1.0;
    z[n - 1] = 0.0;
    q[n - 1] = 0.0;
    for (int i = 1; i < n - 1; ++i) {
        alpha[i] = 3.0 * (y[i + 1] - y[i]) / h[i] - 3.0 * (y[i] - y[i - 1]) / h[i - 1];
        l[i] = 2.0 * (x[i + 1] - x[i - 1]) - h[i - 1] * mu[i - 1];
        mu[i] = h[i] / l[i];
        z[i] = (alpha[i] - h[i - 1] * z[i - 1]) / l[i];
    }
    // Runs from the last segment down because q[j] needs q[j + 1], starting from the 0 at the last
    // node.
    for (int j = n - 2; j >= 0; --j) {
        q[j] = z[j] - mu[j] * q[j + 1];
        b[j] = (y[j + 1] - y[j]) / h[j] - h[j] * (q[j + 1] + 2.0 * q[j]) / 3.0;
        d[j] = (q[j + 1] - q[j]) / (3.0 * h[j]);
    }
}

double SplineCurve::Evaluate(double t) const {
    if (n < 1)
        return 0.0;
    int segment = -1;
    // Tested apart from the loop so that a single node, which has no segments, still answers at
    // its own position.
    if (t == x[0])
        segment = 0;
    else
        for (int i = 0; i < n - 1; ++i)
            if ((x[i] <= t && t < x[i + 1]) || t == x[i + 1])
                segment = i;
    if (segment < 0)
        return 0.0;
    const double u = t - x[segment];
    return y[segment] + b[segment] * u + q[segment] * u * u + d[segment] * u * u * u;
}

void SplineCurve::Sample(int* out, double yRange, double xStart, double xEnd, double yStart,
                         int count) const {
    if (n < 1 || count <= 0)
        return;
    const double step = (xEnd - xStart) / count;
    for (int k = 0; k < count; ++k) {
        const double t = std::clamp(xStart + k * step, x[0], x[n - 1]);
        const double v = Evaluate(t);
        // With count 256, yStart 0 and yRange 255, a value of 127.5 gives 256 - 128 + 0.5, cut to
        // 128.
        out[k] = int(count - (v - yStart) / yRange * count + 0.5);
    }
}
