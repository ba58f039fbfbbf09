#pragma once
// The dashboard's names for the one periodic timer and its timer factory (core/repeating_timer.h).
#include "core/repeating_timer.h"

namespace dashboard {

using TimerFactory = timing::TimerFactory;
using RepeatingTimer = timing::RepeatingTimer;

} // namespace dashboard
