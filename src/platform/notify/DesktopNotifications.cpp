/*
 * Shows desktop notifications over the D-Bus session bus and waits for the user's answer, with GIO
 * loaded at run time instead of linked. connect() gives an object only when the environment names
 * a bus, the GIO functions are found and the connection succeeds; built without QUILDOT_HAVE_GIO,
 * it gives nullptr. show() sends a notice and returns the id that waitForAction() then takes.
 * Signals that arrive are queued by GLib until the loop in waitForAction() runs onSignal or
 * onTimeout, and both of these report through the shared Waiting record.
 */
#include "platform/notify/DesktopNotifications.h"

#include <cstdlib>

#ifdef QUILDOT_HAVE_GIO
#include "platform/posix/SharedLibrary.h"

#include <cstring>
#include <gio/gio.h>
#endif

namespace quildot::notify {

// A variable that is set but empty counts as no bus.
bool sessionBusNamed() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address != nullptr && *address != '\0';
}

#ifndef QUILDOT_HAVE_GIO

std::unique_ptr<DesktopNotifications> DesktopNotifications::connect() {
    return nullptr;
}

#else

namespace {

// Serves as both the bus name and the interface name, so the Notify call passes it twice.
constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* objectPath = "/org/freedesktop/Notifications";
constexpr int callTimeoutMs = 5000; // a service started by the bus on demand takes a moment

// GIO's functions, looked up once in the library (and the GLib libraries it brings).
struct Gio {
    // Has to stay the first member: the initialisers below run in declaration order and look their
    // functions up in it.
    posix::SharedLibrary library{"libgio-2.0.so.0"};
// decltype does not evaluate its operand, so the headers supply the pointer types without the
// program linking to GIO.
#define QUILDOT_GIO(name) decltype(&::name) name = library.function<decltype(::name)>(#name)
    QUILDOT_GIO(g_dbus_connection_new_for_address_sync);
    QUILDOT_GIO(g_dbus_connection_call_sync);
    QUILDOT_GIO(g_dbus_connection_signal_subscribe);
    QUILDOT_GIO(g_dbus_connection_signal_unsubscribe);
    QUILDOT_GIO(g_dbus_connection_flush_sync);
    QUILDOT_GIO(g_variant_new);
    QUILDOT_GIO(g_variant_new_string);
    QUILDOT_GIO(g_variant_new_strv);
    QUILDOT_GIO(g_variant_builder_init);
    QUILDOT_GIO(g_variant_builder_add);
    QUILDOT_GIO(g_variant_builder_end);
    QUILDOT_GIO(g_variant_get);
    QUILDOT_GIO(g_variant_get_type_string);
    QUILDOT_GIO(g_variant_unref);
    QUILDOT_GIO(g_object_unref);
    QUILDOT_GIO(g_error_free);
    QUILDOT_GIO(g_free);
    QUILDOT_GIO(g_timeout_add_seconds);
    QUILDOT_GIO(g_source_remove);
    QUILDOT_GIO(g_main_context_iteration);
#undef QUILDOT_GIO

    // A function added to the list above must be added here too, because the pointers are called
    // later without another test.
    [[nodiscard]] bool complete() const {
        return g_dbus_connection_new_for_address_sync && g_dbus_connection_call_sync &&
               g_dbus_connection_signal_subscribe && g_dbus_connection_signal_unsubscribe &&
               g_dbus_connection_flush_sync && g_variant_new && g_variant_new_string &&
               g_variant_new_strv && g_variant_builder_init && g_variant_builder_add &&
               g_variant_builder_end && g_variant_get && g_variant_get_type_string &&
               g_variant_unref && g_object_unref && g_error_free && g_free &&
               g_timeout_add_seconds && g_source_remove && g_main_context_iteration;
    }
};

// What the service said about the notification waited for.
struct Waiting {
    // The callbacks are plain functions, so onSignal reaches GIO through this pointer;
    // waitForAction sets it before it runs the loop.
    const Gio* gio = nullptr;
    std::uint32_t id = 0;
    bool done = false;
    bool timedOut = false; // the timer has ended, and its source is gone
    std::string action;
};

void onSignal(GDBusConnection* /*connection*/, const gchar* /*sender*/, const gchar* /*path*/,
              const gchar* /*interface*/, const gchar* signal, GVariant* parameters,
              gpointer data) {
    auto& waiting = *static_cast<Waiting*>(data);
    const Gio& gio = *waiting.gio;
    // The type is compared before g_variant_get, whose format string must fit the value; a signal
    // of another shape is ignored.
    const std::string type = gio.g_variant_get_type_string(parameters);
    if (std::strcmp(signal, "ActionInvoked") == 0 && type == "(us)") {
        guint32 id = 0;
        gchar* key = nullptr;
        gio.g_variant_get(parameters, "(us)", &id, &key);
        // Signals about other notifications arrive here too, and a different id leaves the wait
        // running.
        if (id == waiting.id) {
            waiting.action = key != nullptr ? key : "";
            waiting.done = true;
        }
        // g_variant_get hands out "s" as a new copy, so it is freed whether or not the id matched.
        gio.g_free(key);
    } else if (std::strcmp(signal, "NotificationClosed") == 0 && type == "(uu)") {
        guint32 id = 0;
        guint32 reason = 0;
        gio.g_variant_get(parameters, "(uu)", &id, &reason);
        // The action is not cleared here, so a click followed by the closing in the same turn of
        // the loop keeps its key.
        if (id == waiting.id) waiting.done = true;
    }
}

gboolean onTimeout(gpointer data) {
    auto& waiting = *static_cast<Waiting*>(data);
    waiting.done = true;
    waiting.timedOut = true;
    // FALSE makes GLib remove the source, which is why timedOut has to be recorded.
    return FALSE;
}

class GioNotifications final : public DesktopNotifications {
public:
    GioNotifications(std::unique_ptr<Gio> gio, GDBusConnection* connection)
        : gio_(std::move(gio)), connection_(connection) {
        // Subscribed before the first notice: a click can come before the answer is read.
        subscription_ = gio_->g_dbus_connection_signal_subscribe(
            connection_, nullptr, service, nullptr, objectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            &onSignal, &waiting_, nullptr);
    }
    ~GioNotifications() override {
        // Unsubscribing comes first, since the callback writes to waiting_. The flush sends what
        // is still queued before the reference is given up, and gio_ outlives this body, so the
        // functions are still loaded.
        gio_->g_dbus_connection_signal_unsubscribe(connection_, subscription_);
        gio_->g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
        gio_->g_object_unref(connection_);
    }
    // The subscription holds the address of waiting_, and the destructor gives up one reference,
    // so a copy would break both.
    GioNotifications(const GioNotifications&) = delete;
    GioNotifications& operator=(const GioNotifications&) = delete;

