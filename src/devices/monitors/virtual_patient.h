// VirtualPatient: the description of a simulated patient for rehearsing the closed loop and for
// the device emulators — its own kinetics (catalogue drug, parameter set, covariates), its own
// effect-site delay, its own concentration-effect curves and physiology, and the noise and
// update period of the EEG monitor it is seen through. A plain value: a population study builds
// one field by field (or from a named patient, virtual_patient_library.h) and hands it to
// CPatientModel; no file is needed.
//
// The curves, all driven by the patient's effect-site concentration Ce through the drug effect
// f = Ce^g / (c0^g + Ce^g) (0 without drug, towards 1 deep in anaesthesia), where the
// steepness g is `gamma` below c0 and `gammaAbove` from c0 on (one steepness when it is 0):
// - BIS = e0 - emax * f: the Hill curve of the closed loop; awake about 93, 0 at most.
// - SEF 95 = 25 Hz - 15 Hz * f: the spectral edge slows from an awake 25 Hz towards 10 Hz.
// - EMG = 50 dB - 22 dB * f: facial muscle activity fades from 50 towards 28 dB.
// - suppression ratio: 0 while the measured BIS is 30 or more, then rising linearly to 100 %
//   at BIS 0 (about 33 % at BIS 20): the burst-suppression pattern of a deep patient.
// - mean arterial pressure = map0 - 25 mmHg * f, heart rate = hr0 - 8/min * f: propofol's
//   vasodilation and its blunting of the heart rate; systolic and diastolic lie 2/3 and 1/3 of
//   the pulse pressure above and below the mean.
// Concentrations are in the drug's concentration unit, as everywhere in the session.
//
// The default BIS curve is the propofol BIS model of Eleveld DJ, Colin P, Absalom AR, Struys
// MMRF (Br J Anaesth 2018;120:942-959): E0 93, Emax = E0, Ce50 3.08 ug/ml at 35 years falling by
// exp(-0.00635 (age - 35)), steepness 1.47 below Ce50 and 1.89 above, residual error SD 8.03
// BIS. A 40-year-old reaches BIS 50 at 2.7 ug/ml and BIS 40 at 3.4 ug/ml effect site — unlike the
// settings' prior (c0 4, gamma 1, E0 100, Emax 90: BIS 50 at 5 ug/ml), so that the estimators
// have a real difference to find.
//
// Threads: plain values and pure functions, safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class CPkModel;

struct VirtualPatient {
  static constexpr double kSefAwake_Hz = 25.0;
  static constexpr double kSefDrop_Hz = 15.0;
  static constexpr double kEmgAwake_dB = 50.0;
  static constexpr double kEmgDrop_dB = 22.0;
  static constexpr double kSuppressionBelowBis = 30.0;
  static constexpr double kMapDrop_mmHg = 25.0;
  static constexpr double kHeartRateDrop_per_min = 8.0;

  // The published population of the default BIS curve (see above).
  static constexpr double kPopulationE0 = 93.0;
  static constexpr double kPopulationCe50 = 3.08;
  static constexpr double kPopulationReferenceAge = 35.0;
  static constexpr double kPopulationCe50AgeSlope = -0.00635;
  static constexpr double kPopulationGamma = 1.47;
  static constexpr double kPopulationGammaAbove = 1.89;
  static constexpr double kPopulationResidual = 8.03;

  // The monitor: raw (second by second) BIS noise of the population's residual error, averaged
  // over the monitor's 15-s smoothing window, so the processed BIS wanders by about 2 with a
  // memory of some seconds, as a monitor's trend does.
  static constexpr double kDefaultNoise = kPopulationResidual;
  static constexpr std::int32_t kDefaultSmoothing_s = 15;
  static constexpr double kDefaultSqiDipsPerHour = 4.0;
  static constexpr std::uint32_t kDefaultSeed = 1;
  static constexpr std::int32_t kDefaultUpdatePeriod_s = 5;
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

