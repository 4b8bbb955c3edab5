#include "session/pump_status_watch.h"

#include <cmath>

#include "session/peloran_doc.h"

namespace {

std::string WithoutPadding(std::string text) {
  const std::size_t end = text.find_last_not_of(" \t");
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace

std::optional<CPumpStatusWatch::Change> CPumpStatusWatch::Look(CPeloranDoc& doc) {
  std::string text;
  Change now;
  now.code = doc.GetPump().GetStatus(text);
  now.text = WithoutPadding(text);
  if (last_ && last_->code == now.code && last_->text == now.text) {
    return std::nullopt;
  }
  now.second = doc.GetRelativeTime();
  last_ = now;
  return now;
}

void CPumpStatusWatch::OnInfusionStep(CPeloranDoc& doc) {
  const double volume = doc.GetPump().GetVolumeInfused(doc.GetRelativeTime());
  if (!std::isfinite(volume)) {
    return;
  }
  const double delivered = volume - lastStepVolume_;
  if (delivered > 0) {
    modelVolume_.store(modelVolume_.load() + delivered);
  }
  lastStepVolume_ = volume;
}

std::string CPumpStatusWatch::Describe(const Change& change) {
  return change.text + " (code " + std::to_string(change.code) + ") at second " +
         std::to_string(change.second);
}
