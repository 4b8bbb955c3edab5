// peloran-cli export: a recorded session data file as CSV that R, pandas and numpy load without
// cleaning. The table holds one row per periodic data line ("Pump"), its columns named by
// identifiers with their units (the concentration unit is the drug's, from the PK report), a
// missing monitor value empty, the unused and the controller's columns left out. The
// closed-loop controller's "CL" lines and the "Msg" lines go to a second table with --events;
// what the table leaves out is counted on stderr. --format plr-columns writes the recording's
// own layout instead: the column-name line, the units line and every intact line as they stand.
// Either way the checksums and the lines that fail them are left out, and the file is streamed
// line by line, so a recording of any length is exported in constant memory.

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli_options.h"
#include "cli/command_options.h"
#include "cli/commands.h"
#include "cli/damaged_lines.h"
#include "cli/export_columns.h"
#include "cli/export_events.h"
#include "cli/export_metadata.h"
#include "cli/recording_problems.h"
#include "cli/session_outputs.h"
#include "session/replay/track_file_reader.h"

namespace cli {

namespace {

constexpr std::string_view kUsage =
    "peloran-cli export FILE.plr [--out FILE.csv] [--events FILE.csv] [--meta FILE.json]";
constexpr std::string_view kDescription =
    "Writes a recorded session data file as CSV, to standard output unless --out names a file.\n"
    "The table has one row per periodic data line and one header line of identifiers with\n"
    "their units: time_s, cp_ng_ml (the drug's concentration unit, from the PK report beside\n"
    "the recording), rate_ml_h, volume_ml, bis, ..., system_mode_hex; a monitor value that was\n"
    "not available (-1.00 in the recording) is empty; the unused columns are left out.\n"
    "The closed-loop controller's lines and the message lines are not rows of that table:\n"
    "--events writes them to a second table (time_s, kind, text and the controller's fields),\n"
    "and stderr says how many lines the table left out. --meta and --comments give the drug,\n"
    "set, patient and infusate of the PK report. --format plr-columns writes the recording's\n"
    "own layout: its column-name and units lines and every intact line as it stands. Damaged\n"
    "lines are left out in both forms. No output may be the recording or its PK report.";

constexpr std::array<OptionSpec, 6> kOptions = {{
    {"out", "FILE.csv", "write the table to this file (replaced if it exists)"},
    {"events", "FILE.csv", "write the controller's and the message lines to this file"},
    {"meta", "FILE.json", "write drug, set, patient and infusate of the PK report as JSON"},
    {"comments", "", "begin the table with the same as '# key: value' comment lines"},
    {"format", "FORM", "tidy (default) or plr-columns (the recording's own layout)"},
    {"quiet", "", "print only errors, not the count of lines left out"},
}};

constexpr std::array<std::string_view, 4> kValueOptions = {"--out", "--events", "--meta",
                                                           "--format"};

constexpr std::string_view kPrefix = "peloran-cli export: ";
constexpr std::string_view kPumpKind = "Pump";
constexpr std::string_view kClosedLoopKind = "CL";
constexpr std::string_view kMessageKind = "Msg";

struct ExportArguments {
  std::vector<std::string> options;
  std::vector<std::string> files;
};

struct ExportRequest {
  std::string recording;
  std::optional<std::string> out;
  std::optional<std::string> events;
  std::optional<std::string> meta;
  bool comments = false;
  bool plrColumns = false;
  bool quiet = false;
};

bool TakesValue(std::string_view argument) {
  for (const std::string_view option : kValueOptions) {
    if (argument == option) {
      return true;
    }
  }
  return false;
}

// The recorded file is the one argument that is neither an option nor an option's value.
ExportArguments SplitArguments(std::span<const std::string> arguments) {
  ExportArguments split;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.rfind("--", 0) != 0 && argument != "-h") {
      split.files.push_back(argument);
      continue;
    }
    split.options.push_back(argument);
    if (TakesValue(argument) && i + 1 < arguments.size()) {
      split.options.push_back(arguments[++i]);
    }
  }
  return split;
}

void WriteLine(std::ostream& out, const std::string& text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.put('\n');
}

// Copies the open recording to `out` as it stands; false as soon as `out` refuses a write.
bool WritePlrColumns(TrackFileReader& reader, std::ostream& out) {
  WriteLine(out, reader.ColumnLine());
  WriteLine(out, reader.UnitsLine());
  std::string line;
  while (out && reader.ReadDataLine(line) == TrackFileReader::kOk) {
    WriteLine(out, line);
  }
  out.flush();
  return static_cast<bool>(out);
}

// What the table left out.
struct LeftOut {
  std::size_t closedLoop = 0;
  std::size_t messages = 0;
  std::size_t malformed = 0;  // intact lines of no known kind or with missing fields
};

