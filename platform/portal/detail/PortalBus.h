// A private connection to the session bus for talking to the desktop portal
// (org.freedesktop.portal.Desktop), with a thread of its own that runs the connection's signals.
// Portal methods answer through a Request object's Response signal; Request waits for it, and
// fails when the portal leaves the bus meanwhile.
#pragma once

#include <condition_variable>
#include <functional>
#include <gio/gio.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rf::portal::detail {

struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// Response codes of org.freedesktop.portal.Request.
constexpr uint32_t kResponseSuccess = 0;
constexpr uint32_t kResponseCancelled = 1;
constexpr uint32_t kResponseOther = 2;
// Ours: the call itself failed or the portal went away; the reason says which.
constexpr uint32_t kResponseFailed = 100;

struct PortalResponse {
    uint32_t code = kResponseFailed;
    Variant results;    // a{sv}, null unless the portal answered
    std::string reason; // why, when the call failed
};

class PortalBus {
public:
    using SignalHandler = std::function<void(GVariant* parameters)>;

    // Null, with the cause in *reason, without a session bus.
    static std::unique_ptr<PortalBus> Connect(std::string* reason);
    ~PortalBus();
    PortalBus(const PortalBus&) = delete;
    PortalBus& operator=(const PortalBus&) = delete;

    // The interface's "version" property; 0 when the portal does not offer the interface.
    uint32_t InterfaceVersion(const char* interface);

    // Calls the method with the arguments that makeParameters builds round the handle token,
    // which it must put into the method's options as "handle_token", then waits for the
    // Request's answer.
    PortalResponse Request(const char* interface, const char* method,
                           const std::function<GVariant*(const char* token)>& makeParameters);
    // A plain method call; null with *reason when it fails. fd, when not null, receives the
    // first file descriptor of the reply (the caller's to close).
    Variant Call(const char* interface, const char* method, GVariant* parameters,
                 const char* replyType, std::string* reason, int* fd = nullptr);
    // The same on another of the portal's objects (a session).
    Variant CallOn(const char* path, const char* interface, const char* method,
                   GVariant* parameters, const char* replyType, std::string* reason,
                   int* fd = nullptr);

    // The portal's signal on the object path (any when null); the handler runs on the bus's
    // thread, until Unsubscribe or the bus goes.
    int Subscribe(const char* interface, const char* member, const char* path,
                  SignalHandler handler);
    void Unsubscribe(int subscription);
    // A token for a request or a session handle, unique in this process.
    std::string NewToken(const char* prefix);
    // The object path a Request or Session with that token gets for this connection.
    std::string HandlePath(const char* kind, const std::string& token) const;

    // Whether the portal has left the bus since the connection was made.
    bool PortalGone() const;

private:
    PortalBus() = default;
    void Run();
    static void OnSignal(GDBusConnection*, const char* sender, const char* path,
                         const char* interface, const char* member, GVariant* parameters,
                         gpointer self);

    struct Subscription {
        std::string interface;
        std::string member;
        std::string path; // any when empty
        SignalHandler handler;
    };

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::string sender_; // the unique name, as the portal spells it in handle paths
    guint portalSignals_ = 0;
    guint ownerSignals_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::vector<std::pair<int, std::shared_ptr<Subscription>>> subscriptions_;
    int nextSubscription_ = 1;
    std::condition_variable changed_;
    bool portalGone_ = false;
    unsigned serial_ = 0;
};

} // namespace rf::portal::detail
