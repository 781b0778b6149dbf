// Moving a client's connection from one worker process to another: the
// socket itself travels (SCM_RIGHTS), so the client keeps its connection
// and the bytes it has sent and nobody has read go with it.
#pragma once
#include <cstdint>
#include <optional>

namespace zytcli {

// A datagram channel into one worker slot: any worker sends on `send`, the
// slot's worker (and its replacement, which inherits it) receives on
// `receive`. Made by the supervisor before the workers start.
struct HandoffChannel {
  int send = -1;
  int receive = -1;
};

bool MakeHandoffChannel(HandoffChannel& channel);

// Sends the connection's socket without waiting; false when the channel is
// full or gone, and the connection stays where it is.
bool SendConnection(int channel, int fd);

// A socket sent to this channel, or -1 when none waits.
int ReceiveConnection(int channel);

// The bytes the kernel has received on a TCP socket since it was opened.
std::optional<std::uint64_t> BytesReceived(int fd);

// A socket whose reads see the end of the stream, made once per worker.
int MakeEndedSocket();

// Puts the ended socket in the place of `fd`, so that the HTTP daemon that
// holds `fd` closes it as a connection its client ended, while the real
// socket lives on in the worker it was sent to.
bool RetireDescriptor(int fd, int ended);

}  // namespace zytcli
