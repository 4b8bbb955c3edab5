// OptionReader: turns the parsed options of one command into values, collecting the first
// problem so that the command can end with a usage error after it has been printed once.
// Also the drug, kinetic-file and parameter-set options that every patient command shares.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/cli_options.h"

class CPkModel;

namespace cli {

class OptionReader {
 public:
  // Messages go to `err` as "peloran-cli COMMAND: message".
  OptionReader(std::string_view command, const ParsedOptions& options, std::ostream& err);

  bool ok() const { return ok_; }
  const ParsedOptions& Options() const { return options_; }

  // The option's text; a problem when it is missing.
  std::optional<std::string> Required(std::string_view name);

  // A required number within low..high.
  void Number(std::string_view name, double low, double high, std::string_view unit, double& value);
  // `text` (the value of option `name`) as a number within low..high.
  void NumberText(std::string_view name, const std::string& text, double low, double high,
                  std::string_view unit, double& value);
  // A required whole number within low..high.
  void Whole(std::string_view name, long low, long high, std::string_view unit, long& value);

  // Optional values: nothing when the option is absent, a problem when it is no number.
  std::optional<double> OptionalNumber(std::string_view name);
  std::optional<long> OptionalWhole(std::string_view name);

  void Fail(const std::string& message);

 private:
  static std::string Range(std::string_view name, const std::string& text, double low, double high,
                           std::string_view unit);

  const std::string command_;
  const ParsedOptions& options_;
  std::ostream& err_;
  bool ok_ = true;
};

// A drug by its index or by its list text in any case; -1 when there is no such drug.
std::int32_t FindDrug(const std::string& text);

// The --drug option; nothing (and a problem when `required`) when it is absent or unknown.
std::optional<std::int32_t> ReadDrugOption(OptionReader& reader, bool required);

// The --kin option checked against `drug`: the external drug (index 19) needs a readable
// kinetic file, every other drug takes none. Empty when none was given.
std::string ReadKineticFileOption(OptionReader& reader, std::int32_t drug);

// Has `model` read the external drug's kinetic file `path`, whose sets the set option is then
// checked against; a problem when the file is not valid.
void LoadKineticFile(OptionReader& reader, CPkModel& model, std::int32_t drug,
                     const std::string& path);

// The --set option checked against the set list of `drug` in `model`; nothing (and a problem
// when `required`) when it is absent or not a set of the drug.
std::optional<std::int32_t> ReadSetOption(OptionReader& reader, const CPkModel& model,
                                          std::int32_t drug, bool required);

}  // namespace cli
