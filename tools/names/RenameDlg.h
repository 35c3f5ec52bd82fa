#pragma once

// The rename question: a track's file on disk (track mode) or a new name for a playlist,
// playlist folder or favourite folder (name mode). A refused name leaves the dialog open.
// exec()'s result means nothing: callers read GetRenameSucceded() or newName.
#include "dbase/InternalPlaylist.h"
#include "dbase/Track.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class RenameDlg : public QDialog
{
    Q_OBJECT

public:
    // Track mode when track is set; name mode without a record otherwise.
    RenameDlg(dj::dbase::TrackPtr track, QWidget* parent, const QString& title, const QString& initialText);
    // Name mode for a playlist or folder record, starting from its name.
    RenameDlg(dj::dbase::InternalPlaylistPtr playlist, const QString& title);

    bool GetRenameSucceded() const { return m_renameSucceeded; }

    // The accepted name in name mode; empty until a successful OK.
    QString newName;

    QLineEdit* lineEdit() const { return m_edit; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* messageLabel() const { return m_message; }

public slots:
    void accept() override;
    void reject() override;

private:
    void initView(const QString& title);
    void acceptTrack();
    void acceptName();

    QString oldName;
    dj::dbase::InternalPlaylistPtr m_playlist;
    dj::dbase::TrackPtr m_track;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_message = nullptr;
    bool m_renameSucceeded = false;
};
