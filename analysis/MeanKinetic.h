#pragma once
// Mean kinetic temperature of a data set's temperature samples.
#include <optional>

class tamseldevice;

// ΔH/R in kelvin when nothing else is set (ΔH = 83.144 kJ/mol).
inline constexpr double kDefaultActivation = 10000.0;

// The MKT of the valid samples, in degrees of the data set's unit (°F when fahrenheit is set, else
// °C); none when there is no valid sample or the activation is not a positive number. Sensor
// failures are left out. Fahrenheit samples are worked in kelvin and the result turned back.
std::optional<double> meanKineticTemperature(const tamseldevice &dev, bool fahrenheit,
                                             double activation = kDefaultActivation);

// The same over plain kelvin values (all taken as valid), for the reference computations.
std::optional<double> meanKineticKelvin(const double *kelvin, int n, double activation);
