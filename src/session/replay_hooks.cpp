// The loops of the replay modes. The session start has opened the recorded file (its two
// header lines read), read its PK report and started the session paused; the loops that apply
// the records as the replay clock reaches them join here, and until then a replay session
// shows the recording's configuration and ends its loop at once.
#include "session/peloran_doc.h"

int CPeloranDoc::RunTrackLoop() {
  return 0;
}

int CPeloranDoc::RunCalculationLoop() {
  return 0;
}
