// What a user does to a window with the mouse and the window manager's
// buttons, for the tests of the window on a real X server:
//   xpoke iconify WINDOW        asks the window manager to minimise WINDOW
//                               (WM_CHANGE_STATE IconicState, ICCCM 4.1.4);
//                               exit status 0 once it has left its normal
//                               state
//   xpoke click WINDOW COUNT    COUNT left clicks in the middle of WINDOW,
//                               one after the other as a double click is
//                               (through the XTEST extension when libXtst is
//                               installed, else as sent events)
//   xpoke mapped WINDOW         exit status 0 when WINDOW is viewable
// WINDOW is a window id as xwininfo prints it (0x…).
#include <dlfcn.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Freer {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Freer>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// ICCCM's WM_STATE of `w`: 1 normal, 3 iconic, 0 withdrawn (no property).
std::uint32_t wmState(xcb_connection_t* c, xcb_window_t w) {
    const xcb_atom_t type = atom(c, "WM_STATE");
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, type, type, 0, 1), nullptr));
    if (!r || xcb_get_property_value_length(r.get()) < 4) return 0;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
}

// Asks until the window manager has taken the window out of its normal
// state: openbox now and then passes over a request, as a user would click
// the button again then.
int iconify(xcb_connection_t* c, xcb_screen_t* screen, xcb_window_t w) {
    // First the window manager has taken the window in.
    for (int look = 0; look < 40 && wmState(c, w) != 1; ++look) usleep(50000);
    for (int attempt = 0; attempt < 5; ++attempt) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = atom(c, "WM_CHANGE_STATE");
        e.data.data32[0] = 3;  // IconicState
        xcb_send_event(c, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
        xcb_flush(c);
        for (int look = 0; look < 20; ++look) {
            if (wmState(c, w) != 1) return 0;
            usleep(50000);
        }
    }
    return 1;
}

// The X server's test extension through the client libraries, when they
// are installed (their development files need not be): real pointer input,
// as a user's clicks arrive.
class FakeInput {
public:
    FakeInput() {
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11_ || !xtst_) return;
        open_ = reinterpret_cast<void* (*)(const char*)>(dlsym(x11_, "XOpenDisplay"));
        sync_ = reinterpret_cast<int (*)(void*, int)>(dlsym(x11_, "XSync"));
        close_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XCloseDisplay"));
        motion_ = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(
            dlsym(xtst_, "XTestFakeMotionEvent"));
        button_ = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(
            dlsym(xtst_, "XTestFakeButtonEvent"));
        if (open_ && sync_ && close_ && motion_ && button_) display_ = open_(nullptr);
    }
    ~FakeInput() {
        if (display_) close_(display_);
        if (xtst_) dlclose(xtst_);
        if (x11_) dlclose(x11_);
    }
    FakeInput(const FakeInput&) = delete;
    FakeInput& operator=(const FakeInput&) = delete;
    bool available() const { return display_ != nullptr; }
    // COUNT left clicks at (x, y) on the screen, 30 ms apart.
    void click(int screen, int x, int y, int count) {
        motion_(display_, screen, x, y, 0);
        for (int i = 0; i < count; ++i) {
            button_(display_, 1, 1, 30);
            button_(display_, 1, 0, 30);
        }
        sync_(display_, 0);
    }

private:
    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    void* display_ = nullptr;
    void* (*open_)(const char*) = nullptr;
    int (*sync_)(void*, int) = nullptr;
    int (*close_)(void*) = nullptr;
    int (*motion_)(void*, int, int, int, unsigned long) = nullptr;
    int (*button_)(void*, unsigned, int, unsigned long) = nullptr;
};

int click(xcb_connection_t* c, xcb_screen_t* screen, int screenNumber, xcb_window_t w, int count) {
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    if (!g) return 2;
    Reply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, w, screen->root, 0, 0), nullptr));
    if (!t) return 2;
    const auto x = std::int16_t(g->width / 2), y = std::int16_t(g->height / 2);
    FakeInput input;
    if (input.available()) {
        input.click(screenNumber, t->dst_x + x, t->dst_y + y, count);
        return 0;
    }
    // Without the test extension: sent events, which the window's own
    // clients take as presses, the pointer left where it is. Times a little
    // apart, well inside any double-click interval.
    xcb_timestamp_t time = 1000;
    for (int i = 0; i < count; ++i) {
        for (std::uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
            xcb_button_press_event_t e{};
            e.response_type = type;
            e.detail = 1;
            e.time = time;
            time += 20;
            e.root = screen->root;
            e.event = w;
            e.child = XCB_WINDOW_NONE;
            e.root_x = std::int16_t(t->dst_x + x);
            e.root_y = std::int16_t(t->dst_y + y);
            e.event_x = x;
            e.event_y = y;
            e.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
            e.same_screen = 1;
            const std::uint32_t mask = type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS
                                                                : XCB_EVENT_MASK_BUTTON_RELEASE;
            xcb_send_event(c, 0, w, mask, reinterpret_cast<const char*>(&e));
        }
    }
    return 0;
}

int mapped(xcb_connection_t* c, xcb_window_t w) {
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: xpoke iconify|click|mapped WINDOW [COUNT]\n");
        return 2;
    }
    const std::string what = argv[1];
    const auto window = xcb_window_t(std::strtoul(argv[2], nullptr, 0));
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "xpoke: cannot open the display\n");
        xcb_disconnect(c);
        return 2;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
    int status = 2;
    if (what == "iconify")
        status = iconify(c, it.data, window);
    else if (what == "click")
        status = click(c, it.data, screenNumber, window, argc > 3 ? std::atoi(argv[3]) : 1);
    else if (what == "mapped")
        status = mapped(c, window);
    xcb_flush(c);
    xcb_disconnect(c);
    return status;
}
