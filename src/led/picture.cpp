// SPDX-License-Identifier: MIT
#include "led/led.h"

namespace Led {

Picture::Picture(int w, int h)
    : width(w)
    , height(h)
    , rgb(std::size_t(w) * h * 3, 0)
{}

Picture testPattern(int width, int height)
{
    Picture picture(width, height);
    if (width <= 0 || height <= 0)
        return picture;
    const auto paint = [&picture](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::uint8_t *p = picture.pixel(x, y);
        p[0] = r;
        p[1] = g;
        p[2] = b;
    };
    // Bars between the top and bottom rows, or over the whole sign when it is too low for them.
    const int top = height >= 3 ? 1 : 0;
    const int bottom = height >= 3 ? height - 1 : height;
    static constexpr std::uint8_t bars[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto &bar = bars[x * 4 / width];
            paint(x, y, bar[0], bar[1], bar[2]);
        }
    }
    // The origin: an arm of three along the top row and two down the left column, so that a
    // sign turned or mirrored shows it in another corner or with its arms swapped.
    for (int x = 0; x < std::min(3, width); ++x)
        paint(x, 0, 255, 255, 255);
    for (int y = 0; y < std::min(2, height); ++y)
        paint(0, y, 255, 255, 255);
    if (width > 1)
        paint(width - 1, 0, 255, 0, 0);
    if (height > 1)
        paint(0, height - 1, 0, 255, 0);
    if (width > 1 && height > 1)
        paint(width - 1, height - 1, 0, 0, 255);
    return picture;
}

} // namespace Led
