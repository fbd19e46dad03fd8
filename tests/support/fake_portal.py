#!/usr/bin/env python3
"""A desktop portal of the tests' own, on the tests' private session bus.

It answers the parts of org.freedesktop.portal.ScreenCast, GlobalShortcuts, Request and Session
that the programs call, without asking anybody: Start runs the producer program, which makes a
PipeWire stream of generated pictures, and answers with its node. Every call is written as a
line of JSON into FAKE_PORTAL_LOG. The tests steer it through org.reelforge.FakePortal.

Environment: FAKE_PORTAL_LOG, FAKE_PORTAL_PRODUCER (the producer program),
FAKE_PORTAL_POSITION ("x,y" of the monitor on the desktop), FAKE_PORTAL_START_RESPONSE (the
answer code of ScreenCast.Start), FAKE_PORTAL_CURSOR_MODES, FAKE_PORTAL_SHORTCUTS ("0": no
GlobalShortcuts interface), FAKE_PORTAL_REFUSE_BIND ("1": BindShortcuts answers 2).
"""

import json
import os
import socket
import subprocess
import sys

from gi.repository import Gio, GLib

PATH = "/org/freedesktop/portal/desktop"
SCREENCAST = "org.freedesktop.portal.ScreenCast"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"

XML_PORTAL = """
<node>
  <interface name="org.freedesktop.portal.ScreenCast">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="SelectSources"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="Start"><arg type="o" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="OpenPipeWireRemote"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="h" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <method name="BindShortcuts"><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
    <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  </interface>
  <interface name="org.reelforge.FakePortal">
    <method name="Activate"><arg type="s" direction="in"/></method>
    <method name="StopProducer"/>
  </interface>
</node>"""

XML_SESSION = """
<node>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
    <signal name="Closed"><arg type="a{sv}"/></signal>
  </interface>
</node>"""


