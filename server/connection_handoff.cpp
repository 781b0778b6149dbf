/*
 * Moves open TCP connections between processes over a non-blocking AF_UNIX datagram pair, one
 * descriptor to a message. The sender calls SendConnection and, only after that succeeds,
 * RetireDescriptor; in the other order the ended socket would be sent. ReceiveConnection returns a
 * new descriptor that the receiver has to close.
 */
#include "connection_handoff.h"

#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace zytcli {

bool MakeHandoffChannel(HandoffChannel& channel) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends) != 0)
    return false;
  // Neither end may block a worker: a full channel means "keep it".
  for (int fd : ends)
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  channel.send = ends[0];
  channel.receive = ends[1];
  return true;
}

namespace {

// One byte with room for one descriptor beside it.
struct DescriptorMessage {
  char byte = 'c';
  iovec data{&byte, 1};
  alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
  msghdr m{};

  DescriptorMessage() {
    m.msg_iov = &data;
    m.msg_iovlen = 1;
    m.msg_control = space;
    m.msg_controllen = sizeof space;
  }
  // The header points at buffers inside this object, so a copy would still refer to those of the
  // original.
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

}  // namespace

bool SendConnection(int channel, int fd) {
  DescriptorMessage d;
  cmsghdr* c = CMSG_FIRSTHDR(&d.m);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  // The message carries its own reference to the open socket, so fd stays open here and still
  // belongs to the caller.
  return sendmsg(channel, &d.m, MSG_DONTWAIT | MSG_NOSIGNAL) == 1;
}

int ReceiveConnection(int channel) {
  DescriptorMessage d;
  if (recvmsg(channel, &d.m, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) != 1)
    return -1;
  int fd = -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&d.m); c; c = CMSG_NXTHDR(&d.m, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
      std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
  if (fd < 0)
    return -1;
  // Only a TCP stream is a client's connection; the channel is shared by
  // sibling processes alone, but a stray descriptor is not served.
  int type = 0;
  socklen_t len = sizeof type;
  sockaddr_storage peer{};
  socklen_t peer_len = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0 ||
      (peer.ss_family != AF_INET && peer.ss_family != AF_INET6)) {
    close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::uint64_t> BytesReceived(int fd) {
  tcp_info info{};
  socklen_t len = sizeof info;
  // A kernel with a shorter tcp_info fills in less and says so in len; without this check the zero
  // left in the field would pass for a count.
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0 ||
      len < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
    return std::nullopt;
  return info.tcpi_bytes_received;
}

int MakeEndedSocket() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    return -1;
  close(ends[1]);
  return ends[0];
}

// dup2 closes what fd referred to and reuses its number in one step; ended stays open for the next
// call.
bool RetireDescriptor(int fd, int ended) { return ended >= 0 && dup2(ended, fd) == fd; }

}  // namespace zytcli
