#include "browser/BrowserPrompts.h"

#include "core/MessageBoxProvider.h"
#include "core/global_settings.h"
#include "platform/system/FileManagerReveal.h"
#include "view/skin/SkinPrompt.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace dj::view {

namespace {

BrowserPrompts realPrompts()
{
    BrowserPrompts prompts;
    prompts.chooseFolder = [](const QString& caption, const QString& start) {
        return QFileDialog::getExistingDirectory(
            nullptr, caption, start, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    };
    prompts.askText = [](const QString& title, const QString& label, QString& text) {
        bool ok = false;
        const QString answer = QInputDialog::getText(
            MessageBoxProvider::instance().parent(), title, label, QLineEdit::Normal, text, &ok);
        if (ok)
            text = answer;
        return ok;
    };
    prompts.confirm = [](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No,
            MessageBoxProvider::instance().parent());
        return SkinPrompt::instance().execMessageBox(box) == box.button(QMessageBox::Yes);
    };
    prompts.inform = [](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, MessageBoxProvider::instance().parent());
        SkinPrompt::instance().execMessageBox(box);
    };
    prompts.reveal = [](const QString& path) { quvara::system::revealInFileManager(path); };
    return prompts;
}

} // namespace

BrowserPrompts& BrowserPrompts::instance()
{
    static BrowserPrompts prompts = realPrompts();
    return prompts;
}

void BrowserPrompts::reset()
{
    instance() = realPrompts();
}

} // namespace dj::view
