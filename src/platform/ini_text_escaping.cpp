#include "platform/ini_text_escaping.h"

#include <optional>

namespace platform {

namespace {

enum class TextKind { kSectionName, kValueName, kValue };

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHexEscape(std::string& out, unsigned char byte) {
  out += "\\x";
  out.push_back(kHexDigits[byte >> 4]);
  out.push_back(kHexDigits[byte & 0x0F]);
}

bool IsControlByte(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

// Characters a value name cannot carry literally: the separator anywhere, and what would
// make the line a section header or a comment in first place.
bool NeedsNameEscape(char c, bool first) {
  return c == '=' || (first && (c == '[' || c == ';' || c == '#'));
}

std::string Escape(std::string_view text, TextKind kind) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    const bool first = i == 0;
    const bool atEdge = first || i + 1 == text.size();
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (IsControlByte(byte)) {
      AppendHexEscape(out, byte);
    } else if (c == ' ' && atEdge) {
      out += "\\s";
    } else if (kind == TextKind::kValueName && NeedsNameEscape(c, first)) {
      AppendHexEscape(out, byte);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<unsigned> HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return static_cast<unsigned>(c - '0');
  }
  if (c >= 'A' && c <= 'F') {
    return static_cast<unsigned>(c - 'A' + 10);
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<unsigned>(c - 'a' + 10);
  }
  return std::nullopt;
}

// The byte of a "\xHH" sequence starting at `at` (the backslash), if it is one and not NUL.
std::optional<char> HexEscapeAt(std::string_view text, std::size_t at) {
  if (at + 3 >= text.size()) {
    return std::nullopt;
  }
  const auto high = HexValue(text[at + 2]);
  const auto low = HexValue(text[at + 3]);
  if (!high || !low || (*high == 0 && *low == 0)) {
    return std::nullopt;
  }
  return static_cast<char>((*high << 4) | *low);
}

struct DecodedEscape {
  char byte;
  std::size_t length;
};

// What the escape sequence starting with the backslash at `at` stands for; nothing when the
// backslash starts no sequence and is a plain one.
std::optional<DecodedEscape> EscapeAt(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size()) {
    return std::nullopt;
  }
  switch (text[at + 1]) {
    case '\\':
      return DecodedEscape{'\\', 2};
    case 't':
      return DecodedEscape{'\t', 2};
    case 'n':
      return DecodedEscape{'\n', 2};
    case 'r':
      return DecodedEscape{'\r', 2};
    case 's':
      return DecodedEscape{' ', 2};
    case 'x':
      if (const auto byte = HexEscapeAt(text, at)) {
        return DecodedEscape{*byte, 4};
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string EscapeIniSectionName(std::string_view name) {
  return Escape(name, TextKind::kSectionName);
}

std::string EscapeIniValueName(std::string_view name) {
  return Escape(name, TextKind::kValueName);
}

std::string EscapeIniValue(std::string_view value) {
  return Escape(value, TextKind::kValue);
}

std::string UnescapeIni(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto escape = text[i] == '\\' ? EscapeAt(text, i) : std::nullopt;
    if (escape) {
      out.push_back(escape->byte);
      i += escape->length;
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}

}  // namespace platform
