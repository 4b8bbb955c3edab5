// peloran-cli drugs: the drug catalogue, every drug with its index, unit type and sets.

#include <array>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/command_options.h"
#include "cli/commands.h"
#include "pk/drug_catalogue.h"
#include "pk/pk_model.h"
#include "platform/console_user_interface.h"
#include "platform/user_interface_warnings.h"

namespace cli {

namespace {

constexpr std::string_view kUsage = "peloran-cli drugs [--quiet]";
// The list is the result; nothing else is printed but errors, with or without --quiet.
constexpr std::array<OptionSpec, 1> kOptions = {{
    {"quiet", "", "print only the list and errors (as always)"},
}};
constexpr std::string_view kDescription =
    "Lists every drug of the catalogue with its index, its unit type (0: mg, ug/ml;\n"
    "1: ug, ng/ml) and its parameter sets with their indices, as the configuration\n"
    "dialog offers them.";

std::string_view UnitsOfType(std::int32_t unitType) {
  return unitType == 0 ? "mg, ug/ml" : "ug, ng/ml";
}

void PrintDrug(const CPkModel& model, std::int32_t drug, std::ostream& out) {
  const std::int32_t unitType = drug_catalogue::UnitType(drug, model);
  out << drug << "\t" << drug_catalogue::ListText(drug) << "\tunit type " << unitType << " ("
      << UnitsOfType(unitType) << ")\n";
  std::vector<std::string> sets;
  model.FillSetList(sets, drug);
  for (std::size_t set = 0; set < sets.size(); ++set) {
    out << "\tset " << set << "\t" << sets[set] << "\n";
  }
}

int RunDrugs(std::span<const std::string> arguments, CommandContext& context) {
  ParsedOptions options;
  if (const std::optional<int> ended = ReadCommandOptions(
          options, kOptions, arguments, {kUsage, kDescription}, "peloran-cli drugs: ", context)) {
    return *ended;
  }
  platform::ConsoleUserInterface ui(platform::ConsoleAnswerPolicy::kAcceptAll, context.err,
                                    std::cin);
  platform::UserInterfaceWarnings warnings(&ui);
  const CPkModel model(&warnings);
  for (std::int32_t drug = 0; drug < drug_catalogue::kDrugCount; ++drug) {
    PrintDrug(model, drug, context.out);
  }
  return kExitOk;
}

}  // namespace

const Command& DrugsCommand() {
  static constexpr Command kCommand{"drugs", "the drug catalogue with its parameter sets",
                                    RunDrugs};
  return kCommand;
}

}  // namespace cli
