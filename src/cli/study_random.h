// StudyRandom: the random numbers of one virtual patient of a study. Its stream depends only on
// the study's seed and the patient's index, never on which thread or shard draws the patient or
// in what order, so a patient is the same in a single run, in any shard and on any machine.
// The generator is SplitMix64 (Steele, Lea and Flood, OOPSLA 2014), fed with the seed and the
// index; the normal deviates come from the Box-Muller transform, written out here because the
// standard library's distributions may differ between implementations.
//
// Threads: a plain value; one per patient.
#pragma once

#include <cstdint>

namespace cli {

class StudyRandom {
 public:
  StudyRandom(std::uint64_t seed, std::uint64_t patientIndex);

  std::uint64_t NextBits();
  // Uniform in [0, 1).
  double Uniform();
  // Uniform in [low, high).
  double Uniform(double low, double high) { return low + (high - low) * Uniform(); }
  // A whole number from low to high, both included.
  std::int64_t Whole(std::int64_t low, std::int64_t high);
  // Standard normal.
  double Normal();

 private:
  std::uint64_t state_;
  bool hasSpare_ = false;
  double spare_ = 0.0;
};

}  // namespace cli
