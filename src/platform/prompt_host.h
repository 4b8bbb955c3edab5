// What a worker that asks the anaesthetist something needs of its session: the prompt
// service, the running flag and somebody to show a message to. The session document
// implements it (through SessionInterface); the estimators and the device drivers ask
// through it.
//
// Threads: SetUserString blocks the calling worker thread (never the user-interface thread)
// until it is answered or the session stops; the other operations are callable from any
// session thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/prompt_codes.h"
#include "platform/result_codes.h"
#include "platform/user_interface.h"

class PromptHost {
 public:
  virtual ~PromptHost() = default;

  // The running flag: cleared when the session is being closed.
  virtual bool IsRunning() const = 0;

  // The prompt service. `id` names the prompt for whoever answers it; `text` is what the view
  // shows. After a waiting prompt returned kShown the caller reads the answer and then calls
  // ReleaseUserString before it shows the next prompt.
  virtual std::uint16_t SetUserString(PromptId id, std::string_view text, int type,
                                      bool waitForChannel, bool waitForAnswer, double minimum = 0.0,
                                      double maximum = 0.0, double value = 0.0) = 0;
  virtual void ReleaseUserString() = 0;
  // 1 for the pressed button, 0 for the other.
  virtual int GetButton1Code() const = 0;
  virtual int GetButton2Code() const = 0;
  virtual double GetEnteredValue() const = 0;

  // May be null when nobody can be asked.
  virtual platform::UserInterface* GetUserInterface() = 0;
};
