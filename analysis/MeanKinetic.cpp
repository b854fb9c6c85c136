/*
 * Computes the mean kinetic temperature as A / -ln(mean of exp(-A / T)), with T in kelvin and A
 * the activation. Valid samples are converted to kelvin, averaged in logarithmic form and turned
 * back into the set's unit. An empty optional passes up through each step when there is nothing to
 * compute.
 */
#include "analysis/MeanKinetic.h"

#include "logger/status_response.h"
#include "logger/tamseldevice.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
double toKelvin(int tenths, bool fahrenheit) {
    // 770 tenths of °F are 77.0 °F, which is 25 °C or 298.15 K.
    const double deg = tenths / 10.0;
    return fahrenheit ? (deg - 32.0) / 1.8 + 273.15 : deg + 273.15;
}

// Compensated (Neumaier) sum: 64000 terms of similar size lose no digits that matter.
struct StableSum {
    double sum = 0.0, carry = 0.0;
    void add(double x) {
        const double t = sum + x;
        // The rounding loss is recovered by subtracting from the larger operand: adding 1 to 1e16
        // leaves sum unchanged and puts 1 into carry.
        if (std::fabs(sum) >= std::fabs(x))
            carry += (sum - t) + x;
        else
            carry += (x - t) + sum;
        sum = t;
    }
    double value() const { return sum + carry; }
};

// ln((1/n) Σ exp(x_i)) with the largest exponent taken out first, so no term underflows.
template <class Exponent> std::optional<double> logMeanExp(int n, Exponent exponent) {
    if (n <= 0)
        return std::nullopt;
    double top = -INFINITY;
    for (int i = 0; i < n; ++i)
        top = std::max(top, exponent(i));
    // The largest term is now exp(0) = 1, so the sum stays above zero and its logarithm finite.
    // With activation 300000 at 300 K the plain exp(-1000) would be 0.
    StableSum s;
    for (int i = 0; i < n; ++i)
        s.add(std::exp(exponent(i) - top));
    return top + std::log(s.value() / n);
}

std::optional<double> fromLogMean(std::optional<double> logMean, double activation) {
    // The negated comparison also turns away NaN, and zero must not reach the division.
    if (!logMean || !(*logMean < 0.0))
        return std::nullopt;
    return activation / -*logMean;
}
} // namespace

std::optional<double> meanKineticKelvin(const double *kelvin, int n, double activation) {
    // Written as a negation so that NaN fails as well.
    if (!(activation > 0.0) || !std::isfinite(activation))
        return std::nullopt;
    return fromLogMean(logMeanExp(n, [&](int i) { return -activation / kelvin[i]; }), activation);
}

std::optional<double> meanKineticTemperature(const tamseldevice &dev, bool fahrenheit, double activation) {
    const int count = std::clamp(dev.iDowntempCount, 0, tamseldevice::kCapacity);
    // Failures are dropped here, so the mean divides by the number of valid samples.
    std::vector<double> kelvin;
    kelvin.reserve(count);
    for (int i = 0; i < count; ++i)
        if (dev.temp[i] != kSensorFailure)
            kelvin.push_back(toKelvin(dev.temp[i], fahrenheit));
    const auto k = meanKineticKelvin(kelvin.data(), static_cast<int>(kelvin.size()), activation);
    if (!k)
        return std::nullopt;
    const double celsius = *k - 273.15;
    return fahrenheit ? celsius * 1.8 + 32.0 : celsius;
}
