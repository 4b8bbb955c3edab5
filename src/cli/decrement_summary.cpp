#include "cli/decrement_summary.h"

#include <cstdio>
#include <cstring>

#include "pk/decrement_times.h"
#include "pk/drug_catalogue.h"
#include "pk/pk_model.h"

namespace cli {

namespace {

constexpr double kSecondsPerMinute = 60;

std::string Duration(const std::optional<double>& seconds) {
  if (!seconds) {
    return "never";
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.1f min (%.0f s)", *seconds / kSecondsPerMinute, *seconds);
  return text;
}

std::string Concentration(double value, const std::string& unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4g %s", value, unit.c_str());
  return text;
}

// A positive finite number of option `name`, or nothing (with a problem when it is not).
std::optional<double> PositiveOption(OptionReader& reader, std::string_view name,
                                     std::string_view what) {
  const std::optional<std::string> text = reader.Options().Value(name);
  const std::optional<double> value = reader.OptionalNumber(name);
  if (text && value && !(*value > 0)) {
    reader.Fail("--" + std::string(name) + " " + *text + " is not above 0 (" + std::string(what) +
                ")");
    return std::nullopt;
  }
  return value;
}

}  // namespace

DecrementSummary SummariseDecrement(const CPkModel& model, const PkState& state,
                                    std::optional<double> decrementTo) {
  DecrementSummary summary;
  summary.drug = std::string(drug_catalogue::ListText(model.drug));
  summary.concentrationUnit =
      std::string(model.concentrationUnit,
                  strnlen(model.concentrationUnit, sizeof model.concentrationUnit)) +
      "/ml";
  const CDecrementTimes times(model, state);
  summary.plasmaAtStop = times.PlasmaAtStop();
  summary.halfTimeSeconds = times.ContextSensitiveHalfTimeSeconds();
  summary.hasEffectSite = times.HasEffectSite();
  if (decrementTo) {
    summary.value = decrementTo;
    summary.valueSource = "--decrement-to";
  } else if (const auto awakening = drug_catalogue::AwakeningConcentrationOf(model.drug)) {
    summary.value = awakening->concentration;
    summary.valueSource = std::string(awakening->what) + ": " + std::string(awakening->source);
  }
  if (summary.value) {
    summary.plasmaSeconds = times.PlasmaSecondsTo(*summary.value);
    summary.effectSeconds = times.EffectSecondsTo(*summary.value);
  }
  return summary;
}

std::string FormatDecrement(const DecrementSummary& s) {
  std::string text;
  if (s.halfTimeSeconds) {
    text += "Context-sensitive half-time: " + Duration(s.halfTimeSeconds) + ", plasma " +
            Concentration(s.plasmaAtStop, s.concentrationUnit) + " to " +
            Concentration(s.plasmaAtStop / 2, s.concentrationUnit) + "\n";
  } else {
    text += "Context-sensitive half-time: none (no drug at the stop)\n";
  }
  if (!s.value) {
    return text + "Decrement: the catalogue states no awakening concentration for " + s.drug +
           "; --decrement-to gives the value to fall to\n";
  }
  text += "Decrement to " + Concentration(*s.value, s.concentrationUnit) + " (" + s.valueSource +
          "): plasma " + Duration(s.plasmaSeconds) + ", effect site " +
          (s.hasEffectSite ? Duration(s.effectSeconds) : std::string("none (no effect site)")) +
          "\n";
  return text;
}

std::optional<double> ReadDecrementTo(OptionReader& reader) {
  return PositiveOption(reader, "decrement-to", "a concentration to fall to");
}

double ReadInfusate(OptionReader& reader) {
  return PositiveOption(reader, "infusate", "the syringe's drug amount per ml").value_or(0);
}

}  // namespace cli
