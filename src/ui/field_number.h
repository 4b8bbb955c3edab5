// How the dialogs show a number in a text field and read one back: out as "%g"; in as a finite
// decimal number (blanks around it allowed). A text that holds no number, or one that is not
// finite ("nan", "inf"), reads as nothing, so it never reaches a patient's value or a cast.
//
// Threads: the user-interface thread (the fields are widgets).
#pragma once

#include <QLineEdit>
#include <QString>
#include <optional>

namespace field_number {

QString Text(double value);
std::optional<double> Read(const QLineEdit& field);

}  // namespace field_number
