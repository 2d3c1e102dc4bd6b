// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <utility>

// A control that reports the design's 96 dpi as its logical resolution, whatever the desktop's
// font DPI. Styles size their parts (a radio button's circle, a list's arrow) from the DPI of the
// control's font; in a control of a fixed size laid out at 96 dpi, parts grown for a higher DPI
// would crowd out the caption or be cut off.
template<class Control>
class AtDesignDpi : public Control
{
public:
    template<class... Args>
    explicit AtDesignDpi(Args &&...args)
        : Control(std::forward<Args>(args)...)
    {}

protected:
    int metric(QPaintDevice::PaintDeviceMetric which) const override
    {
        if (which == QPaintDevice::PdmDpiX || which == QPaintDevice::PdmDpiY)
            return 96;
        return Control::metric(which);
    }
};
