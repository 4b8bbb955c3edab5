// A small recording written as the session writes one: the checksummed-file header, the
// column-name and units lines, and data lines with the values a trend picture plots.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "files/data_file.h"
#include "platform/version.h"
#include "testing/temp_dir.h"

namespace trend_test {

inline const std::string kColumnLine =
    std::string(kVersionText) +
    ",RelativeTime,PlasmaConcentration,EffectConcentration,InfRate,BolusToGo,VolumeInfused,SEF,"
    "MEF,BIS,SQI,EMG,Anemon I index,Anemon I trend,HeartRate,NIBPSys,NIBPMean,NIBPDia,"
    "Saturation,EtCO2,CPlasmaTarget,CEffectTarget,BPTarget,BISTarget,SEFTarget,MEFTarget,"
    "EMGTarget,unused,unused,SystemMode,Des,Diffactor,ControllerType,BPDes,BPWeight,BISDes,"
    "BISWeight,SEFDes,SEFWeight,MEFDes,MEFWeight,EMGDes,EMGWeight,unused,unused,unused,unused\n";
inline const std::string kUnitsLine =
    ",seconds,ug/ml,ug/ml,ml/h,mls,mls,Hz,Hz,Units,%,%,,,1/min,mmHg,mmHg,mmHg,%,%,ug/ml,ug/ml,"
    "mmHg,%,Hz,Hz,%,unused,unused,Hex,ug/ml,Rel,Type,ug/ml,Rel,ug/ml,Rel,ug/ml,Rel,ug/ml,Rel,%,"
    "Rel,unused,Rel,unused,Rel\n";

struct LineValues {
  float plasma = 0;
  float effect = 0;
  float bis = -1;
  float nibpMean = -1;
  float analgesiaIndex = -1;
};

// A "Pump" or "CL" line in plasma steering to 4.00 with `v`; a "Msg" line carries "Incision ".
inline std::string RecordedLine(const std::string& kind, int time_s, const LineValues& v) {
  char text[512];
  std::snprintf(text, sizeof text,
                "%s,%d,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,"
                "%5.2f,%5.2f,%5.2f,%5.2f,%5.2f,%5.2f, 4.00,,100.00, 50.00,100.00,100.00,100.00,"
                "-1.00,-1.00,C41,",
                kind.c_str(), time_s, v.plasma, v.effect, 10.0, 0.0, 1.0, -1.0, -1.0, v.bis, -1.0,
                -1.0, v.analgesiaIndex, -1.0, -1.0, -1.0, v.nibpMean, -1.0, -1.0, -1.0);
  std::string line = text;
  if (kind == "CL") {
    return line + "3.50,0.00,S,0.00,0.00,3.50,1.00,0.00,0.00,0.00,0.00,,,,,,\n";
  }
  return line + ",,,,,,,,,,,,,,,," + (kind == "Msg" ? "Incision " : "") + "\n";
}

// Writes `lines` (each ending with its line break) through the session's own checksummed file.
inline void WriteRecording(const std::string& path, const std::vector<std::string>& lines) {
  CDataFile file(nullptr, path, false, files::OverwritePolicy::Overwrite(), false, true);
  file.WriteLine(kColumnLine);
  file.WriteLine(kUnitsLine);
  for (const std::string& line : lines) {
    file.WriteLine(line);
  }
}

// The same line as it stands on disk, but with a checksum that does not match.
inline std::string DamagedLine(const std::string& line) {
  std::string damaged = line.substr(0, line.size() - 1) + "\t";
  damaged += static_cast<char>(CDataFile::Checksum(line) ^ 0x01);
  return damaged + "\r\n";
}

// Ten minutes of a case: BIS and NIBP from the monitors with a BIS dropout from 4:10 to 5:00,
// propofol rising in plasma and effect site; a message, a closed-loop line, then three lines
// that the plot must skip: one failing its checksum, one intact but of no known kind, and a
// last one cut short by the end of the recording.
inline std::string WriteCaseRecording(const testing_support::TempDir& dir) {
  const std::string path = dir.File("case.plr");
  std::vector<std::string> lines;
  for (int t = 0; t <= 600; t += 10) {
    LineValues v;
    v.plasma = t < 60 ? 0.0f : std::min(4.0f, (t - 50) * 0.02f);
    v.effect = t < 120 ? 0.0f : std::min(3.0f, (t - 110) * 0.01f);
    v.bis = t >= 250 && t <= 300 ? 0.0f : 90.0f - t * 0.07f;
    v.nibpMean = 85;
    lines.push_back(RecordedLine(t == 300 ? "CL" : "Pump", t, v));
    if (t == 200) {
      lines.push_back(RecordedLine("Msg", t, v));
    }
  }
  lines.push_back("Xyz,610, 1.00\n");
  WriteRecording(path, lines);
  std::string bytes = testing_support::ReadFileBytes(path);
  bytes += DamagedLine(RecordedLine("Pump", 620, LineValues{}));
  bytes += RecordedLine("Pump", 630, LineValues{}).substr(0, 40);
  testing_support::WriteFileBytes(path, bytes);
  return path;
}

}  // namespace trend_test
