// Placeholder until ad-break triggers are built: the supervisor ends at once.
#include "eventsub/eventsub_task.hpp"

namespace quorvane {

boost::asio::awaitable<void> run_eventsub_task(AppHandle&, std::string, std::string, StopWatcher) { co_return; }

}  // namespace quorvane
