// What the main window reads from the system, behind seams that tests replace: the wall clock of
// the status bar and the keyboard's lock states.
#pragma once

#include <QDateTime>
#include <memory>

namespace korvane::app {

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual QDateTime Now() const = 0;
};

// The system's local time.
const WallClock& SystemClock();

// The lock keys the display server can tell about. Insert has no lock state on Linux: the window
// keeps that one itself.
struct LockStates {
    bool NumLock = false;
    bool CapsLock = false;
};

class KeyStateSource {
public:
    virtual ~KeyStateSource() = default;
    virtual LockStates Read() = 0;
};

// The keyboard extension's indicators of the X11 display the application runs on; both off on
// another platform (Wayland, offscreen) or when the program was built without X11.
std::unique_ptr<KeyStateSource> MakeDisplayKeyStates();

}  // namespace korvane::app
