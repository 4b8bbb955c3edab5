// VirtualPatient: the description of a simulated patient for rehearsing the closed loop in
// Simulation mode — its own kinetics (catalogue drug, parameter set, covariates), its own
// effect-site delay, its own concentration-effect curves, and the noise and update period of
// the EEG monitor it is seen through.
//
// The curves, all driven by the patient's effect-site concentration Ce through the drug effect
// f = Ce^gamma / (c0^gamma + Ce^gamma) (0 without drug, towards 1 deep in anaesthesia):
// - BIS = e0 - emax * f: the Hill curve of the closed loop; awake about 95, deep about 20.
// - SEF 95 = 25 Hz - 15 Hz * f: the spectral edge slows from an awake 25 Hz towards 10 Hz.
// - EMG = 50 dB - 22 dB * f: facial muscle activity fades from 50 towards 28 dB.
// - suppression ratio: 0 while the measured BIS is 30 or more, then rising linearly to 100 %
//   at BIS 0 (about 33 % at BIS 20): the burst-suppression pattern of a deep patient.
// Concentrations are in the drug's concentration unit, as everywhere in the session.
//
// Threads: plain values and pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "pk/hill_parameters.h"

class CPkModel;

struct VirtualPatient {
  static constexpr double kSefAwake_Hz = 25.0;
  static constexpr double kSefDrop_Hz = 15.0;
  static constexpr double kEmgAwake_dB = 50.0;
  static constexpr double kEmgDrop_dB = 22.0;
  static constexpr double kSuppressionBelowBis = 30.0;

  // What Default chooses beyond the session's patient: the physiology above, and a c0 that
  // lies 30 % above the session's prior so that the estimators have something to find.
  static constexpr double kC0FromPrior = 1.3;
  static constexpr double kDefaultE0 = 95.0;
  static constexpr double kDefaultEmax = 75.0;
  static constexpr double kDefaultNoise = 3.0;
  static constexpr double kDefaultSqiDipsPerHour = 4.0;
  static constexpr std::uint32_t kDefaultSeed = 1;
  static constexpr std::int32_t kDefaultUpdatePeriod_s = 5;
  // The settings' own BIS prior, for a session prior that cannot be used.
  static constexpr double kPriorC0 = 4.0;
  static constexpr double kPriorGamma = 1.0;
  // Effect site of a parameter set that has none, when the patient names no delay of its own
  // (a typical hypnotic's equilibration).
  static constexpr double kFallbackKe0_per_min = 0.26;

  // Kinetics: catalogue drug 0..18 and its parameter set, and the covariates they use.
  std::int32_t drug = 7;
  std::int32_t pkSet = 0;
  float weight_kg = 70.0f;
  std::int16_t height_cm = 170;
  std::int16_t age_years = 40;
  std::int32_t female = 0;
  std::int32_t heartFailure = 0;

  // Effect-site delay: an equilibration rate ke0 (1/min) or a time to peak effect after a bolus
  // (minutes), at most one of them; with both 0 the parameter set's own.
  double ke0_per_min = 0.0;
  double timeToPeak_min = 0.0;

  // BIS Hill curve.
  double c0 = kPriorC0 * kC0FromPrior;
  double gamma = kPriorGamma;
  double e0 = kDefaultE0;
  double emax = kDefaultEmax;

  // Measurement: standard deviation of the BIS noise (BIS units; SEF and EMG get a fifth of it
  // in Hz and dB, the SQI jitters by 2 % while it is not 0); SQI dips per hour (each one to
  // 5..50 % for one to three values); the seed of the noise; seconds between two values.
  double noise = kDefaultNoise;
  double sqiDipsPerHour = kDefaultSqiDipsPerHour;
  std::uint32_t seed = kDefaultSeed;
  std::int32_t updatePeriod_s = kDefaultUpdatePeriod_s;

  // The patient the session describes (drug, set and covariates of its model after
  // SetPatient), seen with the BIS curve `bisPrior` (the session's BIS starting values) moved:
  // c0 30 % above the prior's, gamma the prior's, e0 95, emax 75, the set's own effect-site
  // delay, noise 3, 4 SQI dips an hour, seed 1, a value every 5 s. A prior c0 or gamma that is
  // not a positive number is replaced by the settings' default (4.0 and 1.0).
  static VirtualPatient Default(const CPkModel& session, const HillParameters& bisPrior);

  // The drug effect f at effect-site concentration `ce` (0 for ce <= 0).
  double DrugEffect(double ce) const;
  double Bis(double ce) const { return e0 - emax * DrugEffect(ce); }
  static double Sef_Hz(double drugEffect) { return kSefAwake_Hz - kSefDrop_Hz * drugEffect; }
  static double Emg_dB(double drugEffect) { return kEmgAwake_dB - kEmgDrop_dB * drugEffect; }
  // The suppression ratio (%) that goes with a measured BIS.
  static double SuppressionRatio(double bis);

  // Empty when the description can be simulated, else what is wrong with it: curve values
  // that are not positive numbers or an emax above e0, a negative or non-finite delay, noise or
  // dip rate, both delays at once, or an update period outside 1..60 s. (The patient file
  // reader checks its keys more narrowly.)
  std::string Problem() const;

  // One line naming every value, for the monitor's data file and the user.
  std::string Describe() const;
};
