// SPDX-License-Identifier: LGPL-2.1-or-later
// Designs the resampler's interpolation kernel and prints conversion/InterpolationKernel.cpp.
//
// The kernel is a piecewise-linear function on distances 0..8 source frames, sampled at 512 points per frame
// (4097 entries), symmetric about distance 4 and zero at both ends. It is written as a smooth profile
// averaged over one source frame (see Unknown below), which makes every phase of eight taps sum to the same
// gain. Among all such tables it is the one with the smoothest profile (least sum of squared second
// differences) that meets, exactly, these linear conditions:
//   - the pinned entries below (the peak, the minimum and points on every lobe), with a flat slope at the
//     minimum;
//   - sign changes at the listed distances, the first one with the slope of the outer lobe's own cubic;
//   - the amplitude response at 0.4 to 0.8 of the source rate.
// The conditions are solved as one equality-constrained least-squares problem (its KKT system, by LU with
// partial pivoting and one step of iterative refinement). The result is rounded to multiples of 2^-19;
// rounding keeps every phase sum exact by moving, within a phase, the entries whose rounding was closest to
// a tie, and keeps the pinned entries, the sign changes and the minimum where they were designed.
//
// Usage: scrivane-kernel-design > conversion/InterpolationKernel.cpp  (diagnostics go to stderr)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr int kPhases = 512;              // table entries per source frame
constexpr int kTaps = 8;                  // source frames under the kernel
constexpr int kLast = kPhases * kTaps;    // index of the last entry (distance 8)
constexpr int kHalf = kLast / 2;          // the centre; unknowns are entries 0..kHalf
constexpr double kQuantum = 1.0 / 524288; // 2^-19: every entry is a multiple of it
constexpr double kPi = 3.14159265358979323846;

// Entries the kernel is pinned to, in units of 2^-19.
struct Pin {
    int index;
    long value;
};
constexpr Pin kPins[] = {
    {1, -2},        // distance 1/512: the outer lobe leaves zero downwards
    {256, 142},     // distance 0.5, just past the first sign change
    {512, 3548},    // distance 1
    {768, 8365},    // distance 1.5, in the first positive lobe
    {1024, -14357}, // distance 2, in the negative lobe
    {1296, -55521}, // distance 2.53125, the minimum of the table
    {1536, 28796},  // distance 3, on the rise of the main lobe
    {1792, 294338}, // distance 3.5
    {2000, 452244}, // distance 3.90625
    {2048, 459218}, // distance 4, the peak
};
constexpr int kMinimum = 1296;

// Every phase sums to this gain (in units of 2^-19): the sum that the pins fix for phase 0,
// 2 x (K[512] + K[1024] + K[1536]) + K[2048] = 0.944503784, which is 0.9445 to four places.
constexpr long kPhaseSum = 2 * (3548 - 14357 + 28796) + 459218;

// Sign changes, in table entries (distance x 512); the mirrored ones follow from symmetry.
constexpr double kCrossings[] = {0.40039 * kPhases, 1.79862 * kPhases, 2.91723 * kPhases};

// Amplitude response at fractions of the source rate, in dB (the kernel's own gain included).
struct ResponsePoint {
    double frequency;
    double decibels;
};
constexpr ResponsePoint kResponse[] = {{0.4, -3.6}, {0.5, -9.2}, {0.6, -19.0}, {0.7, -35.0}, {0.8, -61.0}};

// Entry n and entry 4096 - n of the table are one value; the half table holds entries 0..2048.
int Half(int n) {
    return n <= kHalf ? n : kLast - n;
}

