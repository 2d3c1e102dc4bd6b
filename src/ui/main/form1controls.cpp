// SPDX-License-Identifier: MIT
// The main window's controls and its pop-up menu, built from tables: each row says what the control
// is, where it stands in twips, what it reads and how it starts. The window wires them to its
// handlers; nothing here runs the banner.

#include "ui/classic/captionfit.h"
#include "ui/classic/classicfont.h"
#include "ui/classic/designdpi.h"
#include "ui/classic/wraplabel.h"
#include "ui/dialogs/captions.h"
#include "ui/main/form1.h"
#include "ui/main/linecontrol.h"
#include "ui/main/pathfield.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <map>
#include <type_traits>
#include <utility>

namespace {

// Stores a control just built in the Form1 member that names it.
using Bind = void (*)(Form1 &, QObject *);

template<auto Member>
void bind(Form1 &form, QObject *object)
{
    using Pointer = std::remove_reference_t<decltype(form.*Member)>;
    form.*Member = static_cast<Pointer>(object);
}

template<auto Member, std::size_t Index>
void bindAt(Form1 &form, QObject *object)
{
    auto &array = form.*Member;
    array[Index] = static_cast<typename std::remove_reference_t<decltype(array)>::value_type>(object);
}

enum class Kind { Label, Option, Field, Button, TextBox, TipsLabel, List, Line };
enum class Initially { AsBuilt, Disabled, Selected };
enum class Font { Platform, Label, Button };

struct ControlRow
{
    Bind member;
    Kind kind;
    const char16_t *name;
    const char *caption; // source text of a translation in the Form1 context, like the tool tip
    // Left, top, width and height; for a line, its two end points (x1, y1, x2, y2).
    int twips[4];
    const char *toolTip;
    Initially initially;
    Font font;
};

// Top to bottom, left to right, as the window shows them; also the order they are created in.
constexpr Initially AsBuilt = Initially::AsBuilt;
constexpr Initially Disabled = Initially::Disabled;
constexpr Initially Selected = Initially::Selected;

// clang-format off
constexpr ControlRow Layout[] = {
    // member                       kind             object name         caption                                          twips                     tool tip                                                                            initially font
    {bind<&Form1::lblUse>,          Kind::Label,     u"lblUse",          QT_TRANSLATE_NOOP("Form1", "Use:"),              {0, 480, 372, 252},       nullptr,                                                                            AsBuilt,  Font::Label},
    {bindAt<&Form1::optUse, 0>,     Kind::Option,    u"optUse0",         QT_TRANSLATE_NOOP("Form1", "&File"),             {480, 480, 612, 252},     nullptr,                                                                            AsBuilt,  Font::Label},
    {bindAt<&Form1::optUse, 1>,     Kind::Option,    u"optUse1",         QT_TRANSLATE_NOOP("Form1", "Te&xt"),             {480, 960, 732, 252},     nullptr,                                                                            Selected, Font::Label},
    {bind<&Form1::txtFile>,         Kind::Field,     u"txtFile",         nullptr,                                         {1200, 480, 3132, 288},   nullptr,                                                                            AsBuilt,  Font::Platform},
    {bind<&Form1::cmdBrowse>,       Kind::Button,    u"cmdBrowse",       QT_TRANSLATE_NOOP("Form1", "&Browse..."),        {4440, 480, 1452, 252},   nullptr,                                                                            Disabled, Font::Button},
    {bind<&Form1::cmdPreview>,      Kind::Button,    u"cmdPreview",      QT_TRANSLATE_NOOP("Form1", "&Preview"),          {4440, 840, 1452, 252},   nullptr,                                                                            Disabled, Font::Button},
    // A stepped separator under the file row that passes beneath the Preview button.
    {bind<&Form1::Line1>,           Kind::Line,      u"Line1",           nullptr,                                         {0, 840, 4320, 840},      nullptr,                                                                            AsBuilt,  Font::Platform},
    {bind<&Form1::Line2>,           Kind::Line,      u"Line2",           nullptr,                                         {4320, 1145, 4320, 840},  nullptr,                                                                            AsBuilt,  Font::Platform},
    {bind<&Form1::Line3>,           Kind::Line,      u"Line3",           nullptr,                                         {6000, 1145, 4320, 1145}, nullptr,                                                                            AsBuilt,  Font::Platform},
    {bind<&Form1::lblVantrelText>,  Kind::Label,     u"lblVantrelText",  QT_TRANSLATE_NOOP("Form1", "Vantrel &Text:"),    {0, 1200, 1212, 252},     nullptr,                                                                            AsBuilt,  Font::Label},
    {bind<&Form1::txtVantrel>,      Kind::TextBox,   u"txtVantrel",      nullptr,                                         {1200, 1200, 4692, 1212}, QT_TRANSLATE_NOOP("Form1", "Enter the text for your vantrel here."),                AsBuilt,  Font::Platform},
    {bind<&Form1::Label1>,          Kind::TipsLabel, u"Label1",          nullptr,                                         {0, 1440, 1332, 972},     nullptr,                                                                            AsBuilt,  Font::Label},
    {bind<&Form1::lblVantrelSpeed>, Kind::Label,     u"lblVantrelSpeed", QT_TRANSLATE_NOOP("Form1", "Vantrel Sp&eed:"),   {0, 2520, 1452, 252},     nullptr,                                                                            AsBuilt,  Font::Label},
    {bind<&Form1::cboSpeed>,        Kind::List,      u"cboSpeed",        nullptr,                                         {1440, 2520, 1572, 288},  QT_TRANSLATE_NOOP("Form1", "Select your vantrel speed here."),                      AsBuilt,  Font::Platform},
    {bind<&Form1::cmdAbout>,        Kind::Button,    u"cmdAbout",        QT_TRANSLATE_NOOP("Form1", "&About Vantrel..."), {3120, 2520, 2772, 252},  nullptr,                                                                            AsBuilt,  Font::Button},
    {bind<&Form1::lblPicPath>,      Kind::Label,     u"lblPicPath",      QT_TRANSLATE_NOOP("Form1", "Picture Path:"),     {0, 2880, 1092, 252},     nullptr,                                                                            AsBuilt,  Font::Label},
    {bind<&Form1::txtPicPath>,      Kind::Field,     u"txtPicPath",      nullptr,                                         {1200, 2880, 3132, 288},  nullptr,                                                                            AsBuilt,  Font::Platform},
    {bind<&Form1::cmdBrowseP>,      Kind::Button,    u"cmdBrowseP",      QT_TRANSLATE_NOOP("Form1", "B&rowse..."),        {4440, 2880, 1452, 252},  nullptr,                                                                            AsBuilt,  Font::Button},
    {bind<&Form1::cmdStart>,        Kind::Button,    u"cmdStart",        QT_TRANSLATE_NOOP("Form1", "&Start"),            {0, 3360, 1212, 372},     QT_TRANSLATE_NOOP("Form1", "Start the vantrel."),                                   AsBuilt,  Font::Button},
    {bind<&Form1::cmdStop>,         Kind::Button,    u"cmdStop",         QT_TRANSLATE_NOOP("Form1", "Sto&p"),             {1560, 3360, 1212, 372},  QT_TRANSLATE_NOOP("Form1", "Stop the vantrel."),                                    Disabled, Font::Button},
    {bind<&Form1::cmdShrink>,       Kind::Button,    u"cmdShrink",       QT_TRANSLATE_NOOP("Form1", "Shrin&k"),           {3120, 3360, 1212, 372},  QT_TRANSLATE_NOOP("Form1", "Shrink the window. (Click on the vantrel to restore)"), AsBuilt,  Font::Button},
    {bind<&Form1::cmdClose>,        Kind::Button,    u"cmdClose",        QT_TRANSLATE_NOOP("Form1", "&Close"),            {4680, 3360, 1212, 372},  QT_TRANSLATE_NOOP("Form1", "Close this window."),                                   AsBuilt,  Font::Button},
};
// clang-format on

QString text(const char16_t *s)
{
    return s ? QString::fromUtf16(s) : QString();
}

// A caption or tool tip from the tables, in the user's language.
QString translated(const char *source)
{
    return source ? QCoreApplication::translate("Form1", source) : QString();
}

QWidget *makeControl(const ControlRow &row, QWidget *parent)
{
    const QString caption = row.kind == Kind::TipsLabel ? TipsCaption() : translated(row.caption);
    const auto [left, top, width, height] = row.twips;
    QWidget *widget = nullptr;
    switch (row.kind) {
    case Kind::Label: {
        auto *label = new AtDesignDpi<QLabel>(caption, parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = label;
        break;
    }
    case Kind::Option:
        widget = new AtDesignDpi<QRadioButton>(caption, parent);
        break;
    case Kind::Field:
        widget = new AtDesignDpi<PathField>(parent);
        break;
    case Kind::Button: {
        auto *button = new AtDesignDpi<QPushButton>(caption, parent);
        // Enter goes to no button of the main window: the text box takes it as a line break.
        button->setAutoDefault(false);
        widget = button;
        break;
    }
    case Kind::TextBox: {
        auto *box = new QPlainTextEdit(parent);
        box->setTabChangesFocus(true);
        widget = box;
        break;
    }
    case Kind::TipsLabel:
        widget = new AtDesignDpi<WrapLabel>(caption, parent);
        break;
    case Kind::List: {
        auto *list = new AtDesignDpi<QComboBox>(parent);
        list->setEditable(false);
        widget = list;
        break;
    }
    case Kind::Line:
        // A line places itself from its end points.
        widget = new LineControl(left, top, width, height, parent);
        break;
    }
    if (row.kind != Kind::Line)
        widget->setGeometry(TwipsRect(left, top, width, height));
    widget->setObjectName(text(row.name));
    if (row.toolTip)
        widget->setToolTip(translated(row.toolTip));
    if (row.initially == Initially::Disabled)
        widget->setEnabled(false);
    else if (row.initially == Initially::Selected)
        static_cast<QRadioButton *>(widget)->setChecked(true);
    return widget;
}

enum class Item { Action, Checkable, SubMenu };

struct MenuRow
{
    Bind member;
    QMenu *Form1::*within;
    Item item;
    const char16_t *name;
    const char *caption; // source text of a translation in the Form1 context
    Initially initially;
};

// Each item under the menu it is listed in, in the order it shows; the speed items under
// mnuChangeSpeed follow from Form1::Speeds.
// clang-format off
constexpr MenuRow Menu[] = {
    // member                       within                  item             object name         caption                                         initially (Selected: checked)
    {bind<&Form1::mnuStartStop>,    &Form1::mnuPopUp,       Item::Action,    u"mnuStartStop",    QT_TRANSLATE_NOOP("Form1", "&Start Vantrel"),   AsBuilt},
    {bind<&Form1::mnuRestore>,      &Form1::mnuPopUp,       Item::Action,    u"mnuRestore",      QT_TRANSLATE_NOOP("Form1", "&Restore Window"),  AsBuilt},
    {bind<&Form1::mnuChangeSpeed>,  &Form1::mnuPopUp,       Item::SubMenu,   u"mnuChangeSpeed",  QT_TRANSLATE_NOOP("Form1", "Change Sp&eed..."), AsBuilt},
    {bind<&Form1::mnuUse>,          &Form1::mnuPopUp,       Item::SubMenu,   u"mnuUse",          QT_TRANSLATE_NOOP("Form1", "&Use..."),          AsBuilt},
    {bind<&Form1::mnuSwitchToText>, &Form1::mnuUse,         Item::Checkable, u"mnuSwitchToText", QT_TRANSLATE_NOOP("Form1", "&Text"),            Selected},
    {bind<&Form1::mnuTextOptions>,  &Form1::mnuUse,         Item::SubMenu,   u"mnuTextOptions",  QT_TRANSLATE_NOOP("Form1", "Text &Options"),    AsBuilt},
    {bind<&Form1::mnuEditText>,     &Form1::mnuTextOptions, Item::Action,    u"mnuEditText",     QT_TRANSLATE_NOOP("Form1", "&Edit Text..."),    AsBuilt},
    {bind<&Form1::mnuSwitchToFile>, &Form1::mnuUse,         Item::Checkable, u"mnuSwitchToFile", QT_TRANSLATE_NOOP("Form1", "&File"),            AsBuilt},
    {bind<&Form1::mnuFileOptions>,  &Form1::mnuUse,         Item::SubMenu,   u"mnuFileOptions",  QT_TRANSLATE_NOOP("Form1", "File O&ptions"),    Disabled},
    {bind<&Form1::mnuFileBrowse>,   &Form1::mnuFileOptions, Item::Action,    u"mnuFileBrowse",   QT_TRANSLATE_NOOP("Form1", "&Browse..."),       AsBuilt},
    {bind<&Form1::mnuFilePreview>,  &Form1::mnuFileOptions, Item::Action,    u"mnuFilePreview",  QT_TRANSLATE_NOOP("Form1", "&Preview..."),      AsBuilt},
    {bind<&Form1::mnuClose>,        &Form1::mnuPopUp,       Item::Action,    u"mnuClose",        QT_TRANSLATE_NOOP("Form1", "&Close"),           AsBuilt},
};
// clang-format on

QFont designFont(Font font)
{
    switch (font) {
    case Font::Label:
        return LabelFont();
    case Font::Button:
        return ButtonFont();
    case Font::Platform:
        break;
    }
    return QApplication::font();
}

} // namespace

void Form1::buildControls()
{
    // First, so that assistive technology lists the banner before the controls.
    picVantrel = new GlyphRow(this);
    picVantrel->setObjectName(QStringLiteral("picVantrel"));
    picVantrel->setGeometry(TwipsRect(0, 0, CellWidth * CellRow::CellCount, RowHeight));
    // Controls of one kind, which share one font.
    std::map<std::pair<Kind, Font>, QList<QWidget *>> kinds;
    for (const ControlRow &row : Layout) {
        QWidget *control = makeControl(row, this);
        row.member(*this, control);
        // The multi-line box scrolls, so its text may grow with the desktop's font DPI.
        if (row.kind != Kind::Line && row.kind != Kind::TextBox)
            kinds[{row.kind, row.font}].append(control);
    }

    auto *sourceGroup = new QButtonGroup(this);
    for (std::size_t i = 0; i < optUse.size(); ++i)
        sourceGroup->addButton(optUse[i], int(i));
    for (const Speed &speed : Speeds)
        cboSpeed->addItem(translated(speed.listEntry));
    lblVantrelText->setBuddy(txtVantrel);
    lblVantrelSpeed->setBuddy(cboSpeed);
    lblPicPath->setBuddy(txtPicPath);
    // What a screen reader says for controls whose captions stand elsewhere or say too little.
    txtFile->setAccessibleName(tr("File"));
    txtPicPath->setAccessibleName(tr("Picture Path"));
    cmdBrowse->setAccessibleName(tr("Browse for a text file"));
    cmdBrowseP->setAccessibleName(tr("Browse for a picture folder"));

    // The tips label reaches under the text box's left border: its text wraps short of the box,
    // and the box stays on top of it.
    const int underBox = Label1->geometry().right() - txtVantrel->geometry().left() + 1;
    Label1->setContentsMargins(0, 0, qMax(0, underBox), 0);
    Label1->stackUnder(txtVantrel);

    // Last, once the captions, the list's entries and the margins are in place.
    for (const auto &[kind, controls] : kinds)
        fitCaptions(controls, designFont(kind.second));

    // Tab order follows the layout, top to bottom, left to right, except that the two source
    // options stand together: they are one stop, the checked one, and the window starts there.
    QWidget *order[] = {optUse[0], optUse[1],  txtFile,    cmdBrowse, cmdPreview, txtVantrel, cboSpeed,
                        cmdAbout,  txtPicPath, cmdBrowseP, cmdStart,  cmdStop,    cmdShrink,  cmdClose};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void Form1::buildMenu()
{
    mnuPopUp = new QMenu(tr("Pop-Up"), this);
    mnuPopUp->setObjectName(QStringLiteral("mnuPopUp"));
    for (const MenuRow &row : Menu) {
        QMenu *within = this->*row.within;
        const QString name = text(row.name);
        QAction *action = nullptr;
        if (row.item == Item::SubMenu) {
            QMenu *sub = within->addMenu(translated(row.caption));
            sub->setObjectName(name);
            action = sub->menuAction();
            row.member(*this, sub);
        } else {
            action = within->addAction(translated(row.caption));
            action->setCheckable(row.item == Item::Checkable);
            row.member(*this, action);
        }
        action->setObjectName(name);
        if (row.initially == Initially::Selected)
            action->setChecked(true);
        else if (row.initially == Initially::Disabled)
            action->setEnabled(false);
    }

    auto *speedGroup = new QActionGroup(this);
    for (std::size_t i = 0; i < Speeds.size(); ++i) {
        QAction *speed = mnuChangeSpeed->addAction(translated(Speeds[i].menuEntry));
        speed->setObjectName(QStringLiteral("mnuSpeed%1").arg(i));
        speed->setCheckable(true);
        speedGroup->addAction(speed);
        mnuSpeed[i] = speed;
    }
    mnuSpeed[DefaultSpeedIndex]->setChecked(true);

    // Not in the menu's table: a docked strip's menu alone holds it, so the menu of a strip that is
    // not docked stays as it always was.
    mnuUndock = new QAction(tr("Un&dock"), this);
    mnuUndock->setObjectName(QStringLiteral("mnuUndock"));
}
