/*
 * Holds one shortcuts session with the desktop portal and passes its key presses on to the
 * handler. Open yields an object only when the portal offers the interface; the first Bind then
 * creates the session and listens for presses before it sends the shortcuts. Bind blocks its
 * caller until the portal answers, and that answer arrives on the bus's thread, so Bind must not
 * be called from inside the handler. session_ is both the handle sent with later calls and the
 * sign that a session exists.
 */
#include "platform/portal/GlobalShortcutsPortal.h"

#include "platform/portal/detail/PortalBus.h"
#include "platform/win/Log.h"

namespace rf::portal {
namespace {

constexpr const char* kLog = "portal";
constexpr const char* kGlobalShortcuts = "org.freedesktop.portal.GlobalShortcuts";

} // namespace

std::unique_ptr<GlobalShortcutsPortal> GlobalShortcutsPortal::Open(ActivatedHandler activated) {
    std::string reason;
    auto bus = detail::PortalBus::Connect(&reason);
    if (!bus) {
        LogInfo(kLog, "no global shortcuts: %s", reason.c_str());
        return nullptr;
    }
    // Version 0 also stands for a failed query. Returning here destroys the bus, which stops its
    // thread.
    if (bus->InterfaceVersion(kGlobalShortcuts) == 0)
        return nullptr;
    return std::unique_ptr<GlobalShortcutsPortal>(
        new GlobalShortcutsPortal(std::move(bus), std::move(activated)));
}

GlobalShortcutsPortal::GlobalShortcutsPortal(std::unique_ptr<detail::PortalBus> bus,
                                             ActivatedHandler activated)
    : activated_(std::move(activated)), bus_(std::move(bus)) {}

GlobalShortcutsPortal::~GlobalShortcutsPortal() {
    // Subscription ids start at 1, so 0 means that no session was ever made. Unsubscribe does not
    // wait for a handler already running; session_ and activated_ stay valid for it because bus_
    // is destroyed before them and joins the thread.
    if (activatedSubscription_)
        bus_->Unsubscribe(activatedSubscription_);
    if (!session_.empty() && !bus_->PortalGone()) {
        std::string reason;
        // The result is ignored, but CallOn writes through the reason pointer on failure, so it
        // needs a real string.
        bus_->CallOn(session_.c_str(), "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
                     &reason);
    }
}

bool GlobalShortcutsPortal::CreateSession() {
    // This token names the session, while the one Request passes in names the request. With
    // process id 4242 on a fresh bus they are "reelforge_shortcuts4242_1" and "reelforge4242_2".
    const std::string sessionToken = bus_->NewToken("reelforge_shortcuts");
    detail::PortalResponse created =
        bus_->Request(kGlobalShortcuts, "CreateSession", [&](const char* token) {
            GVariantBuilder b;
            g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(token));
            g_variant_builder_add(&b, "{sv}", "session_handle_token",
                                  g_variant_new_string(sessionToken.c_str()));
            return g_variant_new("(@a{sv})", g_variant_builder_end(&b));
        });
    const char* handle = nullptr;
    // "&s" lends a pointer into created.results, so the handle must be copied before created goes
    // out of scope.
    if (created.code != detail::kResponseSuccess || !created.results ||
        !g_variant_lookup(created.results.get(), "session_handle", "&s", &handle) || !handle) {
        LogError(kLog, "the desktop gave no global shortcuts session (answer %u)", created.code);
        return false;
    }
    // Set before subscribing, because the handler reads session_ on the bus's thread. A failure
    // above leaves it empty, so the next Bind tries again.
    session_ = handle;
    activatedSubscription_ =
        bus_->Subscribe(kGlobalShortcuts, "Activated", nullptr, [this](GVariant* parameters) {
            const char* session = nullptr;
            const char* id = nullptr;
            guint64 timestamp = 0;
            GVariant* options = nullptr;
            // The "&" strings are borrowed from parameters, but "@a{sv}" returns a new reference
            // that has to be released.
            g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, &options);
            if (options)
                g_variant_unref(options);
            // The subscription takes the signal from any object path, so the session is told apart
            // here by the signal's first argument.
            if (session && session_ == session && id && activated_)
                activated_(id);
        });
    return true;
}

bool GlobalShortcutsPortal::Bind(const std::vector<GlobalShortcut>& shortcuts,
                                 std::vector<std::string>* bound) {
    bound->clear();
    if (session_.empty() && !CreateSession())
        return false;
    detail::PortalResponse answer =
        bus_->Request(kGlobalShortcuts, "BindShortcuts", [&](const char* token) {
            GVariantBuilder list;
            g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
            for (const GlobalShortcut& s : shortcuts) {
                GVariantBuilder props;
                g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
                g_variant_builder_add(&props, "{sv}", "description",
                                      g_variant_new_string(s.description.c_str()));
                if (!s.preferredTrigger.empty())
                    g_variant_builder_add(&props, "{sv}", "preferred_trigger",
                                          g_variant_new_string(s.preferredTrigger.c_str()));
                g_variant_builder_add(&list, "(s@a{sv})", s.id.c_str(),
                                      g_variant_builder_end(&props));
            }
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token));
            return g_variant_new("(o@a(sa{sv})s@a{sv})", session_.c_str(),
                                 g_variant_builder_end(&list), "", g_variant_builder_end(&options));
        });
    if (answer.code != detail::kResponseSuccess) {
        LogWarning(kLog, "the desktop did not bind the shortcuts (answer %u)", answer.code);
        return false;
    }
    // The lookup returns a reference of its own, or null when the entry is missing or has another
    // type. In that case Bind still returns true with *bound empty, so callers must compare the
    // ids.
    GVariant* list = answer.results ? g_variant_lookup_value(answer.results.get(), "shortcuts",
                                                             G_VARIANT_TYPE("a(sa{sv})"))
                                    : nullptr;
    detail::Variant owned(list);
    for (gsize i = 0; list && i < g_variant_n_children(list); ++i) {
        const char* id = nullptr;
        GVariant* props = nullptr;
        g_variant_get_child(list, i, "(&s@a{sv})", &id, &props);
        if (id)
            bound->emplace_back(id);
        if (props)
            g_variant_unref(props);
    }
    return true;
}

} // namespace rf::portal
