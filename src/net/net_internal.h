// What the networking files share among themselves: deleting sockets and
// servers safely while the poll may still be walking them.
#pragma once

class kwSocket;
class kwServer;

// While a poll (or a server service) runs, sockets and servers that are
// destroyed are closed and marked dead at once but freed only when the
// outermost scope ends, so the walks that hold them never touch freed
// memory.
struct Net_PollScope {
  Net_PollScope();
  ~Net_PollScope();
  Net_PollScope(const Net_PollScope&) = delete;
  Net_PollScope& operator=(const Net_PollScope&) = delete;
};
void Net_DeleteSocket(kwSocket* s);
void Net_DeleteServer(kwServer* server);
