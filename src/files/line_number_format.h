// The number fields of a session data line, written as the C library's printf would write them
// in the "C" locale ("%5.2f", "%d", "%X"), but straight into the line: a day's session writes
// hundreds of thousands of fields, and each through vsnprintf cost most of the session's time.
//
// Threads: stateless.
#pragma once

#include <cstdint>
#include <string>

namespace line_format {

// "%<width>.<precision>f": correctly rounded, padded on the left with blanks to `width`;
// "nan", "-nan", "inf" and "-inf" as printf writes them.
void AppendFixed(std::string& line, double value, int width, int precision);
// "%0<width>.<precision>f": as AppendFixed, padded with zeros after the sign instead; "nan" and
// "inf" padded with blanks, as printf pads them.
void AppendFixedZeroPadded(std::string& line, double value, int width, int precision);
// "%d".
void AppendInteger(std::string& line, std::int64_t value);
// "%X".
void AppendHexUpper(std::string& line, std::uint32_t value);

}  // namespace line_format
