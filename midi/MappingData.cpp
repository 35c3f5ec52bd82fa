/*
 * Moves one controller's mapping between three places: a mapping file, the MappingData record that
 * is being edited, and the shared controller lists in global_settings. Loading and saving go
 * through a temporary MidiDeviceMapping and copy field by field, so a new field has to be added to
 * both. Publishing is a separate step; neither loading nor saving touches the shared lists.
 */
#include "midi/MappingData.h"

#include "core/global_settings.h"
#include "midi/MidiDeviceFile.h"

namespace dj {

void publishMappingData(const MappingData& data)
{
    const console_id& key = data.console;
    // All lists change inside one update call, and the controller's old mapped actions are removed
    // before the new ones are stored.
    global_settings.controllerLists.update([&](ControllerLists& lists) {
        lists.removeMappedActions(key);
        valueForConsole(lists.mappedActions, key) = data.actions;
        valueForConsole(lists.mappingHeaders, key) = data.mapping;
        valueForConsole(lists.masterFlags, key) = data.master;
        valueForConsole(lists.onstartMessages, key) = data.onstart;
        valueForConsole(lists.onexitMessages, key) = data.onexit;
        valueForConsole(lists.helpLinks, key) = data.help_url;
        valueForConsole(lists.colorTables, key) = data.colors;
    });
}

bool loadMappingData(MappingData& data, const QString& path, const console_id& controller)
{
    // The file is read into a local first, so a failed load returns with data unchanged.
    MidiDeviceMapping read;
    read.id = controller;
    if (!read.load(path))
        return false;
    data.picture = read.picture;
    data.sysex = read.identityReply;
    data.onstart = read.onstart;
    data.onexit = read.onexit;
    data.colors = read.colors;
    data.controls = read.controls;
    data.master = read.master;
    data.actions = read.actions;
    data.mapping = read.header;
    // Must follow the header copy, which would overwrite the path.
    data.mapping.filePath = path;
    data.console = controller;
    data.help_url = read.helpUrl;
    return true;
}

bool saveMappingData(const MappingData& data, const QString& path)
{
    MidiDeviceMapping mapping;
    mapping.helpUrl = data.help_url;
    mapping.picture = data.picture;
    mapping.identityReply = data.sysex;
    mapping.onstart = data.onstart;
    mapping.onexit = data.onexit;
    mapping.colors = data.colors;
    mapping.controls = data.controls;
    mapping.actions = data.actions;
    mapping.header = data.mapping;
    mapping.master = data.master;
    mapping.id = data.console;
    return mapping.save(path);
}

} // namespace dj
