// libFuzzer target for the settings file reader: the input is the text of a settings file.
// Parsing never fails; the canonical text written from what was read reads back to the same
// document, so a damaged file can never grow or shift values on the next save; and a value
// set under a name read from the file is found again, before and after a save (every byte
// but NUL survives; an empty section or value name is not one a file can hold).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/ini_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText({data, size});
  platform::IniDocument document = platform::IniDocument::Parse(text);
  const std::string written = document.Serialize();
  const std::string rewritten = platform::IniDocument::Parse(written).Serialize();
  fuzz::Require(rewritten == written);
  // A section and name taken from the front of the input, the rest as the value.
  const std::string_view section = text.substr(0, std::min<std::size_t>(text.size(), 8));
  const std::string_view name = text.substr(section.size(), 8);
  const std::string_view value = text.substr(section.size() + name.size());
  const bool storable =
      !section.empty() && !name.empty() && text.find('\0') == std::string_view::npos;
  if (storable && document.Set(section, name, value)) {
    const std::string* found = document.Find(section, name);
    fuzz::Require(found != nullptr && *found == value);
    const platform::IniDocument again = platform::IniDocument::Parse(document.Serialize());
    const std::string* foundAgain = again.Find(section, name);
    fuzz::Require(foundAgain != nullptr && *foundAgain == value);
  }
  return 0;
}
