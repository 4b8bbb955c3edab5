#include "platform/ini_document.h"

#include "platform/ini_text_escaping.h"
#include "platform/text_format.h"

namespace platform {

namespace {

constexpr std::string_view kFileComment =
    "; Peloran settings, shared by peloran and peloran-cli; every save replaces this file.\n"
    "; Escapes in names and values: \\\\ backslash, \\t TAB, \\n line feed, \\r carriage "
    "return,\n"
    "; \\s a blank at the start or end, \\xHH any other control byte.\n";

std::string_view TrimLayout(std::string_view text) {
  return text_format::Trimmed(text, " \t");
}

std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

bool IsComment(std::string_view trimmed) {
  return trimmed.front() == ';' || trimmed.front() == '#';
}

std::string EntryLine(std::string_view name, std::string_view value) {
  return EscapeIniValueName(name) + "=" + EscapeIniValue(value) + "\n";
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument document;
  if (text.find('\0') != std::string_view::npos) {
    return document;
  }
  std::size_t current = kNoSection;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    current = document.ParseLine(text.substr(start, end - start), current);
    start = end + 1;
  }
  return document;
}

std::size_t IniDocument::ParseLine(std::string_view line, std::size_t current) {
  const auto trimmed = TrimLayout(WithoutLineEnd(line));
  if (trimmed.empty() || IsComment(trimmed)) {
    return current;
  }
  const bool header = trimmed.front() == '[';
  if (line.size() > kMaxLineBytes) {
    return header ? kNoSection : current;
  }
  if (header) {
    if (trimmed.size() < 2 || trimmed.back() != ']') {
      return kNoSection;
    }
    const auto name = UnescapeIni(TrimLayout(trimmed.substr(1, trimmed.size() - 2)));
    return name.empty() ? kNoSection : SectionIndex(name);
  }
  const auto separator = trimmed.find('=');
  if (current == kNoSection || separator == std::string_view::npos) {
    return current;
  }
  auto name = UnescapeIni(TrimLayout(trimmed.substr(0, separator)));
  if (name.empty()) {
    return current;
  }
  Put(current, std::move(name), UnescapeIni(TrimLayout(trimmed.substr(separator + 1))));
  return current;
}

void IniDocument::Put(std::size_t section, std::string name, std::string value) {
  auto& entries = sections_[section].entries;
  for (auto& entry : entries) {
    if (entry.name == name) {
      entry.value = std::move(value);
      return;
    }
  }
  entries.push_back({std::move(name), std::move(value)});
}

std::size_t IniDocument::SectionIndex(std::string_view name) {
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    if (sections_[i].name == name) {
      return i;
    }
  }
  sections_.push_back({std::string(name), {}});
  return sections_.size() - 1;
}

const std::string* IniDocument::Find(std::string_view section, std::string_view name) const {
  for (const auto& candidate : sections_) {
    if (candidate.name != section) {
      continue;
    }
    for (const auto& entry : candidate.entries) {
      if (entry.name == name) {
        return &entry.value;
      }
    }
  }
  return nullptr;
}

bool IniDocument::Set(std::string_view section, std::string_view name, std::string_view value) {
  // An empty section or name could be written but never read back: the value would be lost.
  const auto headerLength = EscapeIniSectionName(section).size() + 3;
  if (section.empty() || name.empty() || headerLength > kMaxLineBytes ||
      EntryLine(name, value).size() > kMaxLineBytes) {
    return false;
  }
  Put(SectionIndex(section), std::string(name), std::string(value));
  return true;
}

std::string IniDocument::Serialize() const {
  std::string text(kFileComment);
  for (const auto& section : sections_) {
    if (section.entries.empty()) {
      continue;
    }
    text += "\n[" + EscapeIniSectionName(section.name) + "]\n";
    for (const auto& entry : section.entries) {
      text += EntryLine(entry.name, entry.value);
    }
  }
  return text;
}

}  // namespace platform
