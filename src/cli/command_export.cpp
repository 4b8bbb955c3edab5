// peloran-cli export: a recorded session data file as plain CSV. The column-name line, the
// units line and every intact line after them are copied as they stand, each ending with one
// line feed; the checksums and the lines that fail them (damaged, or cut short when the
// recording stopped) are left out. The file is streamed line by line, so a recording of any
// length is copied in constant memory.

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "session/replay/track_file_reader.h"

namespace cli {

namespace {

constexpr std::string_view kUsage = "peloran-cli export FILE.plr [--out FILE.csv]";
constexpr std::string_view kDescription =
    "Writes a recorded session data file as plain CSV: the column names, the units and every\n"
    "intact data line, without checksums and without damaged lines, one line feed per line.\n"
    "The CSV goes to standard output unless --out names a file.";

constexpr std::array<OptionSpec, 1> kOptions = {{
    {"out", "FILE.csv", "write the CSV to this file (replaced if it exists)"},
}};

constexpr std::string_view kPrefix = "peloran-cli export: ";

struct ExportArguments {
  std::vector<std::string> options;
  std::vector<std::string> files;
};

// The recorded file is the one argument that is neither an option nor the value of --out.
ExportArguments SplitArguments(std::span<const std::string> arguments) {
  ExportArguments split;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.rfind("--", 0) != 0 && argument != "-h") {
      split.files.push_back(argument);
      continue;
    }
    split.options.push_back(argument);
    if (argument == "--out" && i + 1 < arguments.size()) {
      split.options.push_back(arguments[++i]);
    }
  }
  return split;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

int ReportOpenFailure(int result, const std::string& path, std::ostream& err) {
  err << kPrefix << path << ": ";
  switch (result) {
    case TrackFileReader::kNotChecksummed:
      err << "not a recorded session data file (no checksummed-file header)\n";
      break;
    case TrackFileReader::kNotPlrData:
      err << TrackFileReader::kNotPlrDataText << " (the column-name or units line is missing)\n";
      break;
    default:
      err << TrackFileReader::kCannotOpenText << " (missing, unreadable or a folder)\n";
      break;
  }
  return kExitFailed;
}

void WriteLine(std::ostream& out, const std::string& text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.put('\n');
}

// Copies the open recording to `out`; false as soon as `out` refuses a write.
bool WriteCsv(TrackFileReader& reader, std::ostream& out) {
  WriteLine(out, reader.ColumnLine());
  WriteLine(out, reader.UnitsLine());
  std::string line;
  while (out && reader.ReadDataLine(line) == TrackFileReader::kOk) {
    WriteLine(out, line);
  }
  out.flush();
  return static_cast<bool>(out);
}

int ParseCommandLine(std::span<const std::string> arguments, CommandContext& context,
                     ParsedOptions& options, std::string& file) {
  const ExportArguments split = SplitArguments(arguments);
  switch (options.Parse(kOptions, split.options)) {
    case ParsedOptions::Outcome::kHelp:
      context.out << FormatHelp(kUsage, kDescription, kOptions);
      return kExitOk;
    case ParsedOptions::Outcome::kError:
      context.err << kPrefix << options.Error() << "\n";
      return kExitUsage;
    case ParsedOptions::Outcome::kParsed:
      break;
  }
  if (split.files.size() != 1) {
    context.err << kPrefix << "expects one recorded file\nusage: " << kUsage << "\n";
    return kExitUsage;
  }
  file = split.files.front();
  const std::optional<std::string> out = options.Value("out");
  if (out && out->empty()) {
    context.err << kPrefix << "--out needs a file name\n";
    return kExitUsage;
  }
  // Opening the CSV replaces its file: it must never be the recording itself.
  if (out && IsSameFile(file, *out)) {
    context.err << kPrefix << "--out " << *out << " is the recorded file itself\n";
    return kExitUsage;
  }
  return -1;
}

int RunExport(std::span<const std::string> arguments, CommandContext& context) {
  ParsedOptions options;
  std::string file;
  if (const int exit = ParseCommandLine(arguments, context, options, file); exit >= 0) {
    return exit;
  }
  TrackFileReader reader;
  if (const int opened = reader.Open(file); opened != TrackFileReader::kOk) {
    return ReportOpenFailure(opened, file, context.err);
  }
  const std::optional<std::string> outPath = options.Value("out");
  if (!outPath) {
    if (!WriteCsv(reader, context.out)) {
      context.err << kPrefix << "writing to standard output failed\n";
      return kExitFailed;
    }
    return kExitOk;
  }
  std::ofstream out(*outPath, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) {
    context.err << kPrefix << "cannot write " << *outPath << "\n";
    return kExitFailed;
  }
  if (!WriteCsv(reader, out)) {
    context.err << kPrefix << "writing " << *outPath << " failed (disk full?)\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

const Command& ExportCommand() {
  static constexpr Command kCommand{"export", "a recorded session data file as plain CSV",
                                    RunExport};
  return kCommand;
}

}  // namespace cli
