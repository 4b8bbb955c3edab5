// The --help text of peloran-devsim, with each device's values and faults taken from its
// emulator so that the two never disagree.
#include <cstdio>
#include <string>

#include "devsim/devsim_options.h"
#include "devsim/emulator_factory.h"

namespace devsim {
namespace {

constexpr std::string_view kHead =
    "usage: peloran-devsim [--print-env] DEVICE [DEVICE OPTIONS] [DEVICE [DEVICE OPTIONS]]...\n"
    "\n"
    "Emulates pumps and monitors on pseudo-terminals, each speaking its device's side of the\n"
    "serial line, and prints one PELORAN_COM<n>=/dev/pts/<k> line per device, so that\n"
    "\n"
    "  env $(peloran-devsim --monitor a1000 --pump graseby --print-env) \\\n"
    "      peloran-cli real --yes --eeg-port com1 --pump-type graseby --pump-port com2 ...\n"
    "\n"
    "runs a Real session against them. Device time starts when a program first opens the\n"
    "device's line; values, scripts and faults count in device seconds.\n"
    "\n"
    "Devices:\n"
    "  --pump NAME             a pump\n"
    "  --monitor NAME          a monitor\n"
    "Options of the device before them:\n"
    "  --com N                 its port number 1-8 (default: the lowest free, in order)\n"
    "  --set NAME=VALUE        a constant value\n"
    "  --script FILE           values over time: lines 'SECONDS NAME=VALUE ...', times\n"
    "                          ascending; numbers change linearly between the rows that name\n"
    "                          them, texts hold from their row; '#' starts a comment\n"
    "  --fault KIND@S[+D]      a fault from device second S for D seconds\n"
    "Anywhere:\n"
    "  --fault DEVICE:KIND@S[+D]  a fault of the device named by type or as comN\n"
    "  --print-env             print only the PELORAN_COM lines, then serve in the background\n"
    "                          (its process id goes to standard error)\n"
    "  --linger S              end S seconds after the last line was closed (default with\n"
    "                          --print-env: 5; else never)\n"
    "  --wait-open S           end when no line was opened within S seconds (default with\n"
    "                          --print-env: 600; else never)\n"
    "  --patient FILE|NAME     one virtual patient between the devices: default, typical,\n"
    "                          sensitive, resistant, steep, elderly, obese, or a patient file\n"
    "                          (key=value lines); the pumps' deliveries reach it and the\n"
    "                          monitors show it (--set and --script values take precedence)\n"
    "  --patient-trace FILE    write the patient's seconds to FILE: 'SECOND PLASMA EFFECT BIS\n"
    "                          DELIVERED_ML'\n"
    "  --concentration X       drug per ml of the pumps' syringes (default: the drug's usual)\n"
    "  --scenario FILE         events at patient seconds: intubation, incision, artefact S,\n"
    "                          signal-loss S, and device faults: pump-silent [S],\n"
    "                          monitor-cable-out S [DEVICE], garbage S [pump|monitor|DEVICE],\n"
    "                          pump-reboot [S], occlusion, syringe-empty [S]; '#' comments\n"
    "  --summary FILE          at the end, write what each pump delivered into FILE\n"
    "                          (\"com1 graseby delivered_ml=4.5321\")\n"
    "  --help, --version\n"
    "SIGINT and SIGTERM end the program cleanly.\n";

std::string FaultList(const CDeviceEmulator& emulator) {
  std::string list;
  for (const FaultKind kind : emulator.Faults()) {
    list += (list.empty() ? "" : ", ") + std::string(FaultName(kind));
  }
  return list;
}

std::string DeviceSection(const DeviceKind& kind) {
  const std::unique_ptr<CDeviceEmulator> emulator = CreateEmulator(kind.name, EmulatorSetup{});
  std::string text = "\n" + std::string(kind.pump ? "--pump " : "--monitor ") +
                     std::string(kind.name) + ": " + std::string(kind.description) + "\n";
  char line[256];
  for (const ValueSpec& value : emulator->Values()) {
    const std::string named = std::string(value.name) + "=" + std::string(value.defaultText);
    std::snprintf(line, sizeof line, "  %-22s %s\n", named.c_str(),
                  std::string(value.meaning).c_str());
    text += line;
  }
  return text + "  faults: " + FaultList(*emulator) + "\n";
}

}  // namespace

std::string DevsimHelp() {
  std::string text(kHead);
  for (const DeviceKind& kind : DeviceKinds()) {
    text += DeviceSection(kind);
  }
  text += "\nFaults:\n";
  for (const FaultKindName& fault : FaultKindNames()) {
    char line[160];
    std::snprintf(line, sizeof line, "  %-12s %s%s\n", std::string(fault.name).c_str(),
                  std::string(fault.meaning).c_str(), fault.once ? " (once)" : "");
    text += line;
  }
  return text;
}

}  // namespace devsim
