#include "platform/mfc/HotKey.h"

#include "platform/portal/GlobalShortcutsPortal.h"
#include "platform/win/DesktopSession.h"
#include "platform/win/Log.h"
#include "platform/win/NoDestructor.h"
#include "platform/win/TextConversion.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

using Combination = std::pair<UINT, UINT>; // modifiers (MOD_*), virtual key

struct Registration {
    HWND hwnd;
    int id;
    UINT modifiers;
    UINT virtualKey;
    std::vector<xcb_keycode_t> keycodes; // what the X11 back end grabbed; empty otherwise
    bool bound = false;                  // bound by the desktop's global shortcuts portal
};

// A bit outside these four makes RegisterHotKey fail, once MOD_NOREPEAT has been taken off.
constexpr UINT kModifierMask = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

// The keysyms of the keys a hotkey may have (X11's keysymdef values).
constexpr xcb_keysym_t kKeysymLowerA = 0x0061;
constexpr xcb_keysym_t kKeysymDigit0 = 0x0030;
constexpr xcb_keysym_t kKeysymF1 = 0xFFBE;
constexpr xcb_keysym_t kKeysymPrint = 0xFF61;
constexpr xcb_keysym_t kKeysymNumLock = 0xFF7F;
// The X error code for denied access, which a key grab gets when another client already holds the
// same key and modifiers.
constexpr uint8_t kBadAccess = 10;

// The keysym of a virtual key; 0 for a key a hotkey cannot have.
xcb_keysym_t KeysymOf(UINT virtualKey) {
    // The offsets work because both numberings run without gaps over these ranges: 'C' gives 0x61
    // + 2 = 0x63, the lower-case c, and VK_F5 gives 0xFFBE + 4 = 0xFFC2.
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return kKeysymLowerA + (virtualKey - 'A');
    if (virtualKey >= '0' && virtualKey <= '9')
        return kKeysymDigit0 + (virtualKey - '0');
    if (virtualKey >= VK_F1 && virtualKey <= VK_F12)
        return kKeysymF1 + (virtualKey - VK_F1);
    if (virtualKey == VK_SNAPSHOT)
        return kKeysymPrint;
    return 0;
}

// Takes Alt as Mod1 and the Windows key as Mod4, the usual X layout, so MOD_CONTROL | MOD_ALT
// becomes 0x04 | 0x08 = 0x0C. Grab, Ungrab and the event filter all convert through here, which
// keeps a press comparable with the mask it was grabbed under.
uint16_t XcbModifiers(UINT modifiers) {
    uint16_t mask = 0;
    if (modifiers & MOD_CONTROL)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & MOD_SHIFT)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & MOD_ALT)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & MOD_WIN)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// Key grabs on the root window of Qt's own X11 connection; key presses of grabbed keys reach
