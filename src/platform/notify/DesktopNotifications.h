#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quildot::notify {

// One notification as the desktop's notification service shows it.
struct Notice {
    std::string summary;
    std::string body;
    std::string icon;         // an icon name of the theme, or empty
    std::string desktopEntry; // the desktop entry that sent it (without ".desktop"), or empty
    // The buttons: the key the service answers with and the text it shows.
    std::vector<std::pair<std::string, std::string>> actions;
};

// Whether the environment names a session bus (DBUS_SESSION_BUS_ADDRESS). Without one nothing
// is asked of anybody: no bus is started, nothing waits.
bool sessionBusNamed();

// The session bus's notification service (org.freedesktop.Notifications), through GIO, which is
// opened only here.
class DesktopNotifications {
public:
    // The connection to the session bus the environment names; nullptr without one, without
    // GIO, or when the bus does not answer within a few seconds.
    static std::unique_ptr<DesktopNotifications> connect();
    virtual ~DesktopNotifications() = default;

    // Shows the notice, or replaces notification `replaces` (0: a new one) by it: its id, or
    // nothing when no service takes it.
    virtual std::optional<std::uint32_t> show(const Notice& notice, std::uint32_t replaces) = 0;

    // Waits until notification `id` is closed, one of its buttons is clicked or `limit` has
    // passed: the clicked button's key, or empty.
    virtual std::string waitForAction(std::uint32_t id, std::chrono::seconds limit) = 0;
};

} // namespace quildot::notify
