/*
 * Leads the user through a screen share and returns the chosen stream with a PipeWire descriptor.
 * Open checks for the interface and reads which cursor modes exist; Begin then makes four portal
 * calls in a fixed order, each relying on the session from the first, and stops at the first
 * failure with a text in *reason. The session lasts until the destructor closes it, unless the
 * portal ends it sooner. That news arrives on the bus's thread and reaches Ended through a shared
 * atomic flag.
 */
#include "platform/portal/ScreenCastPortal.h"

#include "platform/portal/detail/PortalBus.h"
#include "platform/win/Log.h"

#include <atomic>
#include <unistd.h>

namespace rf::portal {
namespace {

using detail::PortalResponse;
using detail::Variant;

constexpr const char* kLog = "portal";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr uint32_t kPersistUntilRevoked = 2;

// The text the recorder shows for an answer other than success.
std::string RefusalText(const PortalResponse& r, const char* step) {
    // Request fills in a reason only for kResponseFailed, so other codes name just the step: code
    // 2 from Start gives "The desktop refused the screen share (Start)."
    if (r.code == detail::kResponseCancelled)
        return "The screen share was cancelled.";
    if (r.code == detail::kResponseFailed)
        return std::string("The desktop's screen share failed (") + step + "): " + r.reason;
    return std::string("The desktop refused the screen share (") + step + ").";
}

// Ends the builder, which must be initialised again before reuse. The floating reference returned
// is taken over by the g_variant_new call around it.
GVariant* Options(GVariantBuilder* b) {
    return g_variant_builder_end(b);
}

} // namespace

// Shared with the Closed handler, which holds its own reference and so needs no pointer to the
// ScreenCastPortal.
struct ScreenCastPortal::State {
    std::atomic<bool> closed{false};
};

std::unique_ptr<ScreenCastPortal> ScreenCastPortal::Open(std::string* reason) {
    auto bus = detail::PortalBus::Connect(reason);
    if (!bus)
        return nullptr;
    if (bus->InterfaceVersion(kScreenCast) == 0) {
        *reason = "The desktop offers no screen share (no ScreenCast portal on the session bus).";
        return nullptr;
    }
    std::string why;
    uint32_t modes = 0;
    // Failing to read this property is not an error: modes stays 0 and Begin then sends no cursor
    // mode.
    Variant reply(bus->Call("org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", kScreenCast, "AvailableCursorModes"), "(v)",
                            &why));
    if (reply) {
        GVariant* boxed = nullptr;
        g_variant_get(reply.get(), "(v)", &boxed);
        Variant value(boxed);
        if (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32))
            modes = g_variant_get_uint32(value.get());
    }
    return std::unique_ptr<ScreenCastPortal>(new ScreenCastPortal(std::move(bus), modes));
}

ScreenCastPortal::ScreenCastPortal(std::unique_ptr<detail::PortalBus> bus, uint32_t cursorModes)
    : cursorModes_(cursorModes), state_(std::make_shared<State>()), bus_(std::move(bus)) {}

ScreenCastPortal::~ScreenCastPortal() {
    if (closedSubscription_)
        bus_->Unsubscribe(closedSubscription_);
    // Close is sent only for a session that was made and that the portal has not already ended.
    if (!session_.empty() && !Ended()) {
        std::string reason;
        bus_->CallOn(session_.c_str(), "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
                     &reason);
    }
}

bool ScreenCastPortal::Ended() const {
    // The flag covers a session closed by a running portal; PortalGone covers a portal that
    // vanished without sending Closed. Neither is ever reset.
    return state_->closed.load() || bus_->PortalGone();
}

