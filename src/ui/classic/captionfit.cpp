// SPDX-License-Identifier: MIT
#include "ui/classic/captionfit.h"

#include "ui/classic/wraplabel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <limits>

namespace {

// Decides whether a control's text fits the space its style leaves, and finds a font size that
// suits a whole group of controls. captionFits passes a control to the check for its kind, which
// measures the text in the control's own current font and geometry. fitCaptions turns the design
// font into pixels, sets it on the group and repeats with one pixel less until the checks pass or
// the floor is reached. Controls therefore need their final size before they are fitted.
constexpr qreal DesignDpi = 96;
constexpr int SmallestPixelSize = 6;

int captionWidth(const QFontMetrics &metrics, const QString &caption)
{
    // The flag leaves out the ampersand that marks a shortcut, so "O&K" measures as "OK".
    return metrics.size(Qt::TextShowMnemonic, caption).width();
}

QStyleOptionButton buttonOption(const QAbstractButton &button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    return option;
}

bool buttonFits(const QPushButton &button)
{
    const QStyleOptionButton option = buttonOption(button);
    const QRect contents = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    // The caption is centred on the whole button, so it may run over the style's padding but not
    // over the one-pixel border.
    const QFontMetrics metrics = button.fontMetrics();
    return captionWidth(metrics, button.text()) <= contents.width() &&
           metrics.height() <= button.height() - 2;
}

bool optionFits(const QRadioButton &option)
{
    const QStyleOptionButton styleOption = buttonOption(option);
    const QRect contents =
        option.style()->subElementRect(QStyle::SE_RadioButtonContents, &styleOption, &option);
    const QFontMetrics metrics = option.fontMetrics();
    return captionWidth(metrics, option.text()) <= contents.width() && metrics.height() <= option.height();
}

bool wrappedFits(const WrapLabel &label)
{
    const QRect area = label.contentsRect();
    const QFontMetrics metrics = label.fontMetrics();
    const QStringList lines = label.lines();
    // A word wider than the label gets a line of its own from lines(), so only the width test
    // catches it.
    return lines.size() * metrics.height() <= area.height() &&
           std::all_of(lines.begin(), lines.end(),
                       [&](const QString &line) { return metrics.horizontalAdvance(line) <= area.width(); });
}

bool labelFits(const QLabel &label)
{
    const QRect area = label.contentsRect();
    // A label that wraps needs its lines' height within its width.
    const QSize needed = label.wordWrap()
                             ? label.fontMetrics()
                                   .boundingRect(QRect(0, 0, area.width(), std::numeric_limits<int>::max()),
                                                 Qt::TextWordWrap | Qt::TextShowMnemonic, label.text())
                                   .size()
                             : label.fontMetrics().size(Qt::TextShowMnemonic, label.text());
    // Wrapped text is measured in a rectangle of unlimited height, which yields its full height;
    // the width can still fail on one long word.
    return needed.width() <= area.width() && needed.height() <= area.height();
}

bool fieldFits(const QLineEdit &field)
{
    // Some styles (Adwaita among them) leave out a field's frame when the text and the frame do not
    // both fit in its height.
    const int frame = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &field);
    // With a frame of 2, a field 20 pixels high takes text up to 16 pixels high.
    return field.fontMetrics().height() + 2 * frame <= field.height();
}

bool listFits(const QComboBox &list)
{
    QStyleOptionComboBox option;
    option.initFrom(&list);
    option.editable = list.isEditable();
    const QRect field =
        list.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &list);
    const QFontMetrics metrics = list.fontMetrics();
    // Measures the entries not showing too, so that choosing another one cannot cut it off. An
    // empty list is judged by its height alone.
    for (int i = 0; i < list.count(); ++i) {
        if (metrics.horizontalAdvance(list.itemText(i)) > field.width())
            return false;
    }
    return metrics.height() <= field.height();
}

} // namespace

QFont DesignFont(const QFont &font)
{
    // Qt reports -1 points for a font sized in pixels.
    if (font.pointSizeF() <= 0)
        return font;
    QFont pixels = font;
    // A point is 1/72 inch: 9.6 points give 12.8, rounded to 13 pixels; 7.8 give 10.4, rounded to
    // 10.
    pixels.setPixelSize(qRound(font.pointSizeF() * DesignDpi / 72));
    return pixels;
}

bool captionFits(const QWidget &control)
{
    if (auto *button = qobject_cast<const QPushButton *>(&control))
        return buttonFits(*button);
    if (auto *option = qobject_cast<const QRadioButton *>(&control))
        return optionFits(*option);
    // Must come before the QLabel test, which a WrapLabel would also pass, and then be measured
    // with QLabel's line breaks instead of its own.
    if (auto *wrapped = qobject_cast<const WrapLabel *>(&control))
        return wrappedFits(*wrapped);
    if (auto *label = qobject_cast<const QLabel *>(&control))
        return labelFits(*label);
    if (auto *field = qobject_cast<const QLineEdit *>(&control))
        return fieldFits(*field);
    if (auto *list = qobject_cast<const QComboBox *>(&control))
        return listFits(*list);
    return true;
}

void fitCaptions(const QList<QWidget *> &controls, const QFont &design)
{
    QFont font = DesignFont(design);
    auto allFit = [&] {
        return std::all_of(controls.begin(), controls.end(),
                           [](const QWidget *c) { return captionFits(*c); });
    };
    for (;;) {
        // The checks read the font from the control, so it has to be set before allFit() runs.
        for (QWidget *control : controls)
            control->setFont(font);
        // The floor is tested first: at 6 pixels or below the loop ends even if a caption is still
        // too big.
        if (font.pixelSize() <= SmallestPixelSize || allFit())
            break;
        font.setPixelSize(font.pixelSize() - 1);
    }
}
