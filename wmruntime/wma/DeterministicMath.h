// SPDX-License-Identifier: LGPL-2.1-or-later
// Sine, cosine, logarithm and power built from additions, multiplications and divisions alone, which IEEE 754
// rounds exactly on every target. The C library's versions differ between libraries by an ulp here and there,
// and the encoder's output must be the same bytes wherever it runs.
#pragma once

namespace wmruntime::wma {

constexpr double kPi = 3.14159265358979323846;

double Sine(double radians);
double Cosine(double radians);
double Log2(double x); // x > 0
double Exp2(double x);
inline double Log10(double x) {
    return Log2(x) * 0.30102999566398119521;
}
inline double Exp10(double x) {
    return Exp2(x * 3.32192809488736234787);
}

} // namespace wmruntime::wma
