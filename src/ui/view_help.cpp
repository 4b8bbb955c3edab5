#include "ui/view_help.h"

#include <algorithm>

namespace view_help {
namespace {

constexpr Section kSections[] = {
    {{1236, 1048, 1159},
     "Clocks",
     "The current date and time, and the session time since Start was pressed (in a replay: "
     "since the replay began), as days, hours, minutes and seconds."},
    {{1106, 1107, 1108, 1109, 1248},
     "Device lamps",
     "One lamp for the pump, the anaesthesia monitor (AS3), the EEG monitor (A1/2000) and the "
     "analgesia-index monitor (Anemon-I). Green: the device works; olive: a status to note "
     "(no data yet, a quality warning); red: an error. The lamp of the device whose state the "
     "status line shows is drawn bright. Click a lamp to show that device's state now."},
    {{1009},
     "Device status line",
     "The state of one device at a time, in turn every four seconds, or of the device whose "
     "lamp was clicked."},
    {{1209},
     "Drug and kinetic set",
     "The drug of the session and the parameter set the model uses for it."},
    {{1061, 1046, 1147, 1148},
     "Plasma and effect-site concentrations",
     "The concentrations the model computes from the volume the pump really infused, in the "
     "drug's concentration unit per ml."},
    {{1056, 1151},
     "Bolus",
     "The part of a bolus still to be given, in the bolus dose unit. In bolus/infusion mode "
     "type a new bolus and press Enter."},
    {{1063, 1064, 1150},
     "Total infused",
     "The volume the pump has infused (ml) and the amount of drug it holds, in the bolus dose "
     "unit."},
    {{1091, 1062, 1149},
     "Pump speed",
     "The pump's rate in ml/h and in the chosen infusion-rate unit. In bolus/infusion mode type "
     "a rate in either field and press Enter: the pump takes it and any bolus still to go is "
     "dropped."},
    {{1074, 1075, 1005, 1006, 1016},
     "Target mode",
     "Plasma steering brings the modelled plasma concentration to the target, effect-site "
     "steering the effect-site concentration; bolus/infusion leaves rate and bolus to you. F2 "
     "or a click selects the next mode. The choice is open in Real and Simulation sessions "
     "while the closed loop is off."},
    {{1090, 1089},
     "Targets",
     "The target concentration of plasma or effect-site steering, from 0 to the drug's highest "
     "concentration. Click the field, type the value and press Enter; Escape puts the shown "
     "value back."},
    {{1077, 1081},
     "F3: closed loop",
     "Switches the closed loop on or off in a session configured for it. During the closed-loop "
     "start-up the same key keeps the reached concentration (F3: Keep Conc.) and then fits the "
     "Hill curves (F3: Calc. Hill)."},
    {{1079},
     "F4: change syringe",
     "Stops the pump for a syringe change and leads through it in the prompt area (Real "
     "sessions with a connected pump)."},
    {{1078},
     "F5: as fast as possible",
     "Runs a simulation or a replay as fast as the computer allows; press again for the pace "
     "of the clock."},
    {{992}, "F7: alarm sound", "Switches the alarm sound of the device messages on or off."},
    {{1080}, "F9: pause", "Pauses the infusion (and a replay); press again to go on."},
    {{1098, 1101, 1099},
     "Data storage interval",
     "How often, in seconds, a line of all values is written to the session data file."},
    {{1003, 1060, 1065, 1103},
     "Prompt area",
     "Every question of the session and its devices appears here. Answer with the buttons; "
     "where a value is asked, type it in the field beside them and press Enter or the first "
     "button."},
    {{1001},
     "Messages and trend graphs",
     "Before a session is configured this area shows the program's messages; afterwards the "
     "trend graphs of the concentrations and the measured effects."},
    {{1118, 1038, 1227, 1119, 1152},
     "Haemodynamics",
     "Heart rate, non-invasive blood pressure (systolic/mean/diastolic), saturation and "
     "end-tidal CO2 from the anaesthesia monitor. A value the monitor does not give shows as "
     "-1.00."},
    {{1225, 1114, 1116, 1245, 1158},
     "EEG",
     "BIS, spectral edge frequency and, by monitor, median frequency (A-1000) or EMG (A-2000) "
     "from the EEG monitor."},
    {{1041, 1215},
     "Analgesia index",
     "The current analgesia index of the ANEMON-I monitor and its trend."},
    {{1244, 1190, 1192, 1193},
     "Bayes calculations",
     "The effort of the Bayesian estimation of the closed loop and the age of its model."},
};

}  // namespace

std::span<const Section> Sections() {
  return kSections;
}

std::optional<int> TopicOfControl(int id) {
  if (id == 0) {
    return std::nullopt;
  }
  for (const Section& section : kSections) {
    if (std::find(section.ids.begin(), section.ids.end(), id) != section.ids.end()) {
      return section.ids.front() + kTopicOffset;
    }
  }
  return std::nullopt;
}

std::string_view AnchorPrefix() {
  return "topic";
}

}  // namespace view_help
