// The desktop's global shortcuts (org.freedesktop.portal.GlobalShortcuts): one session for the
// process, whose shortcuts the portal binds to key combinations and reports when pressed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rf::portal {

namespace detail {
class PortalBus;
}

struct GlobalShortcut {
    std::string id;
    std::string description;
    std::string preferredTrigger; // "CTRL+F9"; empty for none
};

class GlobalShortcutsPortal {
public:
    using ActivatedHandler = std::function<void(const std::string& shortcutId)>;

    // Null when there is no session bus or it offers no GlobalShortcuts portal. The handler
    // runs on the portal's own thread.
    static std::unique_ptr<GlobalShortcutsPortal> Open(ActivatedHandler activated);
    ~GlobalShortcutsPortal();
    GlobalShortcutsPortal(const GlobalShortcutsPortal&) = delete;
    GlobalShortcutsPortal& operator=(const GlobalShortcutsPortal&) = delete;

    // Binds the shortcuts in the session (made at the first call); *bound receives the ids the
    // portal bound. False, with a log line, when the portal refuses or goes away.
    bool Bind(const std::vector<GlobalShortcut>& shortcuts, std::vector<std::string>* bound);

private:
    GlobalShortcutsPortal(std::unique_ptr<detail::PortalBus> bus, ActivatedHandler activated);
    bool CreateSession();

    ActivatedHandler activated_;
    std::string session_;
    int activatedSubscription_ = 0;
    // Last, so that it goes first: its thread, which runs the handlers, ends before the rest.
    std::unique_ptr<detail::PortalBus> bus_;
};

} // namespace rf::portal