// Blocks while the user chooses, and must not run on the bus's thread, which delivers the answers
// it waits for. *grant is left untouched until a stream has been found.
bool ScreenCastPortal::Begin(const ScreenCastRequest& request, ScreenCastGrant* grant,
                             std::string* reason) {
    const std::string sessionToken = bus_->NewToken("reelforge_session");
    PortalResponse created = bus_->Request(kScreenCast, "CreateSession", [&](const char* token) {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(token));
        g_variant_builder_add(&b, "{sv}", "session_handle_token",
                              g_variant_new_string(sessionToken.c_str()));
        return g_variant_new("(@a{sv})", Options(&b));
    });
    if (created.code != detail::kResponseSuccess) {
        *reason = RefusalText(created, "CreateSession");
        return false;
    }
    const char* handle = nullptr;
    if (!created.results ||
        !g_variant_lookup(created.results.get(), "session_handle", "&s", &handle) || !handle) {
        *reason = "The desktop's screen share gave no session.";
        return false;
    }
    // Stored before the remaining steps, so that a failure in any of them still leaves the
    // destructor a session to close.
    session_ = handle;
    auto state = state_;
    // The session's path limits this to its own Closed signal; the handler captures the shared
    // state, not this.
    closedSubscription_ = bus_->Subscribe("org.freedesktop.portal.Session", "Closed",
                                          session_.c_str(), [state](GVariant*) {
                                              LogWarning(kLog, "the screen share was ended");
                                              state->closed = true;
                                          });

    // Embedded where offered, else the pointer's picture and place as metadata.
    CursorMode cursor = CursorMode::Hidden;
    // cursorModes_ is a set of bits: 7 picks Embedded, 5 (Hidden and Metadata) picks Metadata, and
    // 0 or 1 leaves Hidden.
    if (cursorModes_ & uint32_t(CursorMode::Embedded))
        cursor = CursorMode::Embedded;
    else if (cursorModes_ & uint32_t(CursorMode::Metadata))
        cursor = CursorMode::Metadata;
    // A bit mask with the same values as sourceType: monitors alone give 1, windows alone 2, both
    // 3.
    const uint32_t types = (request.monitors ? 1u : 0u) | (request.windows ? 2u : 0u);
    PortalResponse selected = bus_->Request(kScreenCast, "SelectSources", [&](const char* token) {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(token));
        g_variant_builder_add(&b, "{sv}", "types", g_variant_new_uint32(types));
        // One source at most, which is why only the first stream is read below.
        g_variant_builder_add(&b, "{sv}", "multiple", g_variant_new_boolean(FALSE));
        if (cursor != CursorMode::Hidden)
            g_variant_builder_add(&b, "{sv}", "cursor_mode",
                                  g_variant_new_uint32(uint32_t(cursor)));
        // Asks the portal to remember the choice; the restore_token in Start's results is what
        // brings it back in a later request.
        g_variant_builder_add(&b, "{sv}", "persist_mode",
                              g_variant_new_uint32(kPersistUntilRevoked));
        if (!request.restoreToken.empty())
            g_variant_builder_add(&b, "{sv}", "restore_token",
                                  g_variant_new_string(request.restoreToken.c_str()));
        return g_variant_new("(o@a{sv})", session_.c_str(), Options(&b));
    });
    if (selected.code != detail::kResponseSuccess) {
        *reason = RefusalText(selected, "SelectSources");
        return false;
    }

    // The user's choice is awaited here, with no time limit; only an answer or the portal's
    // leaving ends the wait.
    PortalResponse started = bus_->Request(kScreenCast, "Start", [&](const char* token) {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(token));
        return g_variant_new("(os@a{sv})", session_.c_str(), "", Options(&b));
    });
    if (started.code != detail::kResponseSuccess) {
        *reason = RefusalText(started, "Start");
        return false;
    }
    GVariant* streams = started.results ? g_variant_lookup_value(started.results.get(), "streams",
                                                                 G_VARIANT_TYPE("a(ua{sv})"))
                                        : nullptr;
    Variant streamList(streams);
    if (!streams || g_variant_n_children(streams) == 0) {
        *reason = "The desktop's screen share gave no stream.";
        return false;
    }
    *grant = ScreenCastGrant{};
    GVariant* properties = nullptr;
    // Writes the node id straight into the grant and returns the properties as a new reference,
    // which props releases.
    g_variant_get_child(streams, 0, "(u@a{sv})", &grant->node, &properties);
    Variant props(properties);
    // Without a position x and y stay 0, so hasPosition is what tells a stream at (0, 0) from one
    // whose place is unknown.
    grant->hasPosition =
        g_variant_lookup(properties, "position", "(ii)", &grant->x, &grant->y) != FALSE;
    // A failed lookup leaves its targets alone, so a missing size stays 0 x 0 and a missing source
    // type stays 1, a monitor.
    g_variant_lookup(properties, "size", "(ii)", &grant->width, &grant->height);
    g_variant_lookup(properties, "source_type", "u", &grant->sourceType);
    grant->cursor = cursor;
    const char* restore = nullptr;
    if (g_variant_lookup(started.results.get(), "restore_token", "&s", &restore) && restore)
        grant->restoreToken = restore;

    std::string why;
    int fd = -1;
    // A plain Call, since this method returns its descriptor in the reply itself and sends no
    // Response signal. The empty options array needs its element type spelled out, as there is no
    // element to take it from.
    Variant remote(
        bus_->Call(kScreenCast, "OpenPipeWireRemote",
                   g_variant_new("(o@a{sv})", session_.c_str(),
                                 g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                   "(h)", &why, &fd));
    // By now *grant holds the stream's data, but pipewireFd is still -1, so callers must go by the
    // return value.
    if (!remote) {
        *reason = "The desktop's screen share gave no PipeWire connection: " + why;
        return false;
    }
    grant->pipewireFd = fd;
    LogInfo(kLog, "screen share of node %u (%s, %d x %d)", grant->node,
            grant->sourceType == 2 ? "a window" : "a monitor", grant->width, grant->height);
    return true;
}

} // namespace rf::portal
