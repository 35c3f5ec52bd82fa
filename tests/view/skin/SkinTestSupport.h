#pragma once

// Shared helpers of the skin tests: a prompt that answers at once, and renders of a widget
// into an image at a fixed device-pixel ratio.
#include "core/MetaTypes.h"
#include "support/Gallery.h"
#include "core/global_settings.h"
#include "view/skin/SkinPrompt.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace skintest {

// Registers the value types and puts the appearance and learn flags back after each test.
class SkinTest : public ::testing::Test
{
protected:
    void SetUp() override { dj::registerCoreMetaTypes(); }
    void TearDown() override
    {
        dj::global_settings.lightTheme = false;
        dj::global_settings.alternatePalette = true;
        dj::global_settings.learnMode = 0;
    }
};

class ScriptedPrompt : public dj::view::SkinPrompt
{
public:
    ScriptedPrompt() { install(this); }
    ~ScriptedPrompt() override { install(nullptr); }

    QAction* execMenu(QMenu& menu, const QPoint&) override
    {
        ++menus;
        menuTexts.clear();
        for (QAction* action : menu.actions())
            menuTexts << action->text();
        for (QAction* action : menu.actions())
            if (action->text() == menuChoice)
                return action;
        return nullptr;
    }
    QAbstractButton* execMessageBox(QMessageBox& box) override
    {
        ++boxes;
        lastText = box.text();
        for (QAbstractButton* button : box.buttons())
            if (box.buttonRole(button) == boxRole)
                return button;
        return nullptr;
    }
    int execDialog(QDialog& dialog) override
    {
        ++dialogs;
        return onDialog ? onDialog(dialog) : QDialog::Accepted;
    }
    QString getSaveFileName(QWidget*, const QString& title, const QString& proposal, const QString&) override
    {
        lastTitle = title;
        lastProposal = proposal;
        return fileAnswer;
    }
    QString getOpenFileName(QWidget*, const QString& title, const QString&, const QString&) override
    {
        lastTitle = title;
        return fileAnswer;
    }

    QMessageBox::ButtonRole boxRole = QMessageBox::AcceptRole;
    QString menuChoice;
    QString fileAnswer;
    std::function<int(QDialog&)> onDialog;
    int dialogs = 0;
    int menus = 0;
    int boxes = 0;
    QString lastText;
    QString lastTitle;
    QString lastProposal;
    QStringList menuTexts;
};

// The widget rendered into an image of its size times the ratio.
inline QImage render(QWidget& widget, qreal ratio)
{
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    quvara::test::saveRenderToGallery(image);
    return image;
}

// Colour of the image at a point given in widget (logical) coordinates.
inline QColor pixelAt(const QImage& image, int x, int y)
{
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(x * ratio), int(y * ratio));
}

} // namespace skintest
