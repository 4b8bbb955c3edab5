#include "cli/session_command.h"

#include <ostream>

#include "cli/headless_session.h"
#include "cli/session_course.h"

namespace cli {

int RunSessionCommand(const SessionRequest& request, CommandContext& context) {
  if (!request.quiet) {
    context.out << request.configurationText << std::flush;
  }
  HeadlessSession session(request, context);
  session.SetCommandRun(true);
  const int exit = session.Run();
  PrintCourse(request, context.out);
  return exit;
}

}  // namespace cli
