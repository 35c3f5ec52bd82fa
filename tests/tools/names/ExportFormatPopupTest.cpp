/*
 * Works the name popup through its own field and buttons, then reads the dialog's result, its
 * message label and the queue of message boxes. The first test takes the field's validator away,
 * so that the checks made on OK have to catch a bad name. The second keeps the validator and looks
 * at what it lets into the field. Both run on a library to which a playlist and a folder were
 * added at "#", the names the refusals for a taken name are about.
 */
#include "tools/names/ExportFormatPopup.h"

#include "NameTestSupport.h"
#include "dbase/InternalPlaylist.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace dj::dbase;
using quvara::test::takeQueuedBoxes;

namespace {

class ExportFormatPopupTest : public quvara::test::NameDialogFixture
{
protected:
    void SetUp() override
    {
        NameDialogFixture::SetUp();
        // The two records differ in kind and name, so a refusal also shows which kind of record
        // was matched.
        db()->addPlaylist("#", InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", "Warmup", QString()), false);
        db()->addPlaylist("#", InternalPlaylistPtr::create(PLAYLIST_TYPE_FOLDER, "#", "Crates", QString()), false);
    }
};

TEST_F(ExportFormatPopupTest, RefusalsKeepThePopupOpenAndSayWhyInIt)
{
    struct Case
    {
        // Cast to the popup's enum. Type 0 meets the playlist check and 1 the folder check, while
        // 2 and 3 are accepted with a name that is in use.
        int type;
        QString given; // a text the field's validator never saw
        QString typed;
        QString refusal; // empty: accepted
    };
    const Case cases[] = {
        {0, "", "", "Enter a valid file name first!"},
        {1, "", "", "Enter a valid file name first!"},
        {0, "", "Warmup", "A playlist with this name already exists!"},
        {1, "", "Crates", "A folder with this name already exists!"},
        {0, "   ", "", "Enter a valid file name first!"},
        {0, QString(129, QChar(u'n')), "", "A name may hold at most 128 characters."},
        {1, "a/b", "", "A name may not hold \"/\" or \"\\\"."},
        {0, "a\\b", "", "A name may not hold \"/\" or \"\\\"."},
        // Names compare exactly; streaming names are never refused for being in use.
        {0, "", "warmup", ""},
        {3, "", "Warmup", ""},
        {2, "", "Crates", ""},
        {1, "", "New", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("type %1, '%2%3'").arg(c.type).arg(c.given, c.typed).toStdString());
        ExportFormatPopup popup(nullptr, ENUM_ExportFormatPopupType(c.type), "#", QString());
        // A caller's text past the field's own rules, as a pasted or stored name can be.
        popup.lineEdit()->setValidator(nullptr);
        popup.lineEdit()->setText(c.given);
        // The spy has to exist before the click, as it counts just the signals sent after it was
        // made.
        QSignalSpy finished(&popup, &QDialog::finished);
        popup.show();
        // Keys go in at the cursor, which setText left at the end, so the field holds given
        // followed by typed. At least one of the two is empty in each case.
        QTest::keyClicks(popup.lineEdit(), c.typed);
        QTest::mouseClick(popup.okButton(), Qt::LeftButton);
        const bool accepted = c.refusal.isEmpty();
        EXPECT_EQ(popup.enteredName, c.given + c.typed);
        EXPECT_EQ(finished.count(), accepted ? 1 : 0);
        // A QDialog's result starts as Rejected, so a popup that is still open reports it too. The
        // count of finished signals is what tells an open popup from a closed one.
        EXPECT_EQ(popup.result(), accepted ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(popup.isVisible(), !accepted);
        EXPECT_EQ(popup.lineEdit()->text(), c.given + c.typed); // what was typed stays
        EXPECT_EQ(popup.messageLabel()->isVisible(), !accepted);
        if (!accepted) {
            EXPECT_EQ(popup.messageLabel()->text(), c.refusal);
        }
        EXPECT_TRUE(takeQueuedBoxes().isEmpty()) << "nothing waits for the popup to close";
    }
}

TEST_F(ExportFormatPopupTest, TheFieldDropsWhatANameMayNotHoldAndCancelRejects)
{
    ExportFormatPopup popup(nullptr, ExportFormatPlaylist, "#/Crates", QString());
    EXPECT_EQ(popup.windowTitle(), "Name");
    // The field says what it asks for.
    const auto labels = popup.findChildren<QLabel*>();
    ASSERT_TRUE(std::any_of(labels.cbegin(), labels.cend(),
        [&](const QLabel* l) { return l->text() == "Name:" && l->buddy() == popup.lineEdit(); }));
    EXPECT_TRUE(popup.okButton()->isDefault());
    popup.show();
    // The validator works on each key: of 14 typed characters the dots, slashes and colon go, and
    // 8 stay. The space is kept here because it is not the first character.
    QTest::keyClicks(popup.lineEdit(), "../a/b:c.d -_9");
    EXPECT_EQ(popup.lineEdit()->text(), "abcd -_9");
    popup.lineEdit()->clear();
    QTest::keyClicks(popup.lineEdit(), " lead");
    EXPECT_EQ(popup.lineEdit()->text(), "lead");
    // Pasted text: letters of any script stay, the rest vanishes, 128 characters at most.
    popup.lineEdit()->clear();
    // Inserted as one block, unlike typed keys. Five of the first seven characters stay, and with
    // 140 more that makes 145, cut to 128.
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
