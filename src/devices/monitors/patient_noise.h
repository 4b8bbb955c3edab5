// PatientNoise: the random numbers of a simulated patient, from a Mersenne twister with a given
// seed. Only the generator's raw 32-bit outputs are used (the standard fixes them exactly), and
// the uniform and normal numbers are made from them here, so one seed gives the same run with
// every compiler and library.
//
// Threads: one object belongs to one thread.
#pragma once

#include <cstdint>
#include <random>

class PatientNoise {
 public:
  explicit PatientNoise(std::uint32_t seed) : generator_(seed) {}

  // Uniform in the open interval (0, 1).
  double Uniform();
  // Standard normal (mean 0, standard deviation 1), by the Box-Muller transform.
  double Normal();

 private:
  std::mt19937 generator_;
  double spareNormal_ = 0.0;
  bool hasSpare_ = false;
};
