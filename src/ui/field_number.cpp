#include "ui/field_number.h"

#include <cmath>

#include "platform/text_format.h"

namespace field_number {

QString Text(double value) {
  return QString::fromStdString(text_format::Format("%g", value));
}

std::optional<double> Read(const QLineEdit& field) {
  bool ok = false;
  const double value = field.text().toDouble(&ok);
  if (!ok || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace field_number
