#include "devsim/value_source.h"

#include <cstdio>

namespace devsim {
namespace {

std::string_view DefaultOf(std::span<const ValueSpec> specs, std::string_view name) {
  for (const ValueSpec& spec : specs) {
    if (spec.name == name) {
      return spec.defaultText;
    }
  }
  return {};
}

bool IsKnown(std::span<const ValueSpec> specs, std::string_view name) {
  for (const ValueSpec& spec : specs) {
    if (spec.name == name) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool CValueSource::SetConstant(std::string_view assignment, std::string& error) {
  const std::size_t equals = assignment.find('=');
  if (equals == std::string_view::npos || equals == 0 || equals + 1 == assignment.size()) {
    error = "'" + std::string(assignment) + "' is not NAME=VALUE";
    return false;
  }
  constants_[std::string(assignment.substr(0, equals))] =
      std::string(assignment.substr(equals + 1));
  return true;
}

std::string CValueSource::Text(std::span<const ValueSpec> specs, std::string_view name,
                               std::int64_t time_ms) const {
  if (const std::optional<std::string> scripted = script_.Text(name, time_ms)) {
    return *scripted;
  }
  if (const auto constant = constants_.find(name); constant != constants_.end()) {
    return constant->second;
  }
  if (live_ != nullptr) {
    if (const std::optional<double> live = live_->Value(name)) {
      char text[32];
      std::snprintf(text, sizeof text, "%.3f", *live);
      return text;
    }
  }
  return std::string(DefaultOf(specs, name));
}

double CValueSource::Number(std::span<const ValueSpec> specs, std::string_view name,
                            std::int64_t time_ms) const {
  std::optional<double> value = script_.Number(name, time_ms);
  if (!value) {
    if (const auto constant = constants_.find(name); constant != constants_.end()) {
      value = ParseNumber(constant->second);
    }
  }
  if (!value && live_ != nullptr) {
    value = live_->Value(name);
  }
  if (!value) {
    value = ParseNumber(DefaultOf(specs, name));
  }
  return value.value_or(0.0);
}

std::string CValueSource::UnknownName(std::span<const ValueSpec> specs) const {
  for (const auto& [name, text] : constants_) {
    if (!IsKnown(specs, name)) {
      return name;
    }
  }
  for (const std::string& name : script_.Names()) {
    if (!IsKnown(specs, name)) {
      return name;
    }
  }
  return {};
}

}  // namespace devsim
