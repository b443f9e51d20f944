// SPDX-License-Identifier: LGPL-2.1-or-later
// Series evaluated in a fixed order after an exact range reduction.
#include "wmruntime/wma/DeterministicMath.h"

#include <cmath>

namespace wmruntime::wma {

namespace {

// Taylor series on [-pi/4, pi/4], where 12 terms leave the error below an ulp.
double SineSeries(double x) {
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n < 12; ++n) {
        term = -term * x2 / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

double CosineSeries(double x) {
    const double x2 = x * x;
    double term = 1;
    double sum = 1;
    for (int n = 1; n < 12; ++n) {
        term = -term * x2 / ((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}

} // namespace

double Sine(double radians) {
    // Quarter turns: the remainder lies within an eighth of a turn of zero.
    const double quarters = std::floor(radians / (kPi / 2) + 0.5);
    const double rest = radians - quarters * (kPi / 2);
    switch (static_cast<long long>(quarters) & 3) {
    case 0:
        return SineSeries(rest);
    case 1:
        return CosineSeries(rest);
    case 2:
        return -SineSeries(rest);
    default:
        return -CosineSeries(rest);
    }
}

double Cosine(double radians) {
    return Sine(radians + kPi / 2);
}

double Log2(double x) {
    int exponent = 0;
    double mantissa = std::frexp(x, &exponent); // exact: [0.5, 1)
    if (mantissa < 0.70710678118654752440) {
        mantissa *= 2;
        --exponent;
    }
    // ln(m) = 2 atanh((m - 1) / (m + 1)), |t| < 0.172.
    const double t = (mantissa - 1) / (mantissa + 1);
    const double t2 = t * t;
    double power = t;
    double sum = 0;
    for (int n = 0; n < 14; ++n) {
        sum += power / (2 * n + 1);
        power *= t2;
    }
    return exponent + 2 * sum * 1.44269504088896340736;
}

double Exp2(double x) {
    const double whole = std::floor(x);
    const double fraction = (x - whole) * 0.69314718055994530942; // [0, ln 2)
    double term = 1;
    double sum = 1;
    for (int n = 1; n < 18; ++n) {
        term *= fraction / n;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(whole));
}

} // namespace wmruntime::wma
