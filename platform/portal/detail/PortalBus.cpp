/*
 * Carries method calls and signals between the program and the desktop portal over a D-Bus
 * connection of its own. Connect sets up the connection, context and loop and starts the thread
 * last; that thread runs OnSignal, which hands each portal signal to the matching subscriptions.
 * Calls block the calling thread, and Request also sleeps on changed_ until a handler on the bus's
 * thread stores the answer or the portal leaves. mutex_ guards the subscriptions, the token
 * counter, portalGone_ and the pending answers, and is not held while handlers run, because they
 * may lock it themselves.
 */
#include "platform/portal/detail/PortalBus.h"

#include "platform/win/Log.h"

#include <algorithm>
#include <gio/gunixfdlist.h>
#include <unistd.h>

namespace rf::portal::detail {
namespace {

constexpr const char* kLog = "portal";
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// Takes ownership of the error and frees it, so the caller must not use it afterwards.
std::string ErrorText(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error)
        g_error_free(error);
    return text;
}

} // namespace

std::unique_ptr<PortalBus> PortalBus::Connect(std::string* reason) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
        *reason = "no session bus: " + ErrorText(error);
        return nullptr;
    }
    std::unique_ptr<PortalBus> bus(new PortalBus());
    // A connection of our own, so the portal's signals never depend on another loop running.
    bus->connection_ = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    // Freed before the check, so that both outcomes release it.
    g_free(address);
    if (!bus->connection_) {
        *reason = "cannot connect to the session bus: " + ErrorText(error);
        return nullptr;
    }
    // Losing the bus must not end the whole process.
    g_dbus_connection_set_exit_on_close(bus->connection_, FALSE);
    // "Unique names" such as ":1.42" appear in handle paths as "1_42".
    std::string sender = g_dbus_connection_get_unique_name(bus->connection_);
    if (!sender.empty() && sender[0] == ':')
        sender.erase(0, 1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    bus->sender_ = sender;

    bus->context_ = g_main_context_new();
    bus->loop_ = g_main_loop_new(bus->context_, FALSE);
    // Subscribed before the loop runs, with the bus's context as the thread's default, so the
    // signals are dispatched on the bus's thread.
    g_main_context_push_thread_default(bus->context_);
    // With no interface, member or path given, this delivers every signal the portal sends;
    // OnSignal sorts them. The raw pointer stays valid when the unique_ptr is moved, as the object
    // itself does not move.
    bus->portalSignals_ = g_dbus_connection_signal_subscribe(
        bus->connection_, kPortalName, nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &PortalBus::OnSignal, bus.get(), nullptr);
    // The name as first argument limits this to changes in who owns the portal's name.
    bus->ownerSignals_ = g_dbus_connection_signal_subscribe(
        bus->connection_, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
        "/org/freedesktop/DBus", kPortalName, G_DBUS_SIGNAL_FLAGS_NONE, &PortalBus::OnSignal,
        bus.get(), nullptr);
    g_main_context_pop_thread_default(bus->context_);
    // Started last, so that the thread finds context_ and loop_ already set.
    bus->thread_ = std::thread([raw = bus.get()] { raw->Run(); });
    return bus;
}

// The order matters: signals off, loop stopped, thread joined, and only then are the loop,
// connection and context released that the thread was using. Null checks let it also clean up
// after a Connect that failed halfway.
PortalBus::~PortalBus() {
    if (connection_) {
        if (portalSignals_)
            g_dbus_connection_signal_unsubscribe(connection_, portalSignals_);
        if (ownerSignals_)
            g_dbus_connection_signal_unsubscribe(connection_, ownerSignals_);
    }
    if (loop_) {
        // Quit from inside the loop: a quit before the thread has begun to run it would be lost.
        GSource* quit = g_idle_source_new();
        g_source_set_callback(
            quit,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return gboolean(G_SOURCE_REMOVE);
            },
            loop_, nullptr);
        // Attaching also wakes the context if the thread is asleep in it. The context then holds
        // its own reference, so ours can be dropped.
        g_source_attach(quit, context_);
        g_source_unref(quit);
        if (thread_.joinable())
            thread_.join();
        g_main_loop_unref(loop_);
    }
    if (connection_) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    if (context_)
        g_main_context_unref(context_);
}