// The kernel is written as K = g (*) box: a profile g, zero outside distances 0.5..7.5, averaged over one
// source frame, K[n] = (1/512) x (g[n - 256] + ... + g[n + 255]). Every table with constant phase sums and
// zeros at both ends has exactly one such profile, and every profile gives such a table, so the profile is
// a parametrisation that meets the phase condition by construction. Smoothing the profile rather than the
// table shapes the small outer lobe (distances 0 to 1) as well as the large ones.
constexpr int kProfileFirst = kPhases / 2;           // first nonzero profile entry (distance 0.5)
constexpr int kProfileLast = kLast - kPhases / 2;    // one past the last (distance 7.5)
constexpr int kUnknowns = kLast / 2 - kProfileFirst; // the profile is symmetric too
// Profile entry j (distance (j + 0.5) / 512) as an unknown.
int Unknown(int j) {
    return (j < kLast / 2 ? j : kLast - 1 - j) - kProfileFirst;
}

// A linear function of the table, as weights over its 4097 entries.
using Row = std::vector<double>;
struct Condition {
    Row weights;
    double value;
};

Row Entry(int n) {
    Row row(kLast + 1, 0.0);
    row[n] = 1.0;
    return row;
}

// The same linear function, as weights over the profile's unknowns.
std::vector<double> OverProfile(const Row& row) {
    std::vector<double> prefix(kLast + 2, 0.0);
    for (int n = 0; n <= kLast; ++n) {
        prefix[n + 1] = prefix[n] + row[n];
    }
    std::vector<double> weights(kUnknowns, 0.0);
    for (int j = kProfileFirst; j < kProfileLast; ++j) {
        // Profile entry j contributes to the table entries j - 255 .. j + 256.
        const int first = std::max(j - kPhases / 2 + 1, 0);
        const int last = std::min(j + kPhases / 2, kLast);
        weights[Unknown(j)] += (prefix[last + 1] - prefix[first]) / kPhases;
    }
    return weights;
}

std::vector<double> TableOf(const std::vector<double>& unknowns) {
    std::vector<double> profile(kLast + kPhases, 0.0);
    for (int j = kProfileFirst; j < kProfileLast; ++j) {
        profile[j] = unknowns[Unknown(j)];
    }
    std::vector<double> table(kLast + 1, 0.0);
    for (int n = 0; n <= kLast; ++n) {
        double sum = 0;
        for (int j = std::max(n - kPhases / 2, 0); j < n + kPhases / 2; ++j) {
            sum += profile[j];
        }
        table[n] = sum / kPhases;
    }
    return table;
}

// The amplitude response of the piecewise-linear table: the zero-phase cosine sum of the entries times the
// transform of the linear-interpolation triangle, per source frame.
Row ResponseWeights(double frequency) {
    Row weights(kLast + 1, 0.0);
    const double x = kPi * frequency / kPhases;
    const double triangle = x == 0.0 ? 1.0 : std::pow(std::sin(x) / x, 2);
    for (int n = 0; n <= kLast; ++n) {
        weights[n] = std::cos(2 * kPi * frequency * (n - kHalf) / kPhases) * triangle / kPhases;
    }
    return weights;
}

double Response(const std::vector<double>& table, double frequency) {
    const Row weights = ResponseWeights(frequency);
    double sum = 0;
    for (int n = 0; n <= kLast; ++n) {
        sum += weights[n] * table[n];
    }
    return sum;
}

// The outer lobe (distances 0 to 1) is small, and the response conditions would bend it into a lobe that
// only touches zero. Its crossing gets the slope of the cubic x (x - z) (a + b x) through the lobe's pinned
// points (zero at distance 0 and at the crossing z, K[1], K[256]), so the sign change stays a clean one.
Condition OuterCrossingSlope() {
    const double z = kCrossings[0];
    const double k1 = kPins[0].value * kQuantum, k256 = kPins[1].value * kQuantum;
    const double sum1 = k1 / (1 - z);               // a + b
    const double sum256 = k256 / (256 * (256 - z)); // a + 256 b
    const double b = (sum256 - sum1) / 255, a = sum1 - b;
    const double slope = z * (a + b * z); // per table entry
    const int centre = static_cast<int>(std::lround(z));
    Row row = Entry(centre + 2);
    row[centre - 2] = -1.0;
    return {row, 4 * slope};
}

