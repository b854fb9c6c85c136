/*
 * Checks what the desktop sees of the program: the udev rule for the serial adapters, the language
 * of Qt's own dialogs and the application icon. The rule file is parsed and its ids are compared
 * with the list the serial link uses, both brought to the same vendor:product text. The dialogs
 * are built after the translations are installed, and the texts of their child widgets are
 * collected and searched for words left in Latin letters.
 */
#include "widgets/DesktopIntegration.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include "logger/usb2uart.h"

namespace {
// The USB adapters the serial link looks for on Linux (vendor:product, as sysfs spells them). The
// udev rule must give access to each.
QSet<QString> linkAdapters() {
    QSet<QString> ids;
    // Padded to four lower-case hex digits, so 0x403 becomes 0403 and matches the spelling in the
    // rule file.
    for (const AdapterLookup::UsbId &id : AdapterLookup::knownAdapters())
        ids << QStringLiteral("%1:%2")
                   .arg(id.vendor, 4, 16, QLatin1Char('0'))
                   .arg(id.product, 4, 16, QLatin1Char('0'));
    return ids;
}

// The texts of a dialog's buttons and labels: what the user reads.
QStringList shown(QWidget *dialog) {
    QStringList texts;
    // The search goes through all levels of children and includes hidden widgets.
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
        texts << b->text().remove('&');
    for (QLabel *l : dialog->findChildren<QLabel *>())
        texts << l->text().remove('&');
    // Buttons with only an icon have no text and would say nothing about the language.
    texts.removeAll(QString());
    return texts;
}

// Those of them that hold words but no Chinese character (an abbreviation such as "PDF" may stand
// inside a Chinese text).
QStringList untranslated(const QStringList &texts) {
    // Two Latin letters in a row count as a word, so a shortcut letter left from "(&C)" or a size
    // such as "A4" passes, while "PDF" standing alone is reported.
    QStringList out;
    for (const QString &t : texts)
        if (t.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}"))) &&
            !t.contains(QRegularExpression(QStringLiteral("\\p{Han}"))))
            out << t;
    return out;
}
} // namespace

TEST(Desktop, SerialRuleGivesTheSeatEveryAdapterTheLinkLooksFor) {
    QFile f(QStringLiteral(TAMSEL_UDEV_RULE));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // uaccess is turned into an access list by 73-seat-late.rules: the rule must come before it.
    EXPECT_LT(QFileInfo(f.fileName()).fileName().left(2).toInt(), 73);
    const QString rules = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(rules.contains(QRegularExpression(
        QString::fromLatin1(R"re(^SUBSYSTEM!="tty", GOTO="\w+"$)re"), QRegularExpression::MultilineOption)));
    // Only lines that fit the whole pattern count, with vendor, product and uaccess in this order;
    // MultilineOption lets ^ and $ match at each line.
    QSet<QString> granted;
    const QRegularExpression line(
        QString::fromLatin1(
            R"re(^ATTRS\{idVendor\}=="([0-9a-f]{4})", ATTRS\{idProduct\}=="([0-9a-f]{4})", TAG\+="uaccess"$)re"),
        QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(rules); it.hasNext();) {
        const auto m = it.next();
        granted.insert(m.captured(1) + ':' + m.captured(2));
    }
    // Equal sets, so an adapter missing from the rule fails, and so does one the link does not
    // look for.
    EXPECT_EQ(granted, linkAdapters());
}

TEST(Desktop, QtDialogsSpeakChinese) {
    auto &app = *static_cast<QApplication *>(QCoreApplication::instance());
    // Comes before the dialogs are made, as widgets take their texts when they are built.
    ASSERT_TRUE(installQtTranslations(app, QStringLiteral("zh_CN")));

    QFileDialog save;
    // A native dialog would have no Qt child widgets whose texts could be read.
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    QFileDialog open;
    open.setOption(QFileDialog::DontUseNativeDialog);
    open.setAcceptMode(QFileDialog::AcceptOpen);
    // Declared before the print dialog, which uses it and so must be destroyed first.
    QPrinter printer;
    QPrintDialog print(&printer);
    print.show();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("t"), QStringLiteral("m"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    for (QWidget *dialog : std::initializer_list<QWidget *>{&save, &open, &print, &box}) {
        const QStringList texts = shown(dialog);
        // Some Chinese must be there; without this a dialog with no texts at all would pass the
        // next check.
        EXPECT_FALSE(texts.filter(QRegularExpression(QStringLiteral("\\p{Han}"))).isEmpty())
            << dialog->metaObject()->className();
        // Joined into one string, so a failure prints the texts left untranslated.
        EXPECT_EQ(untranslated(texts).join(" | ").toStdString(), "") << dialog->metaObject()->className();
    }
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
}

TEST(Desktop, ApplicationIconIsDrawnAtEverySize) {
    const QIcon icon = applicationIcon();
    for (int size : {16, 32, 48, 256}) {
        const QImage img = icon.pixmap(size, size).toImage();
        // QIcon may return a smaller pixmap than asked for, so this catches a size the icon cannot
        // fill.
        ASSERT_EQ(img.size(), QSize(size, size));
        // The middle pixel must not be fully transparent, which an empty picture would be.
        EXPECT_NE(img.pixelColor(size / 2, size / 2).alpha(), 0) << size;
    }
}

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
