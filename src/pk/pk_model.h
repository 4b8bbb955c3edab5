// CPkModel: the pharmacokinetic model of one drug in one patient — a mammillary model with a
// central compartment, up to two peripheral compartments and an effect site.
//
// SetPatient turns covariates and the chosen parameter set into rate constants per minute, as
// the published sets give them; Initialize derives the per-second constants from them (into
// fields of their own, so that the given values never change their unit and a second
// Initialize gives the same model), solves the exponents, derives the unit-disposition
// coefficients, tabulates the unit-infusion responses at one-second resolution and writes the
// first lines of the PK report. The concentration state itself (PkState) lives with the pump
// driver, next to the volume it is derived from; the model holds parameters and tables only.
//
// The model is at the same time the session's PK report file, hence the CDataFile base.
//
// Threads: SetPatient, DescribeKinetics and Initialize run before the control threads start;
// afterwards only the session's control thread calls Advance, FindInfusionRate, FindPeak and
// PredictConcentration, one call at a time (they share predictionCache).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/data_file.h"
#include "pk/hill_parameters.h"
#include "pk/pk_model_host.h"
#include "pk/pk_state.h"
#include "platform/result_codes.h"

// The parameter set of the external drug, filled from a kinetic file.
struct ExternalKineticSet {
  char label[52] = "";
  float defaultSyringeConcentration = 1.0f;  // amount/ml
  std::int32_t unitType = 1;                 // 0 mg and ug/ml, 1 ug and ng/ml
  char concentrationUnit[30] = "ng";
  char amountUnit[30] = "ug";
  float maxConcentration = 4.0f;
  float initialTarget = 0.0f;
  float maxRate = 1.0f;  // amount/kg/min
  float ke0 = 0.0f;      // 1/min
  float Vc = 1.0f;       // litres, or litres/kg when weightProportional
  float k10 = 0.1f, k12 = 0.1f, k13 = 0.1f, k21 = 0.1f, k31 = 0.1f;  // 1/min
  std::int32_t weightProportional = 0;
  std::int32_t hasEffectSite = 0;
};

class CPkModel : public CDataFile {
 public:
  static constexpr int kPlasmaUdfSize = 200;
  static constexpr int kEffectUdfSize = 2701;
  static constexpr int kExternalDrug = 19;
  // Initialize refuses a model that cannot steer an infusion (see UnusableReason).
  static constexpr int kUnusable = ::kUnusable;
  // ReadReport: the file is not a PK report, it ends before a required line, or a required
  // value cannot be read. A missing or unchecked file gives CDataFile's codes.
  static constexpr int kNotPkReport = -18;
  static constexpr int kReportCutShort = -19;
  static constexpr int kReportDamaged = -20;

  // `warnings` receives the report file's messages, and the model's own warnings while the
  // model belongs to no session (SetDocument).
  explicit CPkModel(platform::WarningHost* warnings = nullptr);

  void SetDocument(PkModelHost* host);
  void SetKineticFileName(std::string_view path);

  int SetPatient(std::string_view subjectName, std::int16_t heightCm, std::int32_t isFemale,
                 std::int16_t ageYears, float weightKg, std::int32_t hasHeartFailure,
                 std::int32_t drugIndex, std::int32_t setIndex, std::int16_t intervalSeconds,
                 float infusate);
  std::string DescribeKinetics() const;

  // Returns peakTime (seconds), or kUnusable after a message when the set cannot be used.
  // Afterwards IsOpen() says whether the PK report basePath + ".pk" could be opened (an empty
  // base path writes no report).
  int Initialize(std::string_view basePath, std::string_view operatorName);
  bool IsUsable() const { return unusableReason.empty(); }
  const std::string& UnusableReason() const { return unusableReason; }

  // After SetPatient: whether the patient lies within the population the set was fitted on
  // (and an external kinetic file's constants are plausible). Returns one of CPopulationCheck's
  // codes (population_check.h) and the refusal that names the set, the covariate, its range
  // and why; shows nothing. The caller refuses the session with that text, or, when the
  // researcher says he knows, calls AcceptOutsidePopulation before Initialize, and the PK
  // report records that the rail was passed. SetPatient forgets an acceptance.
  int CheckPopulation(std::string& refusal) const;
  void AcceptOutsidePopulation(std::string_view refusal);

  void Advance(double volumeMl, PkState& state, std::int32_t seconds,
               std::int32_t updateEffect) const;
  double PredictConcentration(double s1, double s2, double s3, double s4, std::int32_t t,
                              std::int32_t useCache);
  double FindInfusionRate(const PkState& state, double target, std::int16_t& wait,
                          std::int32_t effectSite, std::int16_t& peakEstimateSeconds);
  std::int32_t FindPeak(std::int32_t t, double rate, const std::array<double, 5>& effectState);
  double ConcentrationForEffect(double effect) const;