std::vector<Condition> Conditions() {
    std::vector<Condition> conditions;
    // The pins of phase 0 fix the common phase sum; the profile keeps it in every other phase.
    for (const Pin& pin : kPins) {
        conditions.push_back({Entry(pin.index), pin.value * kQuantum});
    }
    Row flat = Entry(kMinimum + 1);
    flat[kMinimum - 1] = -1.0;
    conditions.push_back({flat, 0.0});
    for (double crossing : kCrossings) {
        const int left = static_cast<int>(crossing);
        const double fraction = crossing - left;
        Row zero(kLast + 1, 0.0);
        zero[left] = 1.0 - fraction;
        zero[left + 1] = fraction;
        conditions.push_back({zero, 0.0});
    }
    conditions.push_back(OuterCrossingSlope());
    for (const ResponsePoint& point : kResponse) {
        // Scaled by the table's density so this row weighs like the others in the solve.
        Row response = ResponseWeights(point.frequency);
        for (double& weight : response) {
            weight *= kPhases;
        }
        conditions.push_back({response, std::pow(10.0, point.decibels / 20) * kPhases});
    }
    return conditions;
}
// Dense square system, row-major.
struct Matrix {
    int size;
    std::vector<double> cells;
    explicit Matrix(int n) : size(n), cells(static_cast<size_t>(n) * n, 0.0) {}
    double& at(int r, int c) { return cells[static_cast<size_t>(r) * size + c]; }
    double at(int r, int c) const { return cells[static_cast<size_t>(r) * size + c]; }
};

// LU with partial pivoting in place; returns the row permutation.
std::vector<int> Factor(Matrix& a) {
    const int n = a.size;
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) {
        order[i] = i;
    }
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r) {
            if (std::fabs(a.at(r, col)) > std::fabs(a.at(pivot, col))) {
                pivot = r;
            }
        }
        if (a.at(pivot, col) == 0.0) {
            std::fprintf(stderr, "kernel design: the conditions are singular at column %d\n", col);
            std::exit(1);
        }
        if (pivot != col) {
            std::swap_ranges(&a.at(col, 0), &a.at(col, 0) + n, &a.at(pivot, 0));
            std::swap(order[col], order[pivot]);
        }
        const double* top = &a.at(col, 0);
        for (int r = col + 1; r < n; ++r) {
            double* row = &a.at(r, 0);
            if (row[col] == 0.0) {
                continue;
            }
            const double factor = row[col] / top[col];
            row[col] = factor;
            for (int c = col + 1; c < n; ++c) {
                row[c] -= factor * top[c];
            }
        }
    }
    return order;
}

std::vector<double> SolveFactored(const Matrix& lu, const std::vector<int>& order,
                                  const std::vector<double>& b) {
    const int n = lu.size;
    std::vector<double> x(n);
    for (int r = 0; r < n; ++r) {
        double sum = b[order[r]];
        for (int c = 0; c < r; ++c) {
            sum -= lu.at(r, c) * x[c];
        }
        x[r] = sum;
    }
    for (int r = n - 1; r >= 0; --r) {
        double sum = x[r];
        for (int c = r + 1; c < n; ++c) {
            sum -= lu.at(r, c) * x[c];
        }
        x[r] = sum / lu.at(r, r);
    }
    return x;
}