// Qt's event queue, where this filter turns them into WM_HOTKEY.
class X11KeyGrabber final : public QAbstractNativeEventFilter {
public:
    X11KeyGrabber(xcb_connection_t* connection, xcb_window_t root)
        : m_connection(connection), m_root(root), m_symbols(xcb_key_symbols_alloc(connection)) {
        // Looks up keycodes through m_symbols, which the initializer list has set by now. The mask
        // stays the same from here on, so Ungrab arrives at the same masks as Grab did.
        m_numLockMask = FindNumLockMask();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~X11KeyGrabber() override {
        // The application object may already be gone, and then there is no filter list to leave.
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
    }

    // Grabs every keycode of the key with the modifiers, with and without Lock and Num Lock;
    // on a refusal undoes the grabs made and reports the error.
    DWORD Grab(UINT modifiers, UINT virtualKey, std::vector<xcb_keycode_t>& keycodes) {
        keycodes = KeycodesOf(KeysymOf(virtualKey));
        // No key in the keyboard mapping produces the keysym, so there is nothing to grab.
        if (keycodes.empty())
            return ERROR_INVALID_PARAMETER;
        // Holds only the grabs that succeeded. If the third of a keycode's four masks is refused,
        // the two before it are released again, so a combination is never left half grabbed.
        std::vector<std::pair<xcb_keycode_t, uint16_t>> made;
        DWORD result = ERROR_SUCCESS;
        for (xcb_keycode_t keycode : keycodes) {
            for (uint16_t mask : Variants(XcbModifiers(modifiers))) {
                // The async modes keep keyboard and pointer events flowing during the grab. The
                // checked request with xcb_request_check waits for the server's answer to this one
                // grab, so a refusal is known before the next is tried.
                const xcb_void_cookie_t cookie =
                    xcb_grab_key_checked(m_connection, 1, m_root, mask, keycode,
                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
                if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
                    result = error->error_code == kBadAccess ? ERROR_HOTKEY_ALREADY_REGISTERED
                                                             : ERROR_INVALID_PARAMETER;
                    std::free(error);
                    break;
                }
                made.emplace_back(keycode, mask);
            }
            // The break above leaves only the loop over the masks; this one keeps the remaining
            // keycodes from being tried.
            if (result != ERROR_SUCCESS)
                break;
        }
        if (result != ERROR_SUCCESS) {
            for (const auto& [keycode, mask] : made)
                xcb_ungrab_key(m_connection, keycode, m_root, mask);
            xcb_flush(m_connection);
            keycodes.clear();
        }
        return result;
    }

    // Rebuilds the masks from the modifiers, so it needs the same modifiers and keycodes as the
    // Grab it undoes. The flush matters because xcb only queues these requests: without it the
    // keys could stay grabbed until something else is sent. An empty keycode list releases
    // nothing.
    void Ungrab(UINT modifiers, const std::vector<xcb_keycode_t>& keycodes) {
        for (xcb_keycode_t keycode : keycodes)
            for (uint16_t mask : Variants(XcbModifiers(modifiers)))
                xcb_ungrab_key(m_connection, keycode, m_root, mask);
        xcb_flush(m_connection);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override;

private:
    // A grab matches the modifier state exactly, so a lock key that is on would hide the press
    // from a plain grab. For Ctrl with Num Lock on Mod2 the masks are 0x04, 0x06, 0x14 and 0x16.
    std::vector<uint16_t> Variants(uint16_t mask) const {
        return {mask, static_cast<uint16_t>(mask | XCB_MOD_MASK_LOCK),
                static_cast<uint16_t>(mask | m_numLockMask),
                static_cast<uint16_t>(mask | XCB_MOD_MASK_LOCK | m_numLockMask)};
    }

    // A keysym can sit on several keys, so all its keycodes are returned. The array from xcb ends
    // with XCB_NO_SYMBOL and has to be freed here. The result is empty for keysym 0, without a
    // symbol table, or when no key has the keysym.
    std::vector<xcb_keycode_t> KeycodesOf(xcb_keysym_t keysym) const {
        std::vector<xcb_keycode_t> keycodes;
        if (!keysym || !m_symbols)
            return keycodes;
        xcb_keycode_t* found = xcb_key_symbols_get_keycode(m_symbols, keysym);
        for (xcb_keycode_t* code = found; code && *code != XCB_NO_SYMBOL; ++code)
            keycodes.push_back(*code);
        std::free(found);
        return keycodes;
    }

    // The modifier bit the Num Lock key sets; Mod2, where most servers put it, when the server
    // does not tell.
    uint16_t FindNumLockMask() const {
        uint16_t mask = XCB_MOD_MASK_2;
        const std::vector<xcb_keycode_t> numLock = KeycodesOf(kKeysymNumLock);
        xcb_get_modifier_mapping_reply_t* reply = xcb_get_modifier_mapping_reply(
            m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
        if (!reply || numLock.empty()) {
            std::free(reply);
            return mask;
        }
        // The reply is a flat table of eight rows (Shift, Lock, Control, Mod1 to Mod5), each
        // keycodes_per_modifier long. Num Lock found in row 4 gives 1 << 4 = 0x10, which is Mod2;
        // if several rows list it, the last one counts.
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int i = 0; i < perModifier; ++i)
                if (std::find(numLock.begin(), numLock.end(), codes[modifier * perModifier + i]) !=
                    numLock.end())
                    mask = static_cast<uint16_t>(1u << modifier);
        std::free(reply);
        return mask;
    }

    // Borrowed from Qt, so the destructor frees the symbol table but leaves the connection open.
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_key_symbols_t* m_symbols;
    uint16_t m_numLockMask = XCB_MOD_MASK_2;
};

// The shortcut's name in the portal's session.
std::string ShortcutId(int id) {
    return "hotkey-" + std::to_string(id);
}

// The portal's form of a combination: "CTRL+SHIFT+F9", the key by its keysym name.
std::string PortalTrigger(UINT modifiers, UINT virtualKey) {
    // MOD_CONTROL | MOD_ALT with 'K' gives "CTRL+ALT+k": the keysym name of a plain letter key is
    // lower-case. A digit's code is its own character, and VK_F1 + 9 becomes "F10".
    std::string trigger;
    if (modifiers & MOD_CONTROL)
        trigger += "CTRL+";
    if (modifiers & MOD_SHIFT)
        trigger += "SHIFT+";
    if (modifiers & MOD_ALT)
        trigger += "ALT+";
    if (modifiers & MOD_WIN)
        trigger += "LOGO+";
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        trigger += char('a' + (virtualKey - 'A'));
    else if (virtualKey >= '0' && virtualKey <= '9')
        trigger += char(virtualKey);
    else if (virtualKey >= VK_F1 && virtualKey <= VK_F12)
        trigger += "F" + std::to_string(virtualKey - VK_F1 + 1);
    else if (virtualKey == VK_SNAPSHOT)
        trigger += "Print";
    return trigger;
}

// Wayland sessions: the desktop's GlobalShortcuts portal binds the hotkeys in one session and
// reports their presses on its own thread, which posts WM_HOTKEY.
class PortalShortcuts {
public:
    // The callback holds its own reference to the targets, so a press reported on the portal's
    // thread finds them alive whatever becomes of this object. On a null result ChooseBackend goes
    // on to X11.
    static std::unique_ptr<PortalShortcuts> Open() {
        auto shortcuts = std::unique_ptr<PortalShortcuts>(new PortalShortcuts());
        auto targets = shortcuts->targets_;
        shortcuts->portal_ = rf::portal::GlobalShortcutsPortal::Open(
            [targets](const std::string& id) { targets->Deliver(id); });
        if (!shortcuts->portal_)
            return nullptr;
        LogInfo("hotkey", "global hotkeys through the desktop's GlobalShortcuts portal");
        return shortcuts;
    }

    // Binds the registrations that have keys together with the new one; false when the portal
    // refuses or leaves the new one unbound.
    bool Bind(const std::vector<Registration>& registered, Registration& added) {
        std::vector<rf::portal::GlobalShortcut> wanted;
        for (const Registration* r : All(registered, added))
            if (r->virtualKey != 0)
                wanted.push_back({ShortcutId(r->id), Description(r->id),
                                  PortalTrigger(r->modifiers, r->virtualKey)});
        // Success of the call is not enough, since the portal can accept the request and still
        // leave a shortcut out; the new name must be among those reported as bound. On failure
        // neither the new registration nor the targets change.
        std::vector<std::string> bound;
        if (!portal_->Bind(wanted, &bound) ||
            std::find(bound.begin(), bound.end(), ShortcutId(added.id)) == bound.end()) {
            LogInfo("hotkey", "the desktop did not bind %s (%s)", ShortcutId(added.id).c_str(),
                    PortalTrigger(added.modifiers, added.virtualKey).c_str());
            return false;
        }
        added.bound = true;
        targets_->Set(registered, added);
        return true;
    }
    // Ends delivery by removing the target; no request goes to the portal from here.
    void Release(const Registration& r) { targets_->Remove(ShortcutId(r.id), r.hwnd); }

    static void SetDescription(int id, const std::wstring& text) { Descriptions()[id] = text; }

private:
    struct Target {
        HWND hwnd;
        int id;
        UINT modifiers;
        UINT virtualKey;
    };
    // What the portal's thread reads: the bound shortcuts' windows.
    struct Targets {
        std::mutex mutex;
        std::map<std::string, Target> byShortcut;

        // Replaces the whole map under one lock, so the portal's thread sees either the old set or
        // the new one, never a half-filled map.
        void Set(const std::vector<Registration>& registered, const Registration& added) {
            std::lock_guard lock(mutex);
            byShortcut.clear();
            for (const Registration* r : All(registered, added))
                if (r->virtualKey != 0)
                    byShortcut[ShortcutId(r->id)] = {r->hwnd, r->id, r->modifiers, r->virtualKey};
        }
        // The shortcut's name is made from the id alone, so the window is compared too: an entry
        // that now belongs to another window with the same id stays.
        void Remove(const std::string& shortcut, HWND hwnd) {
            std::lock_guard lock(mutex);
            const auto it = byShortcut.find(shortcut);
            if (it != byShortcut.end() && it->second.hwnd == hwnd)
                byShortcut.erase(it);
        }
        // Runs on the portal's thread. A name without a target, such as one released while its
        // press was on the way, is dropped. Ctrl+Shift+F9 posts lParam 0x00780006: key 0x78 in the
        // high word, modifiers 0x0006 in the low word.
        void Deliver(const std::string& shortcut) {
            std::lock_guard lock(mutex);
            const auto it = byShortcut.find(shortcut);
            if (it == byShortcut.end())
                return;
            const Target& t = it->second;
            PostMessage(
                t.hwnd, WM_HOTKEY, static_cast<WPARAM>(t.id),
                MAKELPARAM(static_cast<WORD>(t.modifiers), static_cast<WORD>(t.virtualKey)));
        }
    };

    PortalShortcuts() : targets_(std::make_shared<Targets>()) {}
    // The pointers lead into the caller's vector and to the new registration, so they must not be
    // kept once either changes; Bind and Set use them only within a loop.
    static std::vector<const Registration*> All(const std::vector<Registration>& registered,
                                                const Registration& added) {
        std::vector<const Registration*> all;
        for (const Registration& r : registered)
            all.push_back(&r);
        all.push_back(&added);
        return all;
    }
    // Independent of any portal session, so a description can be set before a back end is chosen.
    // It is read while Bind builds its request, so a later change waits for the next bind.
    static std::map<int, std::wstring>& Descriptions() {
        static NoDestructor<std::map<int, std::wstring>> descriptions;
        return descriptions.get();
    }
    static std::string Description(int id) {
        const auto it = Descriptions().find(id);
        return it != Descriptions().end() ? WideToUtf8(it->second) : "Hotkey " + std::to_string(id);
    }

    std::shared_ptr<Targets> targets_;
    std::unique_ptr<rf::portal::GlobalShortcutsPortal> portal_;
};

struct HotKeyTable {
    std::vector<Registration> registrations;
    // The stand-in back end's view of the window system.
    std::set<Combination> heldElsewhere;
    std::set<Combination> fakeGrabs;
    std::unique_ptr<X11KeyGrabber> x11;
    std::unique_ptr<PortalShortcuts> portal;
    bool backendChosen = false;

    // A Wayland session whose bus offers the GlobalShortcuts portal binds through it; any
    // other keeps X11's key grabs (or the stand-in without an X11 display).
    void ChooseBackend() {
        if (backendChosen)
            return;
        backendChosen = true;
        if (rf::CurrentDesktopSession() == rf::DesktopSession::Wayland) {
            portal = PortalShortcuts::Open();
            if (portal)
                return;
        }
        auto* x11App =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (x11App && x11App->connection()) {
            xcb_connection_t* connection = x11App->connection();
            const xcb_setup_t* setup = xcb_get_setup(connection);
            // The iterator starts at the display's first screen. Its root window takes the grabs,
            // and the event filter compares incoming presses with the same root.
            const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
            x11 = std::make_unique<X11KeyGrabber>(connection, screen.data->root);
        } else {
            LogInfo("hotkey", "no X11 display: hotkeys are kept but never pressed");
        }
    }
    // Like X11(), makes the choice first, so null means that another back end is in use and not
    // that none has been chosen yet.
    PortalShortcuts* Portal() {
        ChooseBackend();
        return portal.get();
    }
    X11KeyGrabber* X11() {
        ChooseBackend();
        return x11.get();
    }

    // Leaves the registrations vector alone, which is what lets DropDeadWindows call it in the
    // middle of erase_if. A registration without a key may come here too: it is not bound and has
    // no keycodes and no entry in fakeGrabs, so nothing happens.
    void Release(const Registration& registration) {
        const Combination combination{registration.modifiers, registration.virtualKey};
        if (registration.bound && portal)
            portal->Release(registration);
        else if (x11)
            x11->Ungrab(registration.modifiers, registration.keycodes);
        else
            fakeGrabs.erase(combination);
    }

    // Windows lets go of a destroyed window's hotkeys; here that happens before the next
    // registration.
    void DropDeadWindows() {
        std::erase_if(registrations, [this](const Registration& r) {
            if (IsWindow(r.hwnd))
                return false;
            Release(r);
            return true;
        });
    }

    // Checks the window again because it may have been destroyed since it registered; its entry
    // stays in the table until the next RegisterHotKey.
    void Deliver(UINT modifiers, UINT virtualKey) {
        for (const Registration& r : registrations)
            if (r.modifiers == modifiers && r.virtualKey == virtualKey && IsWindow(r.hwnd))
                PostMessage(
                    r.hwnd, WM_HOTKEY, static_cast<WPARAM>(r.id),
                    MAKELPARAM(static_cast<WORD>(modifiers), static_cast<WORD>(virtualKey)));
    }
};

HotKeyTable& Table() {
    static NoDestructor<HotKeyTable> table;
    return table.get();
}

// Defined after HotKeyTable because it needs the complete type. True ends Qt's handling of the
// event, so a hotkey press is not taken as ordinary input as well; whatever matches no
// registration passes on.
bool X11KeyGrabber::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events that a client sent with SendEvent; without it the value is the
    // plain event kind.
    if ((event->response_type & 0x7F) != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    if (press->event != m_root)
        return false;
    // Leaves lock keys and mouse buttons out of the comparison: Ctrl pressed with Num Lock on Mod2
    // arrives as 0x14 and becomes 0x04, equal to XcbModifiers(MOD_CONTROL).
    const uint16_t pressed = press->state & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT |
                                             XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
    for (const Registration& r : Table().registrations) {
        if (XcbModifiers(r.modifiers) == pressed &&
            std::find(r.keycodes.begin(), r.keycodes.end(), press->detail) != r.keycodes.end()) {
            Table().Deliver(r.modifiers, r.virtualKey);
            return true;
        }
    }
    return false;
}

} // namespace

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Removed before anything is compared or stored, so 0x4002 and 0x0002 with the same key count
    // as one combination, and the posted lParam does not carry the flag.
    modifiers &= ~MOD_NOREPEAT;
    if ((modifiers & ~kModifierMask) != 0 || (virtualKey != 0 && KeysymOf(virtualKey) == 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HotKeyTable& table = Table();
    // Comes before the duplicate check, so a combination last held by a destroyed window is free
    // again within this same call.
    table.DropDeadWindows();
    // X reports nothing when one client grabs a combination twice, so the table refuses it.
    for (const Registration& r : table.registrations) {
        if (r.modifiers == modifiers && r.virtualKey == virtualKey) {
            SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
            return FALSE;
        }
    }
    // Stays local until the back end accepts it, so each early return below leaves the table as it
    // was.
    Registration registration{hwnd, id, modifiers, virtualKey, {}};
    if (virtualKey != 0) {
        if (PortalShortcuts* portal = table.Portal()) {
            if (!portal->Bind(table.registrations, registration)) {
                SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
                return FALSE;
            }
        } else if (X11KeyGrabber* x11 = table.X11()) {
            if (const DWORD error = x11->Grab(modifiers, virtualKey, registration.keycodes)) {
                LogInfo("hotkey", "modifiers %#x with key %#x cannot be grabbed (error %u)",
                        modifiers, virtualKey, error);
                SetLastError(error);
                return FALSE;
            }
        } else if (table.heldElsewhere.count({modifiers, virtualKey})) {
            SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
            return FALSE;
        } else {
            table.fakeGrabs.insert({modifiers, virtualKey});
        }
    }
    table.registrations.push_back(std::move(registration));
    return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
    HotKeyTable& table = Table();
    const auto it =
        std::find_if(table.registrations.begin(), table.registrations.end(),
                     [&](const Registration& r) { return r.hwnd == hwnd && r.id == id; });
    if (it == table.registrations.end()) {
        SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
        return FALSE;
    }
    // Must come before the erase, which destroys the modifiers and keycodes that the release
    // needs.
    if (it->virtualKey != 0)
        table.Release(*it);
    table.registrations.erase(it);
    return TRUE;
}

namespace rf::mfc {

void SetHotKeyDescription(int id, const wchar_t* description) {
    PortalShortcuts::SetDescription(id, description ? description : L"");
}

} // namespace rf::mfc

namespace rf::mfc::test {

void ChooseHotKeyBackendAgain() {
    HotKeyTable& table = Table();
    // The old back end must still exist here, because releasing goes through it; only then are the
    // entries and the back end itself dropped. The combinations marked as held elsewhere remain.
    for (const Registration& r : table.registrations)
        table.Release(r);
    table.registrations.clear();
    table.portal.reset();
    table.x11.reset();
    table.backendChosen = false;
}

bool UsesHotKeyPortal() {
    return Table().Portal() != nullptr;
}

void HoldHotKeyElsewhere(UINT modifiers, UINT virtualKey, bool held) {
    if (held)
        Table().heldElsewhere.insert({modifiers, virtualKey});
    else
        Table().heldElsewhere.erase({modifiers, virtualKey});
}

void PressHotKey(UINT modifiers, UINT virtualKey) {
    HotKeyTable& table = Table();
    if (!table.X11() && table.fakeGrabs.count({modifiers, virtualKey}))
        table.Deliver(modifiers, virtualKey);
}

bool IsHotKeyGrabbed(UINT modifiers, UINT virtualKey) {
    HotKeyTable& table = Table();
    // Each back end leaves its own mark: the bound flag, a non-empty keycode list or an entry in
    // fakeGrabs. A registration without a key has none of them and counts as not grabbed.
    if (table.Portal())
        return std::any_of(
            table.registrations.begin(), table.registrations.end(), [&](const Registration& r) {
                return r.modifiers == modifiers && r.virtualKey == virtualKey && r.bound;
            });
    if (table.X11())
        return std::any_of(table.registrations.begin(), table.registrations.end(),
                           [&](const Registration& r) {
                               return r.modifiers == modifiers && r.virtualKey == virtualKey &&
                                      !r.keycodes.empty();
                           });
    return table.fakeGrabs.count({modifiers, virtualKey}) != 0;
}

} // namespace rf::mfc::test
