// The closed-loop variables: index (row of the Hill tables and position in a sample), mask bit
// and the name the model-age display shows.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct ClosedLoopVariable {
  int index;
  std::int32_t maskBit;
  std::string_view name;
};

namespace closed_loop {

inline constexpr int kPlasma = 0;
inline constexpr int kNibp = 1;
inline constexpr int kBis = 2;
inline constexpr int kSef = 3;
inline constexpr int kMef = 4;
inline constexpr int kNibpDiastolic = 5;
inline constexpr int kNibpSystolic = 6;
inline constexpr int kEffect = 7;
inline constexpr int kEmg = 8;
inline constexpr int kAnalgesiaIndex = 9;

inline constexpr std::array<ClosedLoopVariable, 10> kVariables = {{
    {kPlasma, 0x010, "Plasma"},
    {kNibp, 0x001, "NIBP "},
    {kBis, 0x002, "BIS  "},
    {kSef, 0x004, "SEF  "},
    {kMef, 0x008, "MEF  "},
    {kNibpDiastolic, 0x040, "NIBPDIA"},
    {kNibpSystolic, 0x080, "NIBPSYS"},
    {kEffect, 0x020, "EFFECT"},
    {kEmg, 0x400, "EMG"},
    {kAnalgesiaIndex, 0x800, "ANALG. IND."},
}};

constexpr std::int32_t MaskBit(int index) {
  return index >= 0 && index < static_cast<int>(kVariables.size())
             ? kVariables[static_cast<std::size_t>(index)].maskBit
             : 0;
}

}  // namespace closed_loop
