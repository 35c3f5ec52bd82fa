#pragma once

// The smart-playlist editor comes with the track tools, which register a maker here. Until
// one is registered "Add Smart Playlist" stays disabled and editing a smart playlist does
// nothing.
#include "dbase/InternalPlaylist.h"

#include <QDialog>
#include <functional>

namespace dj::view {

class SmartPlaylistEditor : public QDialog
{
    Q_OBJECT

public:
    using QDialog::QDialog;

    // The record as the user left it; read once the dialog was accepted.
    virtual dj::dbase::InternalPlaylistPtr getSmartPlaylist() const = 0;

    // path: the parent folder of a new list, or the full path of the list being edited.
    using Maker = std::function<SmartPlaylistEditor*(const QString& path, bool editing, QWidget* parent)>;
    // The maker in force; empty until the tools register.
    static Maker& maker();

signals:
    // Repaints the editor's skinned buttons in step with the panel.
    void vsyncUpdate();
};

} // namespace dj::view
