#include "settings/hill_value_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <system_error>

namespace settings {

namespace {

// Table columns of the numbers in text order: C0, gamma, E0, Emax, ke0.
constexpr std::array<int, 5> kColumnOfTextPosition = {HillParameters::kC0, HillParameters::kGamma,
                                                      HillParameters::kE0, HillParameters::kEmax,
                                                      HillParameters::kKe0};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads numbers the way the stored texts were always read: blanks and TABs before each number
// are skipped, a leading '+' is allowed. Stops at the first number that is missing or unusable.
class NumberReader {
 public:
  explicit NumberReader(std::string_view text) : text_(text) {}

  bool Next(float& value, bool mustBePositive) {
    while (position_ < text_.size() && IsBlank(text_[position_])) {
      ++position_;
    }
    if (position_ + 1 < text_.size() && text_[position_] == '+' && text_[position_ + 1] != '-') {
      ++position_;
    }
    float number = 0;
    const char* begin = text_.data() + position_;
    const auto [end, error] = std::from_chars(begin, text_.data() + text_.size(), number);
    if (error != std::errc() || !std::isfinite(number) || (mustBePositive && !(number > 0))) {
      return false;
    }
    position_ += static_cast<std::size_t>(end - begin);
    value = number;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

int ReadRow(NumberReader& reader, HillParameters& row, bool variances) {
  int taken = 0;
  for (const int column : kColumnOfTextPosition) {
    if (!reader.Next(row[column], variances)) {
      break;
    }
    ++taken;
  }
  return taken;
}

// The widest "%f" of a single-precision number is 47 characters (-FLT_MAX with six decimals).
constexpr std::size_t kTextSize = 6 * 48 + 1;

}  // namespace

int ReadHillValues(std::string_view text, HillParameters& row) {
  NumberReader reader(text);
  return ReadRow(reader, row, false);
}

int ReadHillVariances(std::string_view text, HillParameters& row, float& sampleVariance) {
  NumberReader reader(text);
  const int taken = ReadRow(reader, row, true);
  if (taken == static_cast<int>(kColumnOfTextPosition.size()) &&
      reader.Next(sampleVariance, true)) {
    return taken + 1;
  }
  return taken;
}

std::string FormatHillValues(const HillParameters& row) {
  char text[kTextSize];
  std::snprintf(text, sizeof text, "%f\t%f\t%f\t%f\t%f", double{row[HillParameters::kC0]},
                double{row[HillParameters::kGamma]}, double{row[HillParameters::kE0]},
                double{row[HillParameters::kEmax]}, double{row[HillParameters::kKe0]});
  return text;
}

std::string FormatHillVariances(const HillParameters& row, float sampleVariance) {
  char text[kTextSize];
  std::snprintf(text, sizeof text, "%f\t%f\t%f\t%f\t%f\t%f", double{row[HillParameters::kC0]},
                double{row[HillParameters::kGamma]}, double{row[HillParameters::kE0]},
                double{row[HillParameters::kEmax]}, double{row[HillParameters::kKe0]},
                double{sampleVariance});
  return text;
}

}  // namespace settings