  // How this body's kinetics depart from the set's covariate model: factors on the central,
  // rapid and slow peripheral volumes, the clearance and the two inter-compartmental
  // clearances (in the order of kPkFactorNames), all 1 for the typical patient. A population
  // study draws them, so that the patient differs from the model the session steers by.
  static constexpr std::size_t kPkFactors = 6;
  static constexpr std::array<const char*, kPkFactors> kPkFactorNames = {"v1", "v2", "v3",
                                                                         "cl", "q2", "q3"};
  std::array<double, kPkFactors> pkFactors = {1, 1, 1, 1, 1, 1};
  bool TypicalKinetics() const;

  // Effect-site delay: an equilibration rate ke0 (1/min) or a time to peak effect after a bolus
  // (minutes), at most one of them; with both 0 the parameter set's own.
  double ke0_per_min = 0.0;
  double timeToPeak_min = 0.0;

  // BIS Hill curve (the population's, for 40 years).
  double c0 = PopulationCe50(40);
  double gamma = kPopulationGamma;
  double gammaAbove = kPopulationGammaAbove;  // 0: gamma throughout
  double e0 = kPopulationE0;
  double emax = kPopulationE0;

  // Physiology without drug: mean arterial pressure and pulse pressure (mmHg), heart rate
  // (1/min), SpO2 (%), end-tidal CO2 (%), analgesia index (0..100); seconds between two NIBP
  // measurements.
  double map0_mmHg = 93.0;
  double pulsePressure_mmHg = 45.0;
  double hr0_per_min = 72.0;
  double spo2_percent = 98.0;
  double etco2_percent = 5.0;
  double analgesiaIndex = 65.0;
  std::int32_t nibpCycle_s = 180;

  // Measurement: standard deviation of the raw BIS noise (BIS units, before the monitor's
  // smoothing; SEF and EMG get a twentieth of it in Hz and dB, the SQI jitters by 2 % while it
  // is not 0); the monitor's smoothing window (s); SQI dips per hour (each one to 5..50 % for
  // one to three values); the seed of the noise; seconds between two values.
  double noise = kDefaultNoise;
  std::int32_t smoothing_s = kDefaultSmoothing_s;
  double sqiDipsPerHour = kDefaultSqiDipsPerHour;
  std::uint32_t seed = kDefaultSeed;
  std::int32_t updatePeriod_s = kDefaultUpdatePeriod_s;

  // The population's Ce50 at `age` years.
  static double PopulationCe50(double age);

  // The patient the session describes (drug, set and covariates of its model after
  // SetPatient), with the population's BIS curve for its age, the set's own effect-site delay,
  // the physiology and monitor above.
  static VirtualPatient Default(const CPkModel& session);

  // The drug effect f at effect-site concentration `ce` (0 for ce <= 0).
  double DrugEffect(double ce) const;
  double Bis(double ce) const { return e0 - emax * DrugEffect(ce); }
  // The effect-site concentration at which the curve gives `bis` (0 at or above e0; none below
  // e0 - emax: a negative number).
  double CeForBis(double bis) const;
  static double Sef_Hz(double drugEffect) { return kSefAwake_Hz - kSefDrop_Hz * drugEffect; }
  static double Emg_dB(double drugEffect) { return kEmgAwake_dB - kEmgDrop_dB * drugEffect; }
  // The suppression ratio (%) that goes with a measured BIS.
  static double SuppressionRatio(double bis);

  // Empty when the description can be simulated, else what is wrong with it: curve values
  // that are not positive numbers or an emax above e0, a kinetic factor that is not a positive
  // number, a negative or non-finite delay, noise or
  // dip rate, both delays at once, an update period outside 1..60 s, a smoothing window outside
  // 1..60 s, physiology outside its ranges. (The patient file reader checks its keys more
  // narrowly.)
  std::string Problem() const;

  // One line naming every value, for the monitor's data file and the user.
  std::string Describe() const;
};