void PortalBus::Run() {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
}

void PortalBus::OnSignal(GDBusConnection*, const char*, const char* path, const char* interface,
                         const char* member, GVariant* parameters, gpointer self) {
    auto* bus = static_cast<PortalBus*>(self);
    if (std::string_view(member) == "NameOwnerChanged") {
        const char* name = nullptr;
        const char* from = nullptr;
        const char* to = nullptr;
        g_variant_get(parameters, "(&s&s&s)", &name, &from, &to);
        // The arguments are the name, its old owner and its new one. An empty new owner means the
        // portal has left; otherwise it has just started or been replaced, which is ignored.
        if (to && *to)
            return;
        LogWarning(kLog, "the desktop portal left the session bus");
        std::lock_guard lock(bus->mutex_);
        bus->portalGone_ = true;
        // Wakes any Request still waiting, which would otherwise sleep for good. portalGone_ is
        // never cleared, even if a portal starts again later.
        bus->changed_.notify_all();
        return;
    }
    // Matches are copied out and called after the lock is released: Request's handler locks mutex_
    // itself and would deadlock otherwise. The shared pointers keep a subscription alive if it is
    // removed meanwhile.
    std::vector<std::shared_ptr<Subscription>> matching;
    {
        std::lock_guard lock(bus->mutex_);
        for (const auto& [id, s] : bus->subscriptions_)
            if (s->interface == interface && s->member == member &&
                (s->path.empty() || s->path == path))
                matching.push_back(s);
    }
    for (const auto& s : matching)
        s->handler(parameters);
}

int PortalBus::Subscribe(const char* interface, const char* member, const char* path,
                         SignalHandler handler) {
    auto s = std::make_shared<Subscription>();
    s->interface = interface;
    s->member = member;
    s->path = path ? path : "";
    s->handler = std::move(handler);
    std::lock_guard lock(mutex_);
    // Ids start at 1, which leaves 0 free for callers to mean "not subscribed".
    const int id = nextSubscription_++;
    subscriptions_.emplace_back(id, std::move(s));
    return id;
}

// Only prevents later dispatches: a handler already picked by OnSignal may still run after this
// returns, so whatever it uses must outlive that.
void PortalBus::Unsubscribe(int subscription) {
    std::lock_guard lock(mutex_);
    std::erase_if(subscriptions_, [&](const auto& entry) { return entry.first == subscription; });
}

std::string PortalBus::NewToken(const char* prefix) {
    std::lock_guard lock(mutex_);
    // For process id 4242 and prefix "reelforge" the first token is "reelforge4242_1". The counter
    // is shared by all prefixes.
    return std::string(prefix) + std::to_string(getpid()) + "_" + std::to_string(++serial_);
}

std::string PortalBus::HandlePath(const char* kind, const std::string& token) const {
    // Appended, not added: GCC 12 sees a false out-of-bounds copy in string + char*.
    std::string path = kPortalPath;
    // Kind "request" and token "reelforge4242_1" on connection ":1.42" give
    // "/org/freedesktop/portal/desktop/request/1_42/reelforge4242_1".
    path.append("/").append(kind).append("/").append(sender_).append("/").append(token);
    return path;
}

bool PortalBus::PortalGone() const {
    std::lock_guard lock(mutex_);
    return portalGone_;
}

uint32_t PortalBus::InterfaceVersion(const char* interface) {
    std::string reason;
    Variant reply(Call("org.freedesktop.DBus.Properties", "Get",
                       g_variant_new("(ss)", interface, "version"), "(v)", &reason));
    if (!reply)
        return 0;
    GVariant* boxed = nullptr;
    // Properties.Get wraps the value in a variant, so it is unboxed and its type checked before it
    // is read. A failed call and an unexpected type both yield 0.
    g_variant_get(reply.get(), "(v)", &boxed);
    Variant value(boxed);
    return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)
               ? g_variant_get_uint32(value.get())
               : 0;
}

