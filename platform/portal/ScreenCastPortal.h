// The desktop's screen cast (org.freedesktop.portal.ScreenCast): one session that asks the user,
// through the portal's own picker, for a monitor or a window, and hands over a PipeWire
// connection that carries the chosen picture as a stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace rf::portal {

namespace detail {
class PortalBus;
}

// What the session asks for.
struct ScreenCastRequest {
    bool monitors = true;
    bool windows = true;
    std::string restoreToken; // from an earlier grant, so the user need not choose again
};

// How the pointer reaches the stream (the portal's cursor modes).
enum class CursorMode : uint32_t { Hidden = 1, Embedded = 2, Metadata = 4 };

struct ScreenCastGrant {
    uint32_t node = 0; // the stream's PipeWire node
    bool hasPosition = false;
    int x = 0, y = 0; // where the stream lies in the desktop, when the portal says
    int width = 0, height = 0;
    uint32_t sourceType = 1; // 1 a monitor, 2 a window
    CursorMode cursor = CursorMode::Hidden;
    std::string restoreToken; // to be offered back next time; empty when none came
    int pipewireFd = -1;      // the caller's to close
};

class ScreenCastPortal {
public:
    // Null, with the reason, when there is no session bus or the portal offers no screen cast.
    static std::unique_ptr<ScreenCastPortal> Open(std::string* reason);
    // Closes the session.
    ~ScreenCastPortal();
    ScreenCastPortal(const ScreenCastPortal&) = delete;
    ScreenCastPortal& operator=(const ScreenCastPortal&) = delete;

    // CreateSession, SelectSources, Start and OpenPipeWireRemote. False, with a reason fit to
    // show, when the portal refuses, the user cancels or the portal goes away.
    bool Begin(const ScreenCastRequest& request, ScreenCastGrant* grant, std::string* reason);
    // Whether the portal ended the session (or left the bus) since Begin.
    bool Ended() const;

private:
    explicit ScreenCastPortal(std::unique_ptr<detail::PortalBus> bus, uint32_t cursorModes);

    const uint32_t cursorModes_;
    std::string session_;
    int closedSubscription_ = 0;
    struct State;
    std::shared_ptr<State> state_;
    // Last, so that it goes first: its thread, which runs the handlers, ends before the rest.
    std::unique_ptr<detail::PortalBus> bus_;
};

} // namespace rf::portal
