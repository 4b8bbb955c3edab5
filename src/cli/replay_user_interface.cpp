#include "cli/replay_user_interface.h"

#include "session/replay/track_file_reader.h"

namespace cli {

platform::MessageAnswer ReplayUserInterface::ShowMessage(std::string_view text,
                                                         platform::MessageIcon icon,
                                                         platform::MessageButtons buttons) {
  if (text == TrackFileReader::kFinishedText && buttons == platform::MessageButtons::kOk) {
    return platform::MessageAnswer::kOk;
  }
  return platform::ForwardingUserInterface::ShowMessage(text, icon, buttons);
}

}  // namespace cli
