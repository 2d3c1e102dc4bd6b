// SPDX-License-Identifier: MIT
#pragma once

namespace Remote {

// What a script may do to a banner's window, beside the run itself: the few commands that are the
// window's alone.
class Window
{
public:
    virtual ~Window() = default;

    virtual void shrink() = 0;
    virtual void restore() = 0;
    // Brings the window up, as a second launch does.
    virtual void show() = 0;
    // The window's Close, which ends the program.
    virtual void close() = 0;
    virtual bool isCompact() const = 0;
};

} // namespace Remote