// The table whose profile is smoothest (least sum of squared second differences inside its support) among
// those that meet every condition.
std::vector<double> Design(const std::vector<Condition>& conditions) {
    const int n = kUnknowns + static_cast<int>(conditions.size());
    Matrix kkt(n);
    for (int j = kProfileFirst + 1; j < kProfileLast - 1; ++j) {
        const int unknowns[3] = {Unknown(j - 1), Unknown(j), Unknown(j + 1)};
        const double weights[3] = {1.0, -2.0, 1.0};
        for (int p = 0; p < 3; ++p) {
            for (int q = 0; q < 3; ++q) {
                kkt.at(unknowns[p], unknowns[q]) += weights[p] * weights[q];
            }
        }
    }
    std::vector<double> rhs(n, 0.0);
    for (size_t i = 0; i < conditions.size(); ++i) {
        const int row = kUnknowns + static_cast<int>(i);
        const std::vector<double> weights = OverProfile(conditions[i].weights);
        for (int u = 0; u < kUnknowns; ++u) {
            kkt.at(row, u) = weights[u];
            kkt.at(u, row) = weights[u];
        }
        rhs[row] = conditions[i].value;
    }
    const Matrix original = kkt;
    const std::vector<int> order = Factor(kkt);
    std::vector<double> x = SolveFactored(kkt, order, rhs);
    std::vector<double> residual(rhs);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            residual[r] -= original.at(r, c) * x[c];
        }
    }
    const std::vector<double> correction = SolveFactored(kkt, order, residual);
    for (int r = 0; r < n; ++r) {
        x[r] += correction[r];
    }
    x.resize(kUnknowns);
    return TableOf(x);
}

bool IsPinned(int m) {
    for (const Pin& pin : kPins) {
        if (pin.index == m) {
            return true;
        }
    }
    return false;
}

// Entries whose rounding is chosen on purpose: the pins, the pairs around each sign change and the
// neighbours of the minimum.
bool IsProtected(int m) {
    if (IsPinned(m) || m == kMinimum - 1 || m == kMinimum + 1) {
        return true;
    }
    for (double crossing : kCrossings) {
        const int left = static_cast<int>(crossing);
        if (m == left || m == left + 1) {
            return true;
        }
    }
    return false;
}

// The zero crossing of the linear interpolation between two entries of opposite sign, in entries past
// the left one.
double CrossingFraction(long left, long right) {
    return static_cast<double>(left) / static_cast<double>(left - right);
}

std::vector<long> Quantize(const std::vector<double>& v) {
    std::vector<long> q(v.size());
    for (size_t m = 0; m < v.size(); ++m) {
        q[m] = std::lround(v[m] / kQuantum);
    }
    for (const Pin& pin : kPins) {
        q[pin.index] = pin.value;
    }
    // Each sign change: the pair of neighbouring integers whose interpolated crossing lies nearest the
    // design; among equally near pairs, the one nearest the designed values.
    for (double crossing : kCrossings) {
        const int left = static_cast<int>(crossing);
        const double fraction = crossing - left;
        long bestLeft = q[left], bestRight = q[left + 1];
        double bestError = 2.0;
        for (long a = q[left] - 3; a <= q[left] + 3; ++a) {
            for (long b = q[left + 1] - 3; b <= q[left + 1] + 3; ++b) {
                if (a == 0 || (b != 0 && (a < 0) == (b < 0))) {
                    continue;
                }
                const double moved =
                    std::fabs(a - v[left] / kQuantum) + std::fabs(b - v[left + 1] / kQuantum);
                const double error = std::fabs(CrossingFraction(a, b) - fraction) + 1e-9 * moved;
                if (error < bestError) {
                    bestError = error;
                    bestLeft = a;
                    bestRight = b;
                }
            }
        }
        q[left] = bestLeft;
        q[left + 1] = bestRight;
    }
    q[kMinimum - 1] = std::max(q[kMinimum - 1], q[kMinimum] + 1);
    q[kMinimum + 1] = std::max(q[kMinimum + 1], q[kMinimum] + 1);

    // Restore each phase's sum. Phases k and 512 - k share their unknowns (by symmetry), so each group of
    // unknowns is one phase pair; phases 0 and 256 are made only of pinned or derived entries.
    for (int k = 1; k < kPhases / 2; ++k) {
        std::vector<int> members;
        for (int t = 0; t < kTaps; ++t) {
            members.push_back(Half(kPhases * t + k));
        }
        long sum = 0;
        for (int m : members) {
            sum += q[m];
        }
        while (sum != kPhaseSum) {
            const long direction = sum < kPhaseSum ? 1 : -1;
            int best = -1;
            double bestCost = 0;
            for (int m : members) {
                if (IsProtected(m)) {
                    continue;
                }
                // Moving an entry costs its distance from the designed value after the move.
                const double cost = std::fabs((q[m] + direction) - v[m] / kQuantum);
                if (best < 0 || cost < bestCost) {
                    best = m;
                    bestCost = cost;
                }
            }
            if (best < 0) {
                std::fprintf(stderr, "kernel design: phase %d has no free entry to restore its sum\n", k);
                std::exit(1);
            }
            q[best] += direction;
            sum += direction;
        }
    }
    return q;
}

