#include "cli/session_summary.h"

#include <cstdio>

namespace cli {

namespace {

std::string Line(const char* format, double value, const std::string& unit) {
  char text[128];
  std::snprintf(text, sizeof text, format, value, unit.c_str());
  return text;
}

std::string ClosedLoopLines(const ClosedLoopSummary& c) {
  std::string text = std::string("Closed loop: ") + (c.closedLoopOn ? "on" : "off") + "\n";
  char line[128];
  if (c.finalBis) {
    std::snprintf(line, sizeof line, "Final BIS: %.1f (target %.0f)\n", *c.finalBis, c.bisTarget);
  } else {
    std::snprintf(line, sizeof line, "Final BIS: none (target %.0f)\n", c.bisTarget);
  }
  text += line;
  text += "BIS first within 5 of its target: ";
  text += c.firstWithinBandSecond ? "second " + std::to_string(*c.firstWithinBandSecond) : "never";
  return text + "\n";
}

// "Closed-loop figures from second 420 to 1800: ..." and the drug it took.
std::string ClosedLoopFigureLines(const ClosedLoopSummary& c) {
  if (!c.score) {
    return "Closed-loop figures: none (no BIS while closed loop was on after its settling)\n";
  }
  const ClosedLoopScore& s = *c.score;
  char line[320];
  std::snprintf(line, sizeof line,
                "Closed-loop figures from second %d to %d (%zu samples): MDPE %.2f %%, MDAPE "
                "%.2f %%, wobble %.2f %%, divergence %.2f %%/h, within 10 of the target "
                "%.1f %% of the time\n",
                s.fromSecond, s.toSecond, s.figures.samples, s.figures.mdpePercent,
                s.figures.mdapePercent, s.figures.wobblePercent, s.figures.divergencePercentPerHour,
                s.figures.withinBandShare * 100.0);
  std::string text = line;
  std::snprintf(line, sizeof line, "Drug given from second %d: %.2f %s/kg/h\n", s.fromSecond,
                s.drugPerKgPerHour, c.amountUnit.c_str());
  return text + line;
}

std::string PumpLines(const PumpSummary& p) {
  std::string text = "Pump status: " + p.text + " (code " + std::to_string(p.code) + ")\n";
  text += Line("Volume reported by the pump: %.2f %s\n", p.reportedVolumeMl, "ml");
  text += Line("Volume the model received: %.2f %s\n", p.modelVolumeMl, "ml");
  return text;
}

// "Anaesthesia monitor (Datex AS/3), line Com1: status 0 Ok"; a monitor without a line (the
// replay of a recording) names none.
std::string MonitorLine(const MonitorSummary& m) {
  const std::string line = m.line.empty() ? "" : ", line " + m.line;
  const std::string lost =
      m.fileLinesLost > 0 ? "; file lines lost: " + std::to_string(m.fileLinesLost) : "";
  return m.name + line + ": status " + std::to_string(m.status) + " " + m.statusText + lost + "\n";
}

// What a held-up session or a refusing disk cost; nothing when all went well.
std::string TroubleLines(const SessionSummary& s) {
  std::string text;
  if (s.lateControlSteps > 0) {
    text += "Control steps late (the session was held up): " + std::to_string(s.lateControlSteps) +
            ", the longest by " + std::to_string(s.longestLateSeconds) + " s\n";
  }
  if (s.errorLinesNotWritten > 0) {
    text += "Error-file lines not written: " + std::to_string(s.errorLinesNotWritten) + "\n";
  }
  return text;
}

}  // namespace

std::string FormatSummary(const SessionSummary& s) {
  std::string text;
  text += s.mode + " session: " + std::to_string(s.sessionSeconds) + " s of session time\n";
  text += Line("Final plasma concentration: %.2f %s\n", s.plasmaConcentration, s.concentrationUnit);
  text += Line("Final effect-site concentration: %.2f %s\n", s.effectConcentration,
               s.concentrationUnit);
  text += Line("Total volume: %.2f %s\n", s.volumeMl, "ml");
  text += Line("Total amount: %.2f %s\n", s.amount, s.amountUnit);
  if (s.pump) {
    text += PumpLines(*s.pump);
  }
  if (s.closedLoop) {
    text += ClosedLoopLines(*s.closedLoop);
    if (s.closedLoop->scored) {
      text += ClosedLoopFigureLines(*s.closedLoop);
    }
  }
  if (s.decrement) {
    text += FormatDecrement(*s.decrement);
  }
  for (const MonitorSummary& monitor : s.monitors) {
    text += MonitorLine(monitor);
  }
  if (s.dataLines.written) {
    text += "Data lines written: " + std::to_string(s.dataLines.lines) + "\n";
    if (s.dataLines.lost > 0) {
      text += "Data lines lost (the disk refused them): " + std::to_string(s.dataLines.lost) + "\n";
    }
  } else {
    text += "Data lines written: none (the session had no data file)\n";
  }
  text += TroubleLines(s);
  text += "Session files: " + s.basePath + ".plr, .err, .pk\n";
  return text;
}

}  // namespace cli
