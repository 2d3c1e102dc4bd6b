// SPDX-License-Identifier: MIT
#include "ui/dialogs/frmpicpath.h"

#include "banner/glyphname.h"
#include "settings/settings.h"
#include "ui/classic/captionfit.h"
#include "ui/classic/classicfont.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>

#include <utility>

namespace {

// The client area: the classic dialog's, with room below the folder list for what it says of the
// folder.
constexpr int ClientWidth = 6036;
constexpr int ClientHeight = 3852;

struct GlyphCount
{
    bool blank = false;
    int files = 0;
};

// The glyph files among a folder's files: the named ones and those named by a code point
// ("U+00E9.bmp").
GlyphCount countGlyphs(const QStringList &fileNames)
{
    static const QSet<QString> named = [] {
        const QStringList names = GlyphFileNames();
        return QSet<QString>(names.begin(), names.end());
    }();
    static const QRegularExpression codePoint(QStringLiteral("^U\\+[0-9A-F]{4,6}\\.bmp$"));
    GlyphCount count;
    for (const QString &name : fileNames) {
        if (named.contains(name) || codePoint.match(name).hasMatch()) {
            ++count.files;
            count.blank = count.blank || name == BlankGlyph;
        }
    }
    return count;
}

} // namespace

frmPicPath::frmPicPath(TakeFolder takeFolder, Settings &settings, QWidget *owner)
    : ClassicDialog(owner, ClientWidth, ClientHeight)
    , Dir1(new DirListBox(this))
    , cmdOK(new QPushButton(tr("&OK"), this))
    , cmdCancel(new QPushButton(tr("&Cancel"), this))
    , cmdGlyphSet(new QPushButton(tr("&Glyph Set"), this))
    , lblFolder(new QLabel(this))
    , m_takeFolder(std::move(takeFolder))
    , m_settings(settings)
{
    setWindowTitle(tr("Select Picture Folder"));

    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setGeometry(TwipsRect(0, 0, 4572, 3096));

    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(TwipsRect(4680, 120, 1215, 375));
    cmdOK->setDefault(true);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(TwipsRect(4680, 600, 1215, 375));
    cmdGlyphSet->setObjectName(QStringLiteral("cmdGlyphSet"));
    cmdGlyphSet->setGeometry(TwipsRect(4680, 1080, 1215, 375));
    // Whatever the font DPI, the captions fit the fixed layout.
    fitCaptions({cmdOK, cmdCancel, cmdGlyphSet}, ButtonFont());
    if (const std::optional<QString> set = installedGlyphSet()) {
        cmdGlyphSet->setToolTip(QDir::toNativeSeparators(*set));
        connect(cmdGlyphSet, &QPushButton::clicked, this, [this, set = *set] { Dir1->setPath(set); });
    } else {
        cmdGlyphSet->hide();
    }

    lblFolder->setObjectName(QStringLiteral("lblFolder"));
    lblFolder->setGeometry(TwipsRect(60, 3132, 5916, 660));
    lblFolder->setFont(DesignFont(QApplication::font()));
    lblFolder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblFolder->setWordWrap(true);
    describeFolder();

    connect(cmdOK, &QPushButton::clicked, this, &frmPicPath::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmPicPath::cmdCancel_Click);
    connect(Dir1, &DirListBox::pathChanged, this, &frmPicPath::describeFolder);
    Dir1->setFocus();
}

void frmPicPath::setReason(const QString &reason)
{
    m_reason = reason;
    describeFolder();
}

std::optional<QString> frmPicPath::installedGlyphSet()
{
    // Beside the program: bin/../share, for the installed package and the build folder alike.
    const QString set = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                        QStringLiteral("/../share/vantrel/glyphs/led-amber"));
    if (QFileInfo(QDir(set).filePath(BlankGlyph.toString())).isFile())
        return set;
    return std::nullopt;
}

void frmPicPath::describeFolder()
{
    // The folder list has just read the folder; reading it again would double the wait on a large
    // one.
    const GlyphCount count = countGlyphs(Dir1->fileNames());
    m_hasBlankGlyph = count.blank;
    QString said;
    if (count.blank)
        said = tr("Glyph files here: %1, space.bmp among them.").arg(count.files);
    else if (count.files > 0)
        said = tr("Glyph files here: %1, but no space.bmp: the banner could not start from this folder.")
                   .arg(count.files);
    else
        said = tr("No glyph files here: the banner could not start from this folder.");
    lblFolder->setText(m_reason.isEmpty() ? said : m_reason + u'\n' + said);
}

void frmPicPath::cmdOK_Click()
{
    // Asked once, at the moment it matters; No leaves the chooser open on the folder.
    if (!m_hasBlankGlyph &&
        QMessageBox::question(
            this, windowTitle(),
            tr("This folder holds no space.bmp, the blank glyph, so the banner could not start "
               "from it. Use it all the same?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    const QString value = Settings::folderValue(Dir1->path());
    m_takeFolder(value);
    // When the store cannot be written, the folder still serves for this run; the user is told, or
    // the next start would ask again with no word why.
    if (!m_settings.setPicPath(value))
        QMessageBox::warning(
            this, windowTitle(),
            tr("The picture folder could not be saved, so it is used only until Vantrel closes."));
    accept();
}

void frmPicPath::cmdCancel_Click()
{
    reject();
}
