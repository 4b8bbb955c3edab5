#include "platform/lockstep.h"

namespace platform {

namespace {

// The one piece of per-thread state of the lockstep: which participant this thread is. Like
// errno it belongs to the thread, not to the program; it lets every wait of the sync layer
// find the session's clock without each object being told.
thread_local LockstepBinding tBinding;

void SleepAsParticipant(Lockstep& lockstep, LockstepParticipant& participant, std::uint32_t ms) {
  const std::int64_t deadline = lockstep.NowMs() + ms;
  do {
    if (lockstep.Block(participant, deadline)) {
      return;
    }
  } while (lockstep.NowMs() < deadline);
}

}  // namespace

LockstepBinding CurrentLockstepBinding() {
  return tBinding;
}

void BindCurrentThread(LockstepBinding binding) {
  tBinding = binding;
}

void LockstepSleep(Lockstep& lockstep, std::uint32_t ms) {
  const LockstepBinding binding = CurrentLockstepBinding();
  if (binding.lockstep == &lockstep) {
    SleepAsParticipant(lockstep, *binding.participant, ms);
    return;
  }
  LockstepParticipant* participant = lockstep.Enrol("sleeper");
  lockstep.Begin(*participant);
  SleepAsParticipant(lockstep, *participant, ms);
  lockstep.End(*participant);
  BindCurrentThread(binding);
}

LockstepParticipation::LockstepParticipation(Lockstep* lockstep, std::string name)
    : lockstep_(lockstep) {
  if (lockstep_ != nullptr) {
    participant_ = lockstep_->Enrol(std::move(name));
    lockstep_->Begin(*participant_);
  }
}

LockstepParticipation::~LockstepParticipation() {
  if (lockstep_ != nullptr) {
    lockstep_->End(*participant_);
  }
}

}  // namespace platform
