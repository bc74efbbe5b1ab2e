#include "net/name_lookup.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "core/threads.h"

namespace {

// How often a waiting caller looks at its own limit.
constexpr auto kLookSlice = std::chrono::milliseconds(50);

// One lookup, shared by its helper and its caller: whichever is last lets
// it go. A caller that leaves marks it abandoned, and the helper then frees
// the answer itself.
struct Lookup {
  std::string host;
  std::string service;
  bool hasService = false;
  addrinfo hints{};
  std::mutex lock;
  std::condition_variable_any answered;
  bool done = false;
  bool abandoned = false;
  int result = EAI_AGAIN;
  addrinfo* list = nullptr;
};

// The helpers' count. Never destroyed: a helper whose caller left may end
// while the process exits.
struct Helpers {
  std::mutex lock;
  std::condition_variable_any ended;
  int32_t running = 0;
};
Helpers& TheHelpers() {
  static Helpers* h = new Helpers;
  return *h;
}

void Run(std::shared_ptr<Lookup> l) {
  addrinfo* list = nullptr;
  const int r = ::getaddrinfo(l->host.c_str(), l->hasService ? l->service.c_str() : nullptr, &l->hints, &list);
  {
    std::lock_guard<std::mutex> hold(l->lock);
    if (l->abandoned) {
      if (r == 0 && list) ::freeaddrinfo(list);
    } else {
      l->result = r;
      l->list = r == 0 ? list : nullptr;
    }
    l->done = true;
  }
  l->answered.notify_all();
  Helpers& h = TheHelpers();
  {
    std::lock_guard<std::mutex> hold(h.lock);
    --h.running;
  }
  h.ended.notify_all();
}

bool GivesUp(const std::function<bool()>& giveUp) { return giveUp && giveUp(); }

}  // namespace

int Net_LookUpName(const char* host, const char* service, const addrinfo& hints, addrinfo** list,
                   const std::function<bool()>& giveUp) {
  *list = nullptr;
  // An address written as numbers needs no name server: answered here, at
  // once, without a helper.
  addrinfo numeric = hints;
  numeric.ai_flags |= AI_NUMERICHOST;
  const int direct = ::getaddrinfo(host, service, &numeric, list);
  if (direct != EAI_NONAME) return direct;
  *list = nullptr;
  const std::stop_token stop = Workers_StopToken();
  if (stop.stop_requested() || GivesUp(giveUp)) return kNameLookupEnded;
  Helpers& h = TheHelpers();
  {
    std::unique_lock<std::mutex> hold(h.lock);
    while (h.running >= kMaxNameLookups) {
      if (stop.stop_requested() || GivesUp(giveUp)) return kNameLookupEnded;
      h.ended.wait_for(hold, stop, kLookSlice, [&] { return h.running < kMaxNameLookups; });
    }
    ++h.running;
  }
  auto l = std::make_shared<Lookup>();
  l->host = host ? host : "";
  l->hasService = service != nullptr;
  if (service) l->service = service;
  l->hints = hints;
  l->hints.ai_addr = nullptr;
  l->hints.ai_canonname = nullptr;
  l->hints.ai_next = nullptr;
  try {
    std::thread(Run, l).detach();
  } catch (const std::system_error&) {
    {
      std::lock_guard<std::mutex> hold(h.lock);
      --h.running;
    }
    h.ended.notify_all();
    return EAI_AGAIN;
  }
  std::unique_lock<std::mutex> hold(l->lock);
  while (!l->answered.wait_for(hold, stop, kLookSlice, [&] { return l->done; })) {
    if (stop.stop_requested() || GivesUp(giveUp)) {
      l->abandoned = true;
      return kNameLookupEnded;
    }
  }
  *list = l->list;
  l->list = nullptr;
  return l->result;
}

int32_t Net_NameLookupsRunning() {
  Helpers& h = TheHelpers();
  std::lock_guard<std::mutex> hold(h.lock);
  return h.running;
}
