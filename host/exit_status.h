// Exit statuses of the zyt program, whose commands live in cli/ and server/.
#pragma once

namespace zytcli {

constexpr int kExitFailure = 1;  // the library reported a failure
constexpr int kExitUsage = 2;    // bad options

}  // namespace zytcli