    std::optional<std::uint32_t> show(const Notice& notice, std::uint32_t replaces) override {
        // Keys and labels alternate in one flat list: two buttons make four strings. The pointers
        // borrow from the notice.
        std::vector<const gchar*> actions;
        for (const auto& [key, label] : notice.actions) {
            actions.push_back(key.c_str());
            actions.push_back(label.c_str());
        }
        GVariantBuilder hints;
        gio_->g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
        if (!notice.desktopEntry.empty()) {
            gio_->g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                                        gio_->g_variant_new_string(notice.desktopEntry.c_str()));
        }
        // g_variant_new is variadic, so the casts make each number's width match the format. The
        // nested values are floating references that it takes over, and the call below takes over
        // the result, so nothing here is unreferenced by hand.
        GVariant* parameters = gio_->g_variant_new(
            "(susss@as@a{sv}i)", "QUILDOT", static_cast<guint32>(replaces), notice.icon.c_str(),
            notice.summary.c_str(), notice.body.c_str(),
            gio_->g_variant_new_strv(actions.data(), static_cast<gssize>(actions.size())),
            gio_->g_variant_builder_end(&hints), static_cast<gint32>(-1));
        GError* error = nullptr;
        GVariant* reply = gio_->g_dbus_connection_call_sync(
            connection_, service, objectPath, service, "Notify", parameters, nullptr,
            G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, &error);
        if (reply == nullptr) {
            if (error != nullptr) gio_->g_error_free(error);
            return std::nullopt;
        }
        std::optional<std::uint32_t> id;
        // The call accepts a reply of any type, so the shape is checked here; anything but "(u)"
        // gives no id.
        if (std::string(gio_->g_variant_get_type_string(reply)) == "(u)") {
            guint32 number = 0;
            gio_->g_variant_get(reply, "(u)", &number);
            id = number;
        }
        gio_->g_variant_unref(reply);
        return id;
    }

    std::string waitForAction(std::uint32_t id, std::chrono::seconds limit) override {
        waiting_.gio = gio_.get();
        waiting_.id = id;
        // The record is reused by each wait, so the last result is wiped first.
        waiting_.done = false;
        waiting_.timedOut = false;
        waiting_.action.clear();
        // The loop below blocks until some source is ready; this timer ends it when no signal
        // comes.
        const guint timer =
            gio_->g_timeout_add_seconds(static_cast<guint>(limit.count()), &onTimeout, &waiting_);
        while (!waiting_.done)
            gio_->g_main_context_iteration(nullptr, TRUE);
        // After a timeout the source is already gone, and removing it again would be an error in
        // GLib.
        if (!waiting_.timedOut) gio_->g_source_remove(timer);
        return waiting_.action;
    }

private:
    std::unique_ptr<Gio> gio_;
    GDBusConnection* connection_;
    guint subscription_ = 0;
    Waiting waiting_;
};

} // namespace

std::unique_ptr<DesktopNotifications> DesktopNotifications::connect() {
    // Only the bus the environment names: GIO would otherwise start one of its own (X11's
    // autolaunch) for a session that has none.
    if (!sessionBusNamed()) return nullptr;
    auto gio = std::make_unique<Gio>();
    if (!gio->complete()) return nullptr;
    GError* error = nullptr;
    // Opens a connection of its own, whose reference passes to GioNotifications below.
    GDBusConnection* connection = gio->g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) {
        if (error != nullptr) gio->g_error_free(error);
        return nullptr;
    }
    return std::make_unique<GioNotifications>(std::move(gio), connection);
}

#endif

} // namespace quildot::notify
