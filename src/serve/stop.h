// A stop ends the request, never the host process: it unwinds to the entry
// that was called, which reports the stop text and returns error code 100.
#pragma once
#include <string_view>

#include "serve/text.h"

namespace zyt {

constexpr int kStopCode = 100;

struct StopRequest {
  Text<80> text;
};

[[noreturn]] void Stop(std::string_view text);

}  // namespace zyt