void Report(const std::vector<double>& v, const std::vector<long>& q) {
    double worst = 0;
    for (size_t m = 0; m < v.size(); ++m) {
        worst = std::max(worst, std::fabs(q[m] * kQuantum - v[m]));
    }
    std::fprintf(stderr, "largest rounding move: %.3g (%.2f quanta)\n", worst, worst / kQuantum);
    std::vector<double> rounded(kLast + 1);
    for (int n = 0; n <= kLast; ++n) {
        rounded[n] = q[Half(n)] * kQuantum;
    }
    const double frequencies[] = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.5, 2.0, 2.5, 3.0};
    for (double f : frequencies) {
        std::fprintf(stderr, "response at %.1f: %8.3f dB\n", f,
                     20 * std::log10(std::fabs(Response(rounded, f))));
    }
    double strongest = 0, at = 0;
    for (double f = 0.85; f <= 16.0; f += 0.001) {
        const double magnitude = std::fabs(Response(rounded, f));
        if (magnitude > strongest) {
            strongest = magnitude;
            at = f;
        }
    }
    std::fprintf(stderr, "strongest response above 0.85: %.3f dB at %.3f\n", 20 * std::log10(strongest), at);
    for (int n = 1; n <= kHalf; ++n) {
        if ((q[n - 1] < 0) != (q[n] < 0) && q[n - 1] != 0) {
            const double at = q[n] == 0 ? n : n - 1 + CrossingFraction(q[n - 1], q[n]);
            std::fprintf(stderr, "sign change at distance %.6f\n", at / kPhases);
        }
    }
    int minimum = 0;
    for (int n = 0; n <= kHalf; ++n) {
        if (q[n] < q[minimum]) {
            minimum = n;
        }
    }
    std::fprintf(stderr, "minimum at %d\n", minimum);
}

void Print(const std::vector<long>& q) {
    std::printf(
        "// SPDX-License-Identifier: LGPL-2.1-or-later\n"
        "// The resampler's interpolation kernel, 8 source frames at 512 entries per frame, in units of "
        "2^-19.\n"
        "// Written by conversion/design/KernelDesign.cpp (the scrivane-kernel-design program); regenerate\n"
        "// it rather than edit it.\n"
        "#include \"conversion/InterpolationKernel.h\"\n\n"
        "namespace {\n\n"
        "// Exact: every value has fewer than 24 significant bits.\n"
        "constexpr float Q(long units) {\n"
        "    return static_cast<float>(units) / 524288.0f;\n"
        "}\n\n"
        "} // namespace\n\n"
        "// clang-format off\n"
        "const float InterpolationKernel[kKernelSize] = {\n");
    constexpr int kPerLine = 8;
    for (int n = 0; n <= kLast; n += kPerLine) {
        std::printf("    /* %4d */", n);
        for (int i = n; i < n + kPerLine && i <= kLast; ++i) {
            std::printf(" Q(%ld),", q[Half(i)]);
        }
        std::printf("\n");
    }
    std::printf("};\n// clang-format on\n");
}

} // namespace

int main() {
    std::vector<double> designed = Design(Conditions());
    designed.resize(kHalf + 1);
    const std::vector<long> table = Quantize(designed);
    Report(designed, table);
    Print(table);
    return 0;
}
