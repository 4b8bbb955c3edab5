#include "platform/clock.h"

namespace platform {

LocalDateTime ToLocalDateTime(const std::tm& broken) {
  LocalDateTime local;
  local.year = broken.tm_year + 1900;
  local.month = broken.tm_mon + 1;
  local.day = broken.tm_mday;
  local.hour = broken.tm_hour;
  local.minute = broken.tm_min;
  local.second = broken.tm_sec;
  local.dayOfWeek = broken.tm_wday;
  return local;
}

}  // namespace platform