class FakePortal:
    def __init__(self, connection):
        self.connection = connection
        self.log = open(os.environ["FAKE_PORTAL_LOG"], "a", buffering=1)
        self.producer = None
        self.node = 0
        self.tokens = 0
        self.sessions = {}  # path -> (kind, sender, registration id)
        self.shortcut_session = None
        self.session_xml = Gio.DBusNodeInfo.new_for_xml(XML_SESSION).interfaces[0]
        info = Gio.DBusNodeInfo.new_for_xml(XML_PORTAL)
        for interface in info.interfaces:
            connection.register_object(PATH, interface, self.on_call, None, None)

    def write(self, **entry):
        self.log.write(json.dumps(entry) + "\n")

    @staticmethod
    def handle(kind, sender, token):
        return "%s/%s/%s/%s" % (PATH, kind, sender[1:].replace(".", "_"), token)

    def answer_later(self, path, sender, code, results):
        def emit():
            self.connection.emit_signal(sender, path, "org.freedesktop.portal.Request",
                                        "Response", GLib.Variant("(ua{sv})", (code, results)))
            return False
        GLib.idle_add(emit)

    def request(self, invocation, sender, options, code, results):
        path = self.handle("request", sender, options.get("handle_token", "t"))
        invocation.return_value(GLib.Variant("(o)", (path,)))
        self.answer_later(path, sender, code, results)

    def new_session(self, kind, sender, options):
        path = self.handle("session", sender, options.get("session_handle_token", "s"))
        registration = self.connection.register_object(
            path, self.session_xml, self.on_session_call, None, None)
        self.sessions[path] = (kind, sender, registration)
        return path

    def close_session(self, path, notify):
        kind, sender, registration = self.sessions.pop(path)
        self.connection.unregister_object(registration)
        if notify:
            self.connection.emit_signal(sender, path, "org.freedesktop.portal.Session", "Closed",
                                        GLib.Variant("(a{sv})", ({},)))

    def on_session_call(self, connection, sender, path, interface, method, params, invocation):
        self.write(call="Session.Close", session=path)
        if path in self.sessions:
            self.close_session(path, False)
        invocation.return_value(None)

    def start_producer(self):
        if self.producer is None:
            self.producer = subprocess.Popen([os.environ["FAKE_PORTAL_PRODUCER"]],
                                             stdout=subprocess.PIPE, text=True)
            self.node = int(self.producer.stdout.readline().strip() or 0)
        return self.node

    def stop_producer(self):
        if self.producer is not None:
            self.producer.terminate()
            self.producer.wait()
            self.producer = None

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        args = params.unpack()
        if interface == "org.freedesktop.DBus.Properties":
            self.properties(invocation, *args)
        elif interface == SCREENCAST:
            self.screencast(invocation, sender, method, args)
        elif interface == SHORTCUTS:
            self.shortcuts(invocation, sender, method, args)
        elif method == "Activate":
            self.write(call="Activate", id=args[0])
            if self.shortcut_session:
                session, owner = self.shortcut_session
                connection.emit_signal(owner, PATH, SHORTCUTS, "Activated",
                                       GLib.Variant("(osta{sv})", (session, args[0], 1, {})))
            invocation.return_value(None)
        elif method == "StopProducer":
            self.write(call="StopProducer")
            self.stop_producer()
            invocation.return_value(None)

    def properties(self, invocation, interface, name):
        offered = {SCREENCAST: {"version": 4, "AvailableCursorModes":
                                int(os.environ.get("FAKE_PORTAL_CURSOR_MODES", "4")),
                                "AvailableSourceTypes": 3}}
        if os.environ.get("FAKE_PORTAL_SHORTCUTS", "1") != "0":
            offered[SHORTCUTS] = {"version": 1}
        value = offered.get(interface, {}).get(name)
        if value is None:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownProperty",
                                         "no property %s.%s" % (interface, name))
            return
        invocation.return_value(GLib.Variant("(v)", (GLib.Variant("u", value),)))

    def screencast(self, invocation, sender, method, args):
        if method == "CreateSession":
            options = args[0]
            session = self.new_session("screencast", sender, options)
            self.write(call="ScreenCast.CreateSession")
            self.request(invocation, sender, options, 0,
                         {"session_handle": GLib.Variant("s", session)})
        elif method == "SelectSources":
            session, options = args
            self.write(call="ScreenCast.SelectSources", options=options)
            self.request(invocation, sender, options, 0, {})
        elif method == "Start":
            session, parent, options = args
            code = int(os.environ.get("FAKE_PORTAL_START_RESPONSE", "0"))
            self.write(call="ScreenCast.Start", answer=code)
            if code != 0:
                self.request(invocation, sender, options, code, {})
                return
            node = self.start_producer()
            x, y = (int(v) for v in os.environ.get("FAKE_PORTAL_POSITION", "0,0").split(","))
            self.tokens += 1
            stream = (node, {"position": GLib.Variant("(ii)", (x, y)),
                             "size": GLib.Variant("(ii)", (320, 240)),
                             "source_type": GLib.Variant("u", 1)})
            self.request(invocation, sender, options, 0, {
                "streams": GLib.Variant("a(ua{sv})", [stream]),
                "restore_token": GLib.Variant("s", "token-%d" % self.tokens)})
        elif method == "OpenPipeWireRemote":
            self.write(call="ScreenCast.OpenPipeWireRemote")
            runtime = os.environ.get("PIPEWIRE_RUNTIME_DIR") or os.environ["XDG_RUNTIME_DIR"]
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            sock.connect(os.path.join(runtime, "pipewire-0"))
            fds = Gio.UnixFDList.new()
            index = fds.append(sock.fileno())
            sock.close()
            invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (index,)), fds)

    def shortcuts(self, invocation, sender, method, args):
        if method == "CreateSession":
            options = args[0]
            session = self.new_session("shortcuts", sender, options)
            self.shortcut_session = (session, sender)
            self.write(call="GlobalShortcuts.CreateSession")
            self.request(invocation, sender, options, 0,
                         {"session_handle": GLib.Variant("s", session)})
        elif method == "BindShortcuts":
            session, shortcuts, parent, options = args
            self.write(call="GlobalShortcuts.BindShortcuts", session=session,
                       shortcuts=[[sid, props] for sid, props in shortcuts])
            if os.environ.get("FAKE_PORTAL_REFUSE_BIND") == "1":
                self.request(invocation, sender, options, 2, {})
                return
            bound = [(sid, {"description": GLib.Variant("s", props.get("description", "")),
                            "trigger_description":
                                GLib.Variant("s", props.get("preferred_trigger", ""))})
                     for sid, props in shortcuts]
            self.request(invocation, sender, options, 0,
                         {"shortcuts": GLib.Variant("a(sa{sv})", bound)})


def main():
    loop = GLib.MainLoop()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    portal = FakePortal(connection)

    def acquired(*_):
        print("ready", flush=True)

    Gio.bus_own_name_on_connection(connection, "org.freedesktop.portal.Desktop",
                                   Gio.BusNameOwnerFlags.NONE, acquired, None)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    try:
        loop.run()
    finally:
        portal.stop_producer()
    return 0


if __name__ == "__main__":
    sys.exit(main())
