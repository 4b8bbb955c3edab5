// peloran-cli plot: the trend panes of a recorded session data file as a picture, drawn by
// the same code as the session view's trend graphs, with no display needed. By default the
// last fifteen minutes of the recording, as the view showed them at its end; --at shows the
// window that ended at a given second, --window another length, --all the whole session
// compressed to the width. PNG unless --svg asks for a vector picture (for papers). Damaged
// lines are skipped and counted on standard error; what is intact is plotted.

#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QString>
#include <QSvgGenerator>
#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli_options.h"
#include "cli/command_options.h"
#include "cli/commands.h"
#include "cli/option_reader.h"
#include "cli/recording_problems.h"
#include "platform/version.h"
#include "session/replay/track_file_reader.h"
#include "ui/trend_graph/offscreen_gui.h"
#include "ui/trend_graph/recorded_trend.h"
#include "ui/trend_graph/trend_graph.h"

namespace cli {

namespace {

constexpr std::string_view kUsage =
    "peloran-cli plot FILE.plr --out FILE.png [--width W --height H] [--at SECONDS]\n"
    "       [--window MINUTES] [--all] [--svg]";
constexpr std::string_view kDescription =
    "Draws the trend panes of a recorded session data file: mean NIBP, BIS and the analgesia\n"
    "index above, the plasma and effect-site concentrations below, as the session view shows\n"
    "them. By default the last 15 minutes of the recording; --at ends the window at a second of\n"
    "the session, --window changes its length, --all shows the whole session. Damaged lines are\n"
    "skipped (their count goes to standard error). The picture's path goes to standard output.";

constexpr std::array<OptionSpec, 9> kOptions = {{
    {"out", "FILE", "write the picture to this file (replaced if it exists)"},
    {"width", "W", "picture width in pixels, 100 to 4000 (default 1000)"},
    {"height", "H", "picture height in pixels, 100 to 4000 (default 800)"},
    {"at", "SECONDS", "end the window at this second of the session (default: the last sample)"},
    {"window", "MINUTES", "length of the window in whole minutes (default 15)"},
    {"all", "", "show the whole session, from second 0"},
    {"svg", "", "write SVG (lines and text kept as such) instead of PNG"},
    {"quiet", "", "print nothing on standard output"},
    {"version", "", "print the program version"},
}};

constexpr std::string_view kPrefix = "peloran-cli plot: ";
constexpr long kDefaultWidth = 1000;
constexpr long kDefaultHeight = 800;
constexpr long kSmallestSide = 100;
constexpr long kLargestSide = 4000;
constexpr long kLongestWindow_min = 527040;  // a leap year
constexpr long kLatestSecond = 2147483647;

struct PlotRequest {
  std::string file;
  std::string out;
  long width = kDefaultWidth;
  long height = kDefaultHeight;
  std::optional<std::int32_t> at_s;
  TrendWindow window;
  bool svg = false;
  bool quiet = false;
};

bool TakesValue(std::string_view argument) {
  for (const OptionSpec& spec : kOptions) {
    if (!spec.valueName.empty() && argument == "--" + std::string(spec.name)) {
      return true;
    }
  }
  return false;
}

// The recorded file is the one argument that is neither an option nor an option's value.
void SplitArguments(std::span<const std::string> arguments, std::vector<std::string>& options,
                    std::vector<std::string>& files) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.rfind("--", 0) != 0 && argument != "-h") {
      files.push_back(argument);
      continue;
    }
    options.push_back(argument);
    if (TakesValue(argument) && i + 1 < arguments.size()) {
      options.push_back(arguments[++i]);
    }
  }
}

bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return a == b || (std::filesystem::equivalent(a, b, error) && !error);
}

std::optional<long> WholeWithin(OptionReader& reader, std::string_view name, long low, long high,
                                std::string_view unit) {
  const std::optional<long> value = reader.OptionalWhole(name);
  if (value && (*value < low || *value > high)) {
    reader.Fail("--" + std::string(name) + " " + std::to_string(*value) + " is outside " +
                std::to_string(low) + " to " + std::to_string(high) + " " + std::string(unit));
    return std::nullopt;
  }
  return value;
}

void ReadWindowOptions(OptionReader& reader, PlotRequest& request) {
  if (const std::optional<long> at = WholeWithin(reader, "at", 0, kLatestSecond, "s")) {
    request.at_s = static_cast<std::int32_t>(*at);
    request.window.end_s = request.at_s;
  }
  const std::optional<long> minutes = WholeWithin(reader, "window", 1, kLongestWindow_min, "min");
  if (reader.Options().Has("all")) {
    if (reader.Options().Has("window")) {
      reader.Fail("--all and --window exclude each other");
    }
    request.window.length_s = 0;
  } else if (minutes) {
    request.window.length_s = static_cast<std::int32_t>(*minutes * 60);
  }
}

