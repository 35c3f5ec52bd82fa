#include "app/WidgetDump.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDialog>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The window number the dump gives the widget named `name`; nullopt when it is not listed.
std::optional<int> windowOf(const QString& name)
{
    const QJsonObject document = QJsonDocument::fromJson(dj::main::WidgetDump::snapshot(1)).object();
    for (const QJsonValue& value : document.value("widgets").toArray())
        if (value.toObject().value("name").toString() == name)
            return value.toObject().value("window").toInt();
    return std::nullopt;
}

// A journey tells a dialog's widgets from the main window's by their window number, dump
// after dump: a tooltip or a popup coming and going (and with it the toolkit's unordered list
// of windows) must not renumber a window that stays.
TEST(WidgetDumpTest, AWindowKeepsItsNumberWhileOthersComeAndGo)
{
    QPushButton dialog(QStringLiteral("Export"));
    dialog.setObjectName(QStringLiteral("exportButton"));
    dialog.show();
    const std::optional<int> first = windowOf(QStringLiteral("exportButton"));
    ASSERT_TRUE(first.has_value()) << "the dump does not list the shown window";

    std::vector<std::unique_ptr<QPushButton>> others;
    for (int round = 0; round < 40; ++round) {
        auto other = std::make_unique<QPushButton>(QStringLiteral("other"));
        other->setObjectName(QStringLiteral("other%1").arg(round));
        other->show();
        others.push_back(std::move(other));
        if (round % 3 == 2)
            others[size_t(round / 2)]->hide();
        EXPECT_EQ(windowOf(QStringLiteral("exportButton")), first) << "after " << round + 1 << " other windows";
        const std::optional<int> newest = windowOf(QStringLiteral("other%1").arg(round));
        ASSERT_TRUE(newest.has_value());
        EXPECT_NE(*newest, *first) << "two windows share a number";
    }
}

// A dialog whose parent lies in the main window is a window of its own: its widgets are
// listed once, under its number, so a journey that finds its Ok by name finds the dialog's
// window with it (and no second copy under the main window's number).
TEST(WidgetDumpTest, ADialogInsideAWindowIsListedOnceUnderItsOwnNumber)
{
    QWidget main;
    main.setObjectName(QStringLiteral("mainWidget"));
    auto* panel = new QWidget(&main);
    main.show();
    QDialog dialog(panel);
    auto* ok = new QPushButton(QStringLiteral("Ok"), &dialog);
    ok->setObjectName(QStringLiteral("dialogOk"));
    dialog.show();

    const QJsonObject document = QJsonDocument::fromJson(dj::main::WidgetDump::snapshot(1)).object();
    std::vector<int> windows;
    for (const QJsonValue& value : document.value("widgets").toArray())
        if (value.toObject().value("name").toString() == QLatin1String("dialogOk"))
            windows.push_back(value.toObject().value("window").toInt());
    ASSERT_EQ(windows.size(), 1u) << "the dialog's button is listed " << windows.size() << " times";
    EXPECT_NE(windows.front(), windowOf(QStringLiteral("mainWidget")).value_or(-1));
}

} // namespace
