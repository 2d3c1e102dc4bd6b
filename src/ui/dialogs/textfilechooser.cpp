#include "ui/dialogs/textfilechooser.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

namespace {

// Text files are named *.TXT in any mix of cases. The Windows and macOS dialogs compare extensions
// ignoring case; GTK's dialog and the desktop portals match a pattern exactly as written, so
// elsewhere each letter is spelt in both cases. Qt's own dialog accepts either form.
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
constexpr QStringView TextFileFilter = u"Text Files (*.TXT)";
#else
constexpr QStringView TextFileFilter = u"Text Files (*.[Tt][Xx][Tt])";
#endif

} // namespace

TextFileChooser::~TextFileChooser() = default;

std::optional<QString> DialogTextFileChooser::chooseTextFile(QWidget *owner)
{
    QFileDialog dialog(owner, QStringLiteral("Select Vantrel Text"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(TextFileFilter.toString());
    dialog.setDefaultSuffix(QStringLiteral("TXT"));
    // Show the filter as "Text Files" only: the spelt-out pattern is for the matcher, not the user.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.size() != 1 || files.front().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(files.front());
}