Variant PortalBus::Call(const char* interface, const char* method, GVariant* parameters,
                        const char* replyType, std::string* reason, int* fd) {
    return CallOn(kPortalPath, interface, method, parameters, replyType, reason, fd);
}

// Blocks until the reply comes. Floating parameters are consumed, and reason must not be null
// because each failure writes to it.
Variant PortalBus::CallOn(const char* path, const char* interface, const char* method,
                          GVariant* parameters, const char* replyType, std::string* reason,
                          int* fd) {
    GError* error = nullptr;
    GUnixFDList* fds = nullptr;
    // GDBus itself rejects a reply that does not match replyType; null accepts any. The -1 is its
    // default timeout, which limits only the method's reply, not the wait for a Response signal in
    // Request.
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        connection_, kPortalName, path, interface, method, parameters,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        fd ? &fds : nullptr, nullptr, &error);
    if (!reply) {
        *reason = std::string(interface) + "." + method + " failed: " + ErrorText(error);
        return nullptr;
    }
    if (fd) {
        *fd = -1;
        // The "h" in the reply is not a descriptor but an index into the list sent with it: 0 with
        // a list of one picks that one. A reply of another shape leaves -1 and ends as a failure
        // below.
        gint32 index = -1;
        if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(h)")))
            g_variant_get(reply, "(h)", &index);
        // Returns a duplicate, so it stays open when the list is released and belongs to the
        // caller.
        if (fds && index >= 0 && index < g_unix_fd_list_get_length(fds))
            *fd = g_unix_fd_list_get(fds, index, &error);
        if (fds)
            g_object_unref(fds);
        if (*fd < 0) {
            *reason = std::string(interface) + "." + method + " gave no file descriptor";
            if (error)
                g_error_free(error);
            g_variant_unref(reply);
            return nullptr;
        }
    }
    return Variant(reply);
}

PortalResponse
PortalBus::Request(const char* interface, const char* method,
                   const std::function<GVariant*(const char* token)>& makeParameters) {
    // Starts out as kResponseFailed, so a call that fails needs only the reason that Call fills
    // in.
    PortalResponse response;
    const std::string token = NewToken("reelforge");
    const std::string path = HandlePath("request", token);
    struct Answer {
        bool arrived = false;
        uint32_t code = kResponseOther;
        Variant results;
    };
    // Shared with the handler, which may still be running after Unsubscribe when this function has
    // already returned.
    auto answer = std::make_shared<Answer>();
    // Subscribed before the call is made, since the Response may arrive before the method's own
    // reply. This is possible because the request's path follows from the token.
    const int subscription =
        Subscribe(kRequestInterface, "Response", path.c_str(), [this, answer](GVariant* p) {
            uint32_t code = kResponseOther;
            GVariant* results = nullptr;
            g_variant_get(p, "(u@a{sv})", &code, &results);
            std::lock_guard lock(mutex_);
            answer->arrived = true;
            answer->code = code;
            answer->results.reset(results);
            changed_.notify_all();
        });
    Variant handle(Call(interface, method, makeParameters(token.c_str()), "(o)", &response.reason));
    if (handle) {
        std::unique_lock lock(mutex_);
        // The condition is checked before sleeping, so an answer that came during the call is not
        // missed. On the bus's thread this would never wake, as that thread delivers both events.
        changed_.wait(lock, [&] { return answer->arrived || portalGone_; });
        // An answer that arrived counts even if the portal has left since.
        if (answer->arrived) {
            response.code = answer->code;
            response.results = std::move(answer->results);
        } else {
            response.reason = "the desktop portal went away";
        }
    }
    Unsubscribe(subscription);
    if (response.code == kResponseFailed)
        LogError(kLog, "%s.%s: %s", interface, method, response.reason.c_str());
    else if (response.code != kResponseSuccess)
        LogWarning(kLog, "%s.%s answered %u", interface, method, response.code);
    return response;
}

} // namespace rf::portal::detail
