// StudyPopulation: the people a study draws its virtual patients from, for one drug and one of
// its parameter sets. The covariates are drawn evenly over the ranges of the people the set was
// fitted on (pk/studied_populations), within what the session's population check accepts; the
// departures of each body from the typical one follow the published inter-individual
// variability of the drug's kinetics and of its concentration-effect curve (cited in the
// source). Only drugs whose variability is held here can be studied.
//
// Threads: Draw is const and safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/study_patient.h"

namespace cli {

class StudyPopulation {
 public:
  struct Range {
    double low = 0;
    double high = 0;
    bool fromStudy = false;  // false: the study's own default for a set without a stated range
  };

  // The population of `drug` and `pkSet`, or nothing with `problem` set.
  static std::optional<StudyPopulation> For(std::int32_t drug, std::int32_t pkSet,
                                            std::string& problem);

  // Patient `index` of the study with `seed`: the same patient whenever it is drawn. Nothing,
  // with `problem` set, when no drawn body passed the population check in a bounded number of
  // attempts.
  std::optional<StudyPatient> Draw(std::uint64_t seed, std::int64_t index,
                                   std::string& problem) const;

  // Lines that say where the covariates and the variability come from.
  std::string Describe() const;

  std::int32_t drug() const { return drug_; }
  std::int32_t pkSet() const { return pkSet_; }

 private:
  StudyPopulation(std::int32_t drug, std::int32_t pkSet) : drug_(drug), pkSet_(pkSet) {}
  bool Admissible(const StudyPatient& patient) const;
  double TypicalKe0(const StudyPatient& patient) const;

  std::int32_t drug_;
  std::int32_t pkSet_;
  std::string studied_;  // who the set was fitted on, when its paper says
  Range age_;
  Range weight_;
  Range height_;
};

}  // namespace cli
