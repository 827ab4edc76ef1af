#include "platform/window/WaylandProbe.h"

#include "platform/posix/SharedLibrary.h"

#include <cstdint>
#include <cstring>

// The few names of the Wayland client library used here, declared as the library exports them,
// so that the program needs neither its headers nor a link to it.
struct wl_display;
struct wl_proxy;
struct wl_interface;

namespace quildot {

namespace {

using Connect = wl_display*(const char*);
using Disconnect = void(wl_display*);
using Roundtrip = int(wl_display*);
using MarshalFlags = wl_proxy*(wl_proxy*, std::uint32_t, const wl_interface*, std::uint32_t,
                               std::uint32_t, ...);
using GetVersion = std::uint32_t(wl_proxy*);
using AddListener = int(wl_proxy*, void (**)(void), void*);
using Destroy = void(wl_proxy*);

constexpr std::uint32_t getRegistry = 1; // wl_display's request

// wl_registry's events, in their order: global and global_remove.
void onGlobal(void* data, wl_proxy* /*registry*/, std::uint32_t /*name*/, const char* interface,
              std::uint32_t /*version*/) {
    auto& offer = *static_cast<WaylandOffer*>(data);
    if (std::strcmp(interface, "wl_compositor") == 0) offer.compositor = true;
    if (std::strcmp(interface, "xdg_wm_base") == 0) offer.shell = true;
    if (std::strcmp(interface, "wl_seat") == 0) offer.seat = true;
    if (std::strcmp(interface, "wl_shm") == 0) offer.shm = true;
}

void onGlobalRemove(void* /*data*/, wl_proxy* /*registry*/, std::uint32_t /*name*/) {}

} // namespace

WaylandOffer askWaylandCompositor() {
    WaylandOffer offer;
    static const posix::SharedLibrary library{"libwayland-client.so.0"};
    auto* connect = library.function<Connect>("wl_display_connect");
    auto* disconnect = library.function<Disconnect>("wl_display_disconnect");
    auto* roundtrip = library.function<Roundtrip>("wl_display_roundtrip");
    auto* marshal = library.function<MarshalFlags>("wl_proxy_marshal_flags");
    auto* version = library.function<GetVersion>("wl_proxy_get_version");
    auto* addListener = library.function<AddListener>("wl_proxy_add_listener");
    auto* destroy = library.function<Destroy>("wl_proxy_destroy");
    const auto* registryInterface = library.function<const wl_interface>("wl_registry_interface");
    if (connect == nullptr || disconnect == nullptr || roundtrip == nullptr || marshal == nullptr ||
        version == nullptr || addListener == nullptr || destroy == nullptr ||
        registryInterface == nullptr) {
        return offer;
    }
    wl_display* display = connect(nullptr);
    if (display == nullptr) return offer;
    auto* displayProxy = reinterpret_cast<wl_proxy*>(display);
    wl_proxy* registry =
        marshal(displayProxy, getRegistry, registryInterface, version(displayProxy), 0, nullptr);
    if (registry != nullptr) {
        // The listener is a table of the events' functions, as the protocol's header lays it
        // out.
        static void (*listener[])(void) = {reinterpret_cast<void (*)(void)>(&onGlobal),
                                           reinterpret_cast<void (*)(void)>(&onGlobalRemove)};
        if (addListener(registry, listener, &offer) == 0 && roundtrip(display) >= 0) {
            offer.answers = true;
        }
        destroy(registry);
    }
    disconnect(display);
    return offer;
}

} // namespace quildot
