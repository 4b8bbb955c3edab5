// OverwritePolicy: what opening a file for writing does when the file already exists. The
// caller decides: refuse, overwrite, or ask a question it supplies itself (the session asks the
// user), so that a file never asks anybody on its own.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace files {

class OverwritePolicy {
 public:
  // Asked with the path of the existing file; true lets it be overwritten.
  using Question = std::function<bool(const std::string& path)>;

  static OverwritePolicy Refuse() { return OverwritePolicy(Kind::kRefuse, {}); }
  static OverwritePolicy Overwrite() { return OverwritePolicy(Kind::kOverwrite, {}); }
  // Without a question nobody can be asked, and the existing file is kept.
  static OverwritePolicy Ask(Question question) {
    return OverwritePolicy(Kind::kAsk, std::move(question));
  }

  // Whether the existing file at `path` may be overwritten.
  bool MayOverwrite(const std::string& path) const {
    switch (kind_) {
      case Kind::kOverwrite:
        return true;
      case Kind::kAsk:
        return question_ ? question_(path) : false;
      case Kind::kRefuse:
        break;
    }
    return false;
  }

 private:
  enum class Kind { kRefuse, kOverwrite, kAsk };

  OverwritePolicy(Kind kind, Question question) : kind_(kind), question_(std::move(question)) {}

  Kind kind_;
  Question question_;
};

}  // namespace files
