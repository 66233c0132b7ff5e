// What the system says about the network and about sleep, passed on to the page: the
// network coming back or going away, and the machine waking up. The page decides what
// to do with it (a player that lost its stream tries again at once).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kavo {

enum class SystemEvent { online, offline, resume };

// The script that hands the page one event: a `kavo-system` event on its window whose
// detail is "online", "offline" or "resume".
std::string system_event_script(SystemEvent event);

class SystemWatch {
 public:
  using Handler = std::function<void(SystemEvent)>;
  enum class SleepBus { system, session };  // the login manager lives on the system bus; tests use a session bus

  // Starts watching at once; events arrive on the thread's main loop until destruction.
  // Without a reachable bus only the network is watched.
  explicit SystemWatch(Handler handler, SleepBus sleep_bus = SleepBus::system);
  ~SystemWatch();
  SystemWatch(const SystemWatch&) = delete;
  SystemWatch& operator=(const SystemWatch&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kavo