int ReadRequest(const ParsedOptions& options, CommandContext& context, PlotRequest& request) {
  OptionReader reader("plot", options, context.err);
  if (const std::optional<std::string> out = reader.Required("out")) {
    request.out = *out;
    if (out->empty()) {
      reader.Fail("--out needs a file name");
    } else if (IsSameFile(request.file, *out)) {
      // Writing the picture replaces its file: it must never be the recording itself.
      reader.Fail("--out " + *out + " is the recorded file itself");
    }
  }
  request.width =
      WholeWithin(reader, "width", kSmallestSide, kLargestSide, "pixels").value_or(kDefaultWidth);
  request.height =
      WholeWithin(reader, "height", kSmallestSide, kLargestSide, "pixels").value_or(kDefaultHeight);
  ReadWindowOptions(reader, request);
  request.svg = options.Has("svg");
  request.quiet = options.Has("quiet");
  return reader.ok() ? -1 : kExitUsage;
}

int ParseCommandLine(std::span<const std::string> arguments, CommandContext& context,
                     PlotRequest& request) {
  std::vector<std::string> optionWords;
  std::vector<std::string> files;
  SplitArguments(arguments, optionWords, files);
  ParsedOptions options;
  if (const std::optional<int> ended = ReadCommandOptions(
          options, kOptions, optionWords, {kUsage, kDescription}, kPrefix, context)) {
    return *ended;
  }
  if (options.Has("version")) {
    context.out << "peloran-cli plot, " << kVersionText << "\n";
    return kExitOk;
  }
  if (files.size() != 1) {
    context.err << kPrefix << "expects one recorded file\nusage: " << kUsage << "\n";
    return kExitUsage;
  }
  request.file = files.front();
  return ReadRequest(options, context, request);
}

// The trend reads the file with the header's known layout; the user hears of a damaged header.
void ReportHeaderDamage(const std::string& path, std::ostream& err) {
  TrackFileReader reader;
  if (reader.Open(path) == TrackFileReader::kOk) {
    ReportRecordingHeaderDamage(reader, kPrefix, path, err);
  }
}

void ReportSkippedLines(const CRecordedTrend& recording, const std::string& path,
                        std::ostream& err) {
  if (recording.SkippedLineCount() == 0) {
    return;
  }
  err << kPrefix << path << ": " << recording.SkippedLineCount() << " line"
      << (recording.SkippedLineCount() == 1 ? "" : "s") << " skipped ("
      << recording.DamagedLineCount() << " damaged, " << recording.UnusableLineCount()
      << " without a usable record); the picture shows the intact lines\n";
}

bool WritePng(CTrendGraph& graph, QSaveFile& file) {
  QImage picture(graph.WindowRect().size(), QImage::Format_RGB32);
  if (picture.isNull()) {
    return false;
  }
  picture.fill(Qt::white);
  graph.DrawTrends(false);
  QPainter painter(&picture);
  graph.PaintGraph(painter);
  painter.end();
  return picture.save(&file, "PNG");
}

bool WriteSvg(CTrendGraph& graph, QSaveFile& file, const std::string& recordingPath) {
  QSvgGenerator generator;
  generator.setOutputDevice(&file);
  generator.setSize(graph.WindowRect().size());
  generator.setViewBox(QRect(QPoint(0, 0), graph.WindowRect().size()));
  generator.setTitle(QStringLiteral("Trend graphs"));
  generator.setDescription(QString::fromStdString(recordingPath));
  QPainter painter;
  if (!painter.begin(&generator)) {
    return false;
  }
  graph.DrawTrendsDirect(painter, false);
  return painter.end();
}

int WritePicture(const PlotRequest& request, const CRecordedTrend& recording,
                 CommandContext& context) {
  CTrendGraph graph;
  graph.SetTimeWindow(request.window);
  if (!graph.CreateGraphWindow(recording, QRect(0, 0, static_cast<int>(request.width),
                                                static_cast<int>(request.height)))) {
    context.err << kPrefix << "no memory for a picture of " << request.width << " x "
                << request.height << " pixels\n";
    return kExitFailed;
  }
  QSaveFile file(QString::fromStdString(request.out));
  if (!file.open(QIODevice::WriteOnly)) {
    context.err << kPrefix << "cannot write " << request.out << "\n";
    return kExitFailed;
  }
  const bool drawn = request.svg ? WriteSvg(graph, file, request.file) : WritePng(graph, file);
  if (!drawn || !file.commit()) {
    context.err << kPrefix << "writing " << request.out << " failed (disk full?)\n";
    return kExitFailed;
  }
  if (!request.quiet) {
    context.out << request.out << "\n";
  }
  return kExitOk;
}

int RunPlot(std::span<const std::string> arguments, CommandContext& context) {
  PlotRequest request;
  if (const int exit = ParseCommandLine(arguments, context, request); exit >= 0) {
    return exit;
  }
  CRecordedTrend recording;
  if (const int loaded = recording.Load(request.file, request.at_s);
      loaded != TrackFileReader::kOk) {
    return ReportRecordingOpenFailure(loaded, kPrefix, request.file, context.err);
  }
  ReportHeaderDamage(request.file, context.err);
  ReportSkippedLines(recording, request.file, context.err);
  const COffscreenGui gui;
  return WritePicture(request, recording, context);
}

}  // namespace

const Command& PlotCommand() {
  static constexpr Command kCommand{"plot", "the trend panes of a recorded file as PNG or SVG",
                                    RunPlot};
  return kCommand;
}

}  // namespace cli
