#pragma once
// A stand-in for the desktop's tray: a StatusNotifierWatcher on the session bus, on a thread of its own, with
// which the program's tray icon registers; and a client of the icon's exported menu (com.canonical.dbusmenu)
// that clicks its items as a tray host does.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainLoop GMainLoop;

namespace quorvane::shell::testing {

struct TrayItem {
  std::string bus_name;  // the registering connection
  std::string path;      // the StatusNotifierItem object
};

class FakeTrayHost {
 public:
  // Owns org.kde.StatusNotifierWatcher once the constructor returns; throws when it cannot.
  FakeTrayHost();
  ~FakeTrayHost();
  FakeTrayHost(const FakeTrayHost&) = delete;
  FakeTrayHost& operator=(const FakeTrayHost&) = delete;

  // The item that process `pid` registered, once it has.
  std::optional<TrayItem> wait_for_item(pid_t pid, std::chrono::seconds limit);

  // A property of the item, as text (strings and object paths).
  std::string item_property(const TrayItem& item, const char* name);
  // The top-level menu items: label → id, in menu order.
  std::vector<std::pair<std::string, int>> menu(const TrayItem& item);
  // Sends the "clicked" event for an item, as a host does when the user picks it; does not wait for it.
  void click(const TrayItem& item, int id);

 private:
  void serve();
  struct Registered;

  GDBusConnection* client_ = nullptr;  // test thread: calls into the program
  std::mutex mutex_;
  std::condition_variable changed_;
  bool owned_ = false;
  bool failed_ = false;
  std::vector<std::pair<std::string, std::string>> registered_;  // (sender, argument)
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace quorvane::shell::testing
