// SPDX-License-Identifier: MIT
#pragma once

#include <QListWidget>
#include <QString>

// The classic folder list: the chain of folders from the root down to the open folder, each one
// step further in, then the open folder's sub-folders one step further still. A double-click or
// Enter opens a folder; a single click only highlights it, so the open folder and the highlighted
// one can differ.
class DirListBox : public QListWidget
{
    Q_OBJECT

public:
    enum Role {
        // The folder's absolute path, with "/" separators.
        PathRole = Qt::UserRole,
        // How many steps the entry is indented.
        LevelRole,
        // True for the root, the open folder and the folders between them.
        OpenRole,
    };

    // Opens at the program's current working folder.
    explicit DirListBox(QWidget *parent = nullptr);

    // The open folder, absolute, with "/" separators.
    QString path() const { return m_path; }
    // Opens `folder`; a path that is not an existing folder is ignored.
    void setPath(const QString &folder);
    // The names of the open folder's files, in no order, as the list last read the folder: one pass
    // over a folder of tens of thousands of glyph files serves the list and whoever describes it.
    const QStringList &fileNames() const { return m_fileNames; }

Q_SIGNALS:
    void pathChanged(const QString &path);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void openFolder(const QString &folder);
    void fill();
    void addEntry(const QString &folder, const QString &label, int level, bool open);
    void scrollToOpenFolder();

    QString m_path;
    QStringList m_fileNames;
    // Where the list scrolls to depends on its height, known once it is shown.
    bool m_scrollPending = false;
};