// Sorts one data line into the table, the events or the count of what was left out.
void ExportLine(const std::string& line, std::ostream& table, std::ostream* events,
                LeftOut& leftOut) {
  const std::vector<std::string> fields = SplitFields(line);
  const std::string_view kind = Trimmed(fields.front());
  if (kind == kPumpKind && fields.size() == kRecordedColumnCount) {
    table << CsvLine(TableRow(fields));
    return;
  }
  std::optional<std::vector<std::string>> event;
  if (kind == kClosedLoopKind) {
    event = ClosedLoopEvent(fields);
  } else if (kind == kMessageKind) {
    event = MessageEvent(line);
  }
  if (!event) {
    ++leftOut.malformed;
    return;
  }
  ++(kind == kClosedLoopKind ? leftOut.closedLoop : leftOut.messages);
  if (events != nullptr) {
    *events << CsvLine(*event);
  }
}

bool WriteTidy(TrackFileReader& reader, const ExportRequest& request,
               const std::optional<RecordingMetadata>& meta, std::ostream& table,
               std::ostream* events, LeftOut& leftOut) {
  const std::string unit = meta ? meta->concentrationUnit : "";
  if (request.comments && meta) {
    table << MetadataComments(*meta);
  }
  table << CsvLine(TableHeader(unit));
  if (events != nullptr) {
    *events << CsvLine(EventsHeader(unit));
  }
  std::string line;
  while (table && (events == nullptr || *events) &&
         reader.ReadDataLine(line) == TrackFileReader::kOk) {
    ExportLine(line, table, events, leftOut);
  }
  table.flush();
  if (events != nullptr) {
    events->flush();
  }
  return table && (events == nullptr || *events);
}

// Lines that fail their checksum never reach the reader: counted here, as both forms leave
// them out.
void ReportDamagedLines(const ExportRequest& request, std::ostream& err) {
  const std::optional<std::size_t> damaged = CountDamagedLines(request.recording);
  if (damaged && *damaged > 0) {
    err << kPrefix << *damaged << " damaged line" << (*damaged == 1 ? "" : "s")
        << " (failing the checksum) left out\n";
  }
}

void ReportLeftOut(const LeftOut& leftOut, const ExportRequest& request, std::ostream& err) {
  if (leftOut.closedLoop + leftOut.messages > 0) {
    err << kPrefix << leftOut.closedLoop << " closed-loop lines and " << leftOut.messages
        << " message lines are not rows of the table";
    if (request.events) {
      err << "; they are in " << *request.events << "\n";
    } else {
      err << " (--events FILE.csv keeps them)\n";
    }
  }
  if (leftOut.malformed > 0) {
    err << kPrefix << leftOut.malformed
        << " lines with missing fields or of no known kind left out\n";
  }
  ReportDamagedLines(request, err);
}

std::string CheckOutputs(const ExportRequest& request) {
  const std::vector<std::string> inputs = {request.recording,
                                           RecordingBase(request.recording) + ".pk"};
  std::vector<std::pair<std::string_view, std::string>> outputs;
  for (const auto& [name, path] :
       {std::pair{"--out", request.out}, {"--events", request.events}, {"--meta", request.meta}}) {
    if (!path) {
      continue;
    }
    if (path->empty()) {
      return std::string(name) + " needs a file name";
    }
    for (const std::string& input : inputs) {
      if (SameFile(*path, input)) {
        return std::string(name) + " " + *path +
               (input == inputs.front() ? " is the recorded file itself" : " is its PK report");
      }
    }
    for (const auto& [otherName, other] : outputs) {
      if (SameFile(*path, other)) {
        return std::string(name) + " " + *path + " is the file of " + std::string(otherName);
      }
    }
    outputs.emplace_back(name, *path);
  }
  return "";
}

int ReadRequest(const ParsedOptions& options, ExportRequest& request, std::ostream& err) {
  request.out = options.Value("out");
  request.events = options.Value("events");
  request.meta = options.Value("meta");
  request.comments = options.Has("comments");
  request.quiet = options.Has("quiet");
  const std::string format = options.Value("format").value_or("tidy");
  if (format != "tidy" && format != "plr-columns") {
    err << kPrefix << "--format '" << format << "' is not tidy or plr-columns\n";
    return kExitUsage;
  }
  request.plrColumns = format == "plr-columns";
  if (request.plrColumns && (request.events || request.comments)) {
    err << kPrefix << "--events and --comments belong to the tidy table (plr-columns keeps "
        << "every line as it stands)\n";
    return kExitUsage;
  }
  // Opening an output replaces its file: it must never be an input.
  if (const std::string problem = CheckOutputs(request); !problem.empty()) {
    err << kPrefix << problem << "\n";
    return kExitUsage;
  }
  return -1;
}

