// SPDX-License-Identifier: MIT
#include "support/formfixture.h"
#include "support/translation.h"
#include "ui/dialogs/frmedittext.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>

// The shipped translations: complete, with access keys that stay unique in every window and menu,
// and with Qt's own texts (the file dialog, the message box's buttons) in the same language.
class TestTranslations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void everyTextIsTranslated();
    void accessKeysStayUnique_data();
    void accessKeysStayUnique();
    void qtTextsFollowTheLanguage();

private:
    QTemporaryDir m_settingsDir;
};

namespace {

// The access key of each caption that has one; an item of the form "&&" is no access key.
QStringList accessKeys(const QStringList &captions)
{
    QStringList keys;
    for (const QString &caption : captions) {
        const QKeySequence key = QKeySequence::mnemonic(caption);
        if (!key.isEmpty())
            keys.append(key.toString());
    }
    return keys;
}

// The access keys given to more than one caption, but those in allowed.
QStringList duplicates(QStringList keys, const QStringList &allowed = {})
{
    QStringList twice;
    keys.sort(Qt::CaseInsensitive);
    for (qsizetype i = 1; i < keys.size(); ++i) {
        if (keys[i].compare(keys[i - 1], Qt::CaseInsensitive) == 0 && !allowed.contains(keys[i]) &&
            !twice.contains(keys[i]))
            twice.append(keys[i]);
    }
    return twice;
}

// The captions of the controls in window that take an access key.
QStringList controlCaptions(const QWidget &window)
{
    QStringList captions;
    for (const QAbstractButton *button : window.findChildren<QAbstractButton *>())
        captions.append(button->text());
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (label->buddy())
            captions.append(label->text());
    }
    return captions;
}

} // namespace

void TestTranslations::initTestCase()
{
    isolateSettings(m_settingsDir);
}

void TestTranslations::everyTextIsTranslated()
{
    QFile ts(QStringLiteral(VANTREL_TRANSLATIONS_DIR "/vantrel_de.ts"));
    QVERIFY(ts.open(QIODevice::ReadOnly));
    const QByteArray content = ts.readAll();
    QVERIFY(content.contains("<message>"));
    QVERIFY2(!content.contains("type=\"unfinished\""), "a text waits for its translation");
    QVERIFY2(!content.contains("type=\"vanished\"") && !content.contains("type=\"obsolete\""),
             "a translation whose source text is gone");

    // And the window shows them: no caption of the main window is left in English where German
    // differs.
    const ScopedTranslation german(QStringLiteral("de"));
    QVERIFY(german.catalogues() > 0);
    FormFixture f;
    QVERIFY(f.load());
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Vantrel - Angehalten"));
    QCOMPARE(f.form->cmdClose->text(), QStringLiteral("S&chließen"));
    QCOMPARE(f.form->cboSpeed->currentText(), QStringLiteral("3  Standard"));
    QCOMPARE(f.form->mnuStartStop->text(), QStringLiteral("Vantrel &starten"));
}

void TestTranslations::accessKeysStayUnique_data()
{
    QTest::addColumn<QString>("language");
    // Keys the window's design gives twice, which Alt then moves between: Preview and Stop.
    QTest::addColumn<QStringList>("shared");
    QTest::newRow("English") << "en" << QStringList{QStringLiteral("Alt+P")};
    QTest::newRow("German") << "de" << QStringList();
}

void TestTranslations::accessKeysStayUnique()
{
    QFETCH(QString, language);
    QFETCH(QStringList, shared);
    const ScopedTranslation translation(language);
    QVERIFY(translation.ok());
    FormFixture f;
    QVERIFY(f.load());

    const QStringList windowKeys = accessKeys(controlCaptions(*f.form));
    QVERIFY(windowKeys.size() >= 12);
    QCOMPARE(duplicates(windowKeys, shared), QStringList());

    // The menu of a docked strip, which holds every item of the others and Undock.
    f.form->setPlacement(
        Form1::Placement::docked(WindowGeometry::Edge::Bottom, WindowGeometry::Place::Centre, nullptr));
    QVERIFY(f.form->mnuPopUp->actions().contains(f.form->mnuUndock));
    QList<QMenu *> menus{f.form->mnuPopUp};
    while (!menus.isEmpty()) {
        const QMenu *menu = menus.takeFirst();
        QStringList captions;
        for (QAction *action : menu->actions()) {
            captions.append(action->text());
            if (action->menu())
                menus.append(action->menu());
        }
        const QStringList keys = accessKeys(captions);
        QCOMPARE(keys.size(), captions.size());
        QVERIFY2(duplicates(keys).isEmpty(),
                 qPrintable(menu->objectName() + u' ' + duplicates(keys).join(u' ')));
    }

    frmEditText dialog(f.form.get());
    const QStringList dialogKeys = accessKeys(controlCaptions(dialog));
    QCOMPARE(dialogKeys.size(), 4);
    QCOMPARE(duplicates(dialogKeys), QStringList());
}

void TestTranslations::qtTextsFollowTheLanguage()
{
    const QString qtCatalogues = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(qtCatalogues + QStringLiteral("/qtbase_de.qm")))
        QSKIP("Qt's German translations are not installed (qt6-translations-l10n)");
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    const ScopedTranslation german(QStringLiteral("de"));
    QCOMPARE(german.catalogues(), 2);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Suchen in:"));
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
