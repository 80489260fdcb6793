/*
 * Supplies the real wall clock and lock-key reader behind the WallClock and KeyStateSource seams.
 * SystemClock hands out one shared clock that reads the current local time. MakeDisplayKeyStates
 * picks an Xkb reader when the build has X11 and the running Qt application exposes an X11
 * display. Otherwise it returns a reader whose states are all off. The Xkb reader looks up its two
 * indicator names once, when it is built, and queries them on every Read.
 */
#include "app/WindowServices.h"

#include <QGuiApplication>

#ifdef KORVANE_HAVE_X11
#include <QtGui/qguiapplication_platform.h>
// Xlib's macros (Bool, None, Status, ...) clash with Qt names: included last, used only here.
#include <X11/XKBlib.h>
#endif

namespace korvane::app {

namespace {

class SystemWallClock : public WallClock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};

class NoKeyStates : public KeyStateSource {
public:
    LockStates Read() override { return {}; }
};

#ifdef KORVANE_HAVE_X11
class XkbKeyStates : public KeyStateSource {
public:
    explicit XkbKeyStates(Display* ADisplay)
        : FDisplay(ADisplay),
          FNumLock(XInternAtom(ADisplay, "Num Lock", False)),
          FCapsLock(XInternAtom(ADisplay, "Caps Lock", False)) {}

    LockStates Read() override {
        return {IndicatorOn(FNumLock), IndicatorOn(FCapsLock)};
    }

private:
    bool IndicatorOn(Atom AName) const {
        int on = 0;
        // A failed indicator query reads as "off", so Read never fails.
        if (!XkbGetNamedIndicator(FDisplay, AName, nullptr, &on, nullptr, nullptr)) return false;
        return on != 0;
    }

    Display* FDisplay;  // the application's connection, open for its whole run
    Atom FNumLock;
    Atom FCapsLock;
};
#endif

}  // namespace

const WallClock& SystemClock() {
    // A function-local static is built on the first call. It lives until the program ends, so the
    // reference the window keeps stays valid.
    static const SystemWallClock clock;
    return clock;
}

std::unique_ptr<KeyStateSource> MakeDisplayKeyStates() {
#ifdef KORVANE_HAVE_X11
    // qGuiApp is null before any application object exists, and nativeInterface gives null on a
    // non-X11 platform. Both cases fall through to NoKeyStates.
    if (auto* x11 = qGuiApp != nullptr
                        ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                        : nullptr) {
        if (Display* display = x11->display()) return std::make_unique<XkbKeyStates>(display);
    }
#endif
    return std::make_unique<NoKeyStates>();
}

}  // namespace korvane::app
