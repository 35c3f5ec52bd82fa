#include "tools/names/ExportFormatPopup.h"

#include "NameTestSupport.h"
#include "dbase/InternalPlaylist.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace dj::dbase;
using quvara::test::QueuedBox;
using quvara::test::takeQueuedBoxes;

namespace {

class ExportFormatPopupTest : public quvara::test::NameDialogFixture
{
protected:
    void SetUp() override
    {
        NameDialogFixture::SetUp();
        db()->addPlaylist("#", InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", "Warmup", QString()), false);
        db()->addPlaylist("#", InternalPlaylistPtr::create(PLAYLIST_TYPE_FOLDER, "#", "Crates", QString()), false);
    }
};

TEST_F(ExportFormatPopupTest, RefusalsKeepThePopupOpenAndGoToTheQueueOnce)
{
    struct Case
    {
        int type;
        QString typed;
        bool accepted;
        QList<QueuedBox> boxes;
    };
    const Case cases[] = {
        {0, "", false, {{"Export 0", "Enter a valid file name first!"}}},
        {1, "", false, {{"Export 1", "Enter a valid file name first!"}}},
        {0, "Warmup", false, {{"", "A playlist with this name already exists!"}}},
        {1, "Crates", false, {{"", "A folder with this name already exists!"}}},
        // Names compare exactly; streaming names are never refused for being in use.
        {0, "warmup", true, {}},
        {3, "Warmup", true, {}},
        {2, "Crates", true, {}},
        {1, "New", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("type %1, '%2'").arg(c.type).arg(c.typed).toStdString());
        ExportFormatPopup popup(nullptr, ENUM_ExportFormatPopupType(c.type), "#", QString());
        QSignalSpy finished(&popup, &QDialog::finished);
        popup.show();
        QTest::keyClicks(popup.lineEdit(), c.typed);
        QTest::mouseClick(popup.okButton(), Qt::LeftButton);
        EXPECT_EQ(popup.enteredName, c.typed);
        EXPECT_EQ(finished.count(), c.accepted ? 1 : 0);
        EXPECT_EQ(popup.result(), c.accepted ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(popup.isVisible(), !c.accepted);
        EXPECT_EQ(popup.lineEdit()->text(), c.typed); // what was typed stays
        EXPECT_EQ(takeQueuedBoxes(), c.boxes);
    }
}

TEST_F(ExportFormatPopupTest, TheFieldDropsWhatANameMayNotHoldAndCancelRejects)
{
    ExportFormatPopup popup(nullptr, ExportFormatPlaylist, "#/Crates", QString());
    EXPECT_EQ(popup.windowTitle(), "Name");
    EXPECT_TRUE(popup.okButton()->isDefault());
    popup.show();
    QTest::keyClicks(popup.lineEdit(), "../a/b:c.d -_9");
    EXPECT_EQ(popup.lineEdit()->text(), "abcd -_9");
    popup.lineEdit()->clear();
    QTest::keyClicks(popup.lineEdit(), " lead");
    EXPECT_EQ(popup.lineEdit()->text(), "lead");
    // Pasted text: letters of any script stay, the rest vanishes, 128 characters at most.
    popup.lineEdit()->clear();
    popup.lineEdit()->insert(QString::fromUtf8("Ünï/日本:") + QString(140, QChar(u'ß')));
    EXPECT_EQ(popup.lineEdit()->text().left(5), QString::fromUtf8("Ünï日本"));
    EXPECT_EQ(popup.lineEdit()->text().size(), 128);

    QSignalSpy rejected(&popup, &QDialog::rejected);
    QTest::mouseClick(popup.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(popup.result(), QDialog::Rejected);
    EXPECT_TRUE(takeQueuedBoxes().isEmpty());
}

} // namespace