  // The PK report (pk_report.cpp).
  int ReadReport(std::string_view basePath, ClosedLoopTables& tables);
  void WriteStartTime(int hour, int minute, int second, int day, int month, int year);

  // The external kinetic file (kinetic_file.cpp); does nothing unless drugIndex is 19.
  // kKineticFileInvalid: the message was shown and the safe "Invalid file" set holds.
  static constexpr int kKineticFileRead = 0;
  static constexpr int kKineticFileInvalid = -1;
  int ReadKineticFile(std::int32_t drugIndex);

  // Catalogue operations used by the configuration dialog (drug_catalogue.cpp).
  void FillDrugList(std::vector<std::string>& list) const;
  int FillSetList(std::vector<std::string>& list, std::int32_t drugIndex) const;
  int FillBolusUnitList(std::vector<std::string>& list, std::int32_t drugIndex) const;
  int FillRateUnitList(std::vector<std::string>& list, std::int32_t drugIndex) const;

  // --- Fields, named as the system names them. ---
  PkModelHost* document = nullptr;
  char subject[50] = "";
  char drugName[50] = "";
  char setLabel[50] = "";
  std::string kineticFileName;
  float weight = 0;
  float height = 0;
  float age = 0;
  std::int32_t female = 0;
  std::int32_t drug = 0;
  std::int32_t pkSet = 0;
  std::int32_t heartFailure = 0;
  double LBM = 0;
  double BSA = 0;
  std::int32_t hasEffectSite = 0;
  double Vc = 1.0;
  // As the parameter set gives them (SetPatient): per minute.
  double k10_per_min = 1.0, k12_per_min = 1.0, k13_per_min = 1.0, k21_per_min = 1.0,
         k31_per_min = 1.0;
  double ke0_per_min = 1.0;
  // Derived by Initialize: per second. ke0_per_s is the one the model uses, so with a time to
  // peak it is the ke0 that puts the peak of a bolus there, not the set's.
  double k10_per_s = 0, k12_per_s = 0, k13_per_s = 0, k21_per_s = 0, k31_per_s = 0;
  double ke0_per_s = 0;
  double E0 = 0, Emax = 0, C50 = 0, C50PowGamma = 0, gamma = 0;
  std::int32_t hasPdModel = 0;
  char effectUnit[20] = "";
  char effectName[20] = "";
  std::int32_t peakTime = 0;
  char amountUnit[30] = "";
  char concentrationUnit[30] = "";
  std::array<double, 5> mLambda{};  // 1..4; [4] is ke0
  std::array<double, 5> p_coef{};   // 1..4; [4] always 0
  std::array<double, 5> e_coef{};   // 1..4
  std::array<double, kPlasmaUdfSize> plasmaUdf{};
  std::array<double, kEffectUdfSize> effectUdf{};
  std::array<double, kEffectUdfSize> predictionCache{};
  double maxConcentration = 0;
  double infusateConcentration = 0;
  double initialTarget = 0;
  double maxRate_per_kg_min = 0;  // as the set gives it
  double maxRate_per_s = 0;       // for this patient's weight (SetPatient)
  double timeToPeak_min = 0;      // as the set gives it; 0 = use the set's ke0
  double timeToPeak_s = 0;        // derived by Initialize
  std::int16_t interval = 10;

  // The external drug's set and its lower-case catalogue row (15 characters).
  ExternalKineticSet externalSet;
  char externalDrugRow[16] = "external       ";

  // Empty while the model can be used; otherwise why Initialize refused it.
  std::string unusableReason;
  // The population refusal the user passed for this patient; empty when there was none.
  std::string acceptedOutsidePopulation;

 private:
  // Report writing, implemented in pk_report.cpp; called by Initialize.
  void WriteReportHeader(std::string_view basePath, std::string_view operatorName);
  void WriteReportPeakPart();

  // The decay factors exp(-mLambda[i] * t) of every second t up to decaySeconds_ (i = 1..4 at
  // index i - 1), tabulated by Initialize for the exponents it solved, so that a control step
  // needs no exponential; -1 while there is no table.
  void TabulateDecay(std::int32_t lastSecond);
  double Decay(std::size_t exponent, std::int32_t seconds) const;
  std::array<std::array<double, 4>, kEffectUdfSize> decayBySecond_{};
  std::int32_t decaySeconds_ = -1;
  // SetPatient found no parameter set for drug and pkSet: the kinetics are left from before and
  // are not this patient's, so Initialize refuses the model.
  bool parameterSetMissing_ = false;
};