int ParseCommandLine(std::span<const std::string> arguments, CommandContext& context,
                     ExportRequest& request) {
  const ExportArguments split = SplitArguments(arguments);
  ParsedOptions options;
  if (const std::optional<int> ended = ReadCommandOptions(
          options, kOptions, split.options, {kUsage, kDescription}, kPrefix, context)) {
    return *ended;
  }
  if (split.files.size() != 1) {
    context.err << kPrefix << "expects one recorded file\nusage: " << kUsage << "\n";
    return kExitUsage;
  }
  request.recording = split.files.front();
  return ReadRequest(options, request, context.err);
}

// The PK report gives the concentration unit and the metadata; without it the table still
// loads, its concentration columns without a unit.
int ReadMetadata(const ExportRequest& request, std::optional<RecordingMetadata>& meta,
                 std::ostream& err) {
  RecordingMetadata read;
  const MetadataResult result = ReadRecordingMetadata(request.recording, read);
  if (result == MetadataResult::kRead) {
    meta = read;
    return -1;
  }
  const std::string problem =
      read.reportPath +
      (result == MetadataResult::kNoReport ? " is missing" : " is not a PK report");
  if (request.meta || request.comments) {
    err << kPrefix << "--meta and --comments need the recording's PK report: " << problem << "\n";
    return kExitFailed;
  }
  if (!request.plrColumns) {
    err << kPrefix << problem << ": the concentration columns carry no unit\n";
  }
  return -1;
}

bool WriteMetaFile(const ExportRequest& request, const std::optional<RecordingMetadata>& meta,
                   std::ostream& err) {
  if (!request.meta || !meta) {
    return true;
  }
  std::ofstream file(*request.meta, std::ios::binary | std::ios::trunc);
  file << MetadataJson(*meta);
  file.flush();
  if (!file) {
    err << kPrefix << "cannot write " << *request.meta << "\n";
    return false;
  }
  return true;
}

int WriteExport(TrackFileReader& reader, const ExportRequest& request,
                const std::optional<RecordingMetadata>& meta, CommandContext& context) {
  std::ofstream outFile;
  if (request.out) {
    outFile.open(*request.out, std::ios::binary | std::ios::trunc);
    if (!outFile.is_open()) {
      context.err << kPrefix << "cannot write " << *request.out << "\n";
      return kExitFailed;
    }
  }
  std::ostream& table = request.out ? static_cast<std::ostream&>(outFile) : context.out;
  const std::string tableName = request.out ? *request.out : "standard output";
  if (request.plrColumns) {
    if (!WritePlrColumns(reader, table)) {
      context.err << kPrefix << "writing " << tableName << " failed (disk full?)\n";
      return kExitFailed;
    }
    if (!request.quiet) {
      ReportDamagedLines(request, context.err);
    }
    return kExitOk;
  }
  std::ofstream eventsFile;
  if (request.events) {
    eventsFile.open(*request.events, std::ios::binary | std::ios::trunc);
    if (!eventsFile.is_open()) {
      context.err << kPrefix << "cannot write " << *request.events << "\n";
      return kExitFailed;
    }
  }
  if (!NamesTheseColumns(reader.ColumnLine())) {
    context.err << kPrefix << request.recording
                << ": its columns are not those of this version's recordings; --format "
                   "plr-columns exports them as they stand\n";
    return kExitFailed;
  }
  LeftOut leftOut;
  if (!WriteTidy(reader, request, meta, table, request.events ? &eventsFile : nullptr, leftOut)) {
    context.err << kPrefix << "writing " << tableName
                << (request.events ? " or " + *request.events : "") << " failed (disk full?)\n";
    return kExitFailed;
  }
  if (!request.quiet) {
    ReportLeftOut(leftOut, request, context.err);
  }
  return kExitOk;
}

int RunExport(std::span<const std::string> arguments, CommandContext& context) {
  ExportRequest request;
  if (const int exit = ParseCommandLine(arguments, context, request); exit >= 0) {
    return exit;
  }
  TrackFileReader reader;
  if (const int opened = reader.Open(request.recording); opened != TrackFileReader::kOk) {
    return ReportRecordingOpenFailure(opened, kPrefix, request.recording, context.err);
  }
  ReportRecordingHeaderDamage(reader, kPrefix, request.recording, context.err);
  std::optional<RecordingMetadata> meta;
  if (const int exit = ReadMetadata(request, meta, context.err); exit >= 0) {
    return exit;
  }
  if (!WriteMetaFile(request, meta, context.err)) {
    return kExitFailed;
  }
  return WriteExport(reader, request, meta, context);
}

}  // namespace

const Command& ExportCommand() {
  static constexpr Command kCommand{
      "export", "a recorded session data file as CSV for R and pandas", RunExport};
  return kCommand;
}

}  // namespace cli
