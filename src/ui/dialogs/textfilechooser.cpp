// SPDX-License-Identifier: MIT
#include "ui/dialogs/textfilechooser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace {

// Text files are named *.TXT in any mix of cases. The Windows and macOS dialogs compare extensions
// ignoring case; GTK's dialog and the desktop portals match a pattern exactly as written, so
// elsewhere each letter is spelt in both cases. Qt's own dialog accepts either form.
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
constexpr QStringView TextFilePattern = u"*.TXT";
#else
constexpr QStringView TextFilePattern = u"*.[Tt][Xx][Tt]";
#endif

// The suffix to add to the one name in typed: none when the name exists as typed; otherwise the
// default suffix, in the spelling of a file on disk that differs from it only in case if there is
// one. Qt adds no suffix to a name with a dot, so neither is one looked for.
QString suffixFor(const QStringList &typed, const QString &defaultSuffix)
{
    if (typed.size() != 1 || defaultSuffix.isEmpty())
        return defaultSuffix;
    const QFileInfo name(typed.front());
    if (name.exists())
        return QString();
    if (name.fileName().contains(u'.') || name.dir().exists(name.fileName() + u'.' + defaultSuffix))
        return defaultSuffix;
    const QString stem = name.fileName() + u'.';
    const QStringList entries = name.dir().entryList(QDir::Files | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.startsWith(stem) &&
            QStringView(entry).sliced(stem.size()).compare(defaultSuffix, Qt::CaseInsensitive) == 0)
            return entry.sliced(stem.size());
    }
    return defaultSuffix;
}

// Qt's dialog adds the default suffix to a typed name without a dot before it looks on disk, so
// it refuses a file that exists as typed but has no suffix, and on a case-sensitive file system
// it refuses "notes" for notes.txt. This one settles the suffix against the disk first.
class TextFileDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QString suffix = defaultSuffix();
        setDefaultSuffix(QString());
        const QStringList typed = selectedFiles();
        setDefaultSuffix(suffixFor(typed, suffix));
        QFileDialog::accept();
        setDefaultSuffix(suffix);
    }
};

} // namespace

TextFileChooser::~TextFileChooser() = default;

std::optional<QString> DialogTextFileChooser::chooseTextFile(QWidget *owner)
{
    TextFileDialog dialog(owner, QCoreApplication::translate("TextFileChooser", "Select Vantrel Text"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    //: The name of the file dialog's filter; %1 is the pattern it matches.
    dialog.setNameFilter(
        QCoreApplication::translate("TextFileChooser", "Text Files (%1)").arg(TextFilePattern));
    dialog.setDefaultSuffix(QStringLiteral("TXT"));
    // Show the filter as "Text Files" only: the spelt-out pattern is for the matcher, not the user.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);

    // The file as accepted: asked afterwards, the dialog would add the suffix to it again.
    QStringList files;
    QObject::connect(&dialog, &QFileDialog::filesSelected, &dialog,
                     [&files](const QStringList &selected) { files = selected; });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    if (files.size() != 1 || files.front().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(files.front());
}
