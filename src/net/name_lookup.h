// Host names looked up so that the caller's wait can end. The system's
// resolver cannot be interrupted: a lookup whose name server never answers
// holds its thread until the resolver gives up (tens of seconds, longer with
// several servers or search domains). So each lookup runs on a helper
// thread of its own, and the caller waits for its answer in a way that the
// runner's stop, or the caller's own limit, ends at once; a lookup left
// behind finishes on its helper, which then lets its answer go.
//
// Helpers run at most kMaxNameLookups at once, those left behind included,
// so that a resolver that never answers cannot make them grow without
// bound: a lookup beyond them waits for one to end, with the same ways out.
#pragma once

#include <cstdint>
#include <functional>
#include <netdb.h>

constexpr int32_t kMaxNameLookups = 64;
// The result of a lookup that the stop or the caller's limit ended.
constexpr int kNameLookupEnded = EAI_CANCELED;

// getaddrinfo's work and result (service may be null), on a helper thread
// (an address in numbers is answered at once, without one).
// The wait ends with kNameLookupEnded once the workers' stop is asked or
// giveUp (looked at every few tens of milliseconds; may be empty) answers
// true. On 0, *list is the caller's to free with freeaddrinfo.
int Net_LookUpName(const char* host, const char* service, const addrinfo& hints, addrinfo** list,
                   const std::function<bool()>& giveUp);

// Helpers running now, those whose callers left included.
int32_t Net_NameLookupsRunning();
